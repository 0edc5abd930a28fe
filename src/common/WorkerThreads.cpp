#include "common/WorkerThreads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace vexor {

namespace {

// The cores this process may run on (a program started pinned, or in a
// container, has fewer than the machine): more threads than these only wait
// for one another.
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

}  // namespace

// Shared with the workers, so that the run may move, or be left, while they work.
struct WorkerRun::State {
  std::size_t count = 0;
  std::function<bool(std::size_t)> work;
  std::vector<std::exception_ptr> errors;
  std::atomic<bool> stop = false;
  std::atomic<std::size_t> next = 0;
  std::mutex m;
  std::condition_variable ended;
  std::size_t running = 0;

  void Work() {
    while (!stop) {
      const std::size_t i = next++;
      if (i >= count) break;
      try {
        if (!work(i)) stop = true;
      } catch (...) {
        errors[i] = std::current_exception();
        stop = true;
      }
    }
    const std::lock_guard lock(m);
    if (--running == 0) ended.notify_one();
  }
};

WorkerRun::WorkerRun(std::size_t count, std::function<bool(std::size_t)> work) : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.count = count;
  s.work = std::move(work);
  s.errors.resize(count);
  s.running = count == 0 ? 0 : std::min<std::size_t>(count, std::clamp(UsableCores(), 2u, 8u));
  threads_.reserve(s.running);
  for (std::size_t w = s.running; w > 0; --w) threads_.emplace_back([state = state_] { state->Work(); });
}

WorkerRun::WorkerRun(WorkerRun&&) noexcept = default;

WorkerRun::~WorkerRun() {
  if (state_) state_->stop = true;
  // The threads end before the state they work on goes.
  threads_.clear();
}

bool WorkerRun::Wait(const std::function<void()>& tick, const std::function<bool()>& quit) {
  if (threads_.empty()) return true;
  State& s = *state_;
  for (bool last = false; !last;) {
    {
      std::unique_lock lock(s.m);
      last = s.ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return s.running == 0; });
    }
    if (tick) tick();
    if (!last && quit && quit()) {
      s.stop = true;
      for (std::jthread& t : threads_) t.detach();
      threads_.clear();
      return false;
    }
  }
  threads_.clear();
  for (const std::exception_ptr& e : s.errors) {
    if (e) std::rethrow_exception(e);
  }
  return true;
}

void RunOnWorkerThreads(std::size_t count, const std::function<bool(std::size_t)>& work,
                        const std::function<void()>& tick) {
  WorkerRun(count, work).Wait(tick);
}

}  // namespace vexor
