#include "common/WorkerThreads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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

void RunOnWorkerThreads(std::size_t count, const std::function<bool(std::size_t)>& work,
                        const std::function<void()>& tick) {
  if (count == 0) return;
  std::vector<std::exception_ptr> errors(count);
  std::atomic<bool> stop = false;
  std::atomic<std::size_t> next = 0;
  std::mutex m;
  std::condition_variable ended;
  std::size_t running = std::min<std::size_t>(count, std::clamp(UsableCores(), 2u, 8u));
  const auto worker = [&] {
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
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(running);
    for (std::size_t w = running; w > 0; --w) threads.emplace_back(worker);
    for (bool last = false; !last;) {
      {
        std::unique_lock lock(m);
        last = ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return running == 0; });
      }
      if (tick) tick();
    }
  }
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace vexor
