// Another process writing to a database file through the engine itself, at
// the moment a test chooses.
#pragma once

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vexor::test {

// Another process with a file open through the engine itself: it runs its
// first statements, says it is ready, and at Go() runs its last one. Ends
// with 0 when that one was written, 7 when the file was busy, 6 when it
// failed otherwise; a process never told to go ends when this is destroyed.
class OtherWriter {
 public:
  // `first` may be empty: the file is then opened but never read.
  OtherWriter(const std::string& path, const char* first, const char* last) {
    if (pipe(ready_) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) return;
    close(go_[1]);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(3);
    if (*first && sqlite3_exec(db, first, nullptr, nullptr, nullptr) != SQLITE_OK) _exit(4);
    char c = 1;
    if (write(ready_[1], &c, 1) != 1 || read(go_[0], &c, 1) != 1) _exit(5);
    const int rc = sqlite3_exec(db, last, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(rc == SQLITE_OK ? 0 : rc == SQLITE_BUSY ? 7 : 6);
  }
  ~OtherWriter() {
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) {
      if (fd >= 0) close(fd);
    }
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;

  // Waits until its first statements are done.
  [[nodiscard]] bool Ready() {
    char c = 0;
    return pid_ > 0 && read(ready_[0], &c, 1) == 1;
  }
  [[nodiscard]] bool Go() {
    const char c = 1;
    return write(go_[1], &c, 1) == 1;
  }
  // Its exit code; -1 when it did not exit.
  int Wait() {
    int status = 0;
    const bool exited = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status);
    pid_ = -1;
    return exited ? WEXITSTATUS(status) : -1;
  }

 private:
  int ready_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

}  // namespace vexor::test
