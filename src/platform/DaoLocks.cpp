// A file's locks: whether a connection waits for one, and who holds one.
#include "platform/DaoLocks.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "platform/DaoConnection.h"

namespace vexor {

namespace {

// How long the operation on this thread whose caller let it wait
// (DaoLockWait) may wait, in ms; -1: no caller did.
thread_local int tLockWaitMs = -1;

// The engine asks before it gives up on a lock another connection holds.
// An operation its caller lets wait waits; any other is refused at once,
// and a store that keeps its rows for its next pass stalls nothing beside it.
int WaitWhenLetWait(void*, int count) { return DaoWaitForLockAgain(count) ? 1 : 0; }

// The system's lock table names a file by its device (hexadecimal major and
// minor) and inode: "1: POSIX  ADVISORY  WRITE 1234 fe:00:5678 120 120".
std::string LockTableName(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  std::ostringstream name;
  name << std::hex << (major(st.st_dev) < 16 ? "0" : "") << major(st.st_dev) << ':'
       << (minor(st.st_dev) < 16 ? "0" : "") << minor(st.st_dev) << ':' << std::dec << st.st_ino;
  return name.str();
}

}  // namespace

DaoLockWait::DaoLockWait(std::chrono::milliseconds wait) : outer_(tLockWaitMs) {
  tLockWaitMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}
DaoLockWait::~DaoLockWait() { tLockWaitMs = outer_; }

bool DaoWaitForLockAgain(int count) {
  if (tLockWaitMs < 0) return false;
  // The engine's own steps: short at first, as most holds are.
  static constexpr std::array<int, 12> kSteps = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  int waited = 0;
  for (int i = 0; i < count; ++i) waited += kSteps[static_cast<std::size_t>(std::min(i, 11))];
  if (waited >= tLockWaitMs) return false;
  sqlite3_sleep(std::min(kSteps[static_cast<std::size_t>(std::min(count, 11))], tLockWaitMs - waited));
  return true;
}

void DaoAskBeforeRefusingLocks(sqlite3* db) { sqlite3_busy_handler(db, WaitWhenLetWait, nullptr); }

bool DaoHeldByOtherProcess(const std::string& path) {
  // The shared memory beside the file carries a logging writer's lock.
  std::array<std::string, 2> names = {LockTableName(path), LockTableName(path + "-shm")};
  std::ifstream table("/proc/locks");
  const std::string self = std::to_string(::getpid());
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id, kind, mode, access, pid, file;
    fields >> id >> kind;
    if (kind == "->") continue;  // a waiter, not a holder
    fields >> mode >> access >> pid >> file;
    if (access != "WRITE" || pid == self) continue;
    if (std::find(names.begin(), names.end(), file) != names.end() && !file.empty()) return true;
  }
  return false;
}

}  // namespace vexor
