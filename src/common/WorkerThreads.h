// Work on a few threads while the calling thread keeps its windows alive.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vexor {

// Runs work(i) for every i below count on as many worker threads as the
// process has cores, from two to eight (each takes the next i not yet
// taken), begun at once and waited for by Wait. work returning false, or
// throwing, stops the workers from taking more; what was taken finishes.
// Ending it unwaited stops them too and waits for what they took.
class WorkerRun {
 public:
  WorkerRun(std::size_t count, std::function<bool(std::size_t)> work);
  ~WorkerRun();
  WorkerRun(WorkerRun&&) noexcept;
  WorkerRun& operator=(WorkerRun&&) = delete;
  WorkerRun(const WorkerRun&) = delete;
  WorkerRun& operator=(const WorkerRun&) = delete;

  // Runs tick on the calling thread every 20 ms and once more when all have
  // ended; then rethrows the exception of the lowest i that threw, and
  // answers true. When quit, asked after each tick, answers true first, the
  // wait ends there (false): the workers take no more, and what they took
  // goes on, left to end by itself, with whatever it works on. The caller
  // that lets a quit end the wait keeps that alive for the rest of the
  // process: an item blocked on a file may never end.
  bool Wait(const std::function<void()>& tick, const std::function<bool()>& quit = {});

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::vector<std::jthread> threads_;
};

// Begins the work and waits for it at once.
void RunOnWorkerThreads(std::size_t count, const std::function<bool(std::size_t)>& work,
                        const std::function<void()>& tick);

}  // namespace vexor
