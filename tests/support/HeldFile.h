// A unit file held by another program: the engine's own shell in a write
// transaction, as a user or a backup tool holds it, until Release.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "support/ChildProcess.h"

namespace vexor::test {

class FileHeldByAnotherProgram {
 public:
  static constexpr const char* kShell = "/usr/bin/sqlite3";
  // Holds the file once Held() says so; the shell is missing when it does not.
  explicit FileHeldByAnotherProgram(const std::string& path) {
    if (!Executable(kShell)) return;
    shell_ = std::make_unique<ChildProcess>(std::vector<std::string>{kShell, path}, true);
    shell_->WriteLine("BEGIN IMMEDIATE;");
    shell_->WriteLine(".print held");
    held_ = shell_->WaitForLine("held", std::chrono::seconds(10));
  }
  ~FileHeldByAnotherProgram() { Release(); }
  FileHeldByAnotherProgram(const FileHeldByAnotherProgram&) = delete;
  FileHeldByAnotherProgram& operator=(const FileHeldByAnotherProgram&) = delete;

  [[nodiscard]] bool Held() const { return held_; }
  // Lets go of the file (nothing was written) and ends the shell.
  void Release() {
    if (!shell_) return;
    shell_->WriteLine("ROLLBACK;");
    shell_->WriteLine(".print free");
    (void)shell_->WaitForLine("free", std::chrono::seconds(10));
    shell_->WriteLine(".quit");
    shell_.reset();
    held_ = false;
  }

 private:
  std::unique_ptr<ChildProcess> shell_;
  bool held_ = false;
};

}  // namespace vexor::test
