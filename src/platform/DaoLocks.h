// Whether an operation waits for a database file's lock another holds, and
// who holds one, for a refusal that must say so.
#pragma once

#include <chrono>
#include <string>

namespace vexor {

// How long an operation let wait waits for a lock, unless its caller says.
inline constexpr std::chrono::milliseconds kDaoLockWaitDefault{2000};

// A caller's leave for what it runs on this thread, while this lives, to
// wait up to `wait` (2 s unless it says) for a lock another connection or
// program holds for a moment: a one-shot operation that keeps nothing for
// later (the user's save, a load). A whole file's copy, move or removal
// waits for the file's own lock the same way. Without it a held lock is
// refused at once (kDaoErrLocked), as the polling's stores want: they keep
// their rows for the next pass, and a wait there would stall every unit and
// window. A wait on the thread that draws the windows freezes them: let a
// worker wait (RunOnWorkerThreads) where nothing forbids it.
class DaoLockWait {
 public:
  explicit DaoLockWait(std::chrono::milliseconds wait = kDaoLockWaitDefault);
  ~DaoLockWait();
  DaoLockWait(const DaoLockWait&) = delete;
  DaoLockWait& operator=(const DaoLockWait&) = delete;

 private:
  int outer_;
};

// Whether another process holds a write lock on the file (its writer's lock,
// or the file held alone), as the system's lock table tells. False when only
// connections of this program do (the setup's save, a window's short read
// held alone), or nobody any more.
bool DaoHeldByOtherProcess(const std::string& path);

}  // namespace vexor
