// A device simulator of the tests (a Python script) serving one end of a socat
// pair while the unit under test opens the other; its log and its commands.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PtyPair.h"

namespace vexor::test {

class PtySimulator {
 public:
  static constexpr const char* kPython = "/usr/bin/python3";

  // Runs `script` with "--device B()" and `args` once socat, python3 and the
  // Python module `module` (none when empty) are there.
  PtySimulator(const std::filesystem::path& dir, const std::string& script, const std::vector<std::string>& args,
               const std::string& module = {});
  ~PtySimulator();
  PtySimulator(const PtySimulator&) = delete;
  PtySimulator& operator=(const PtySimulator&) = delete;

  // Empty when it runs; otherwise why the test must skip.
  [[nodiscard]] const std::string& SkipReason() const { return skip_; }
  // Empty when it runs; otherwise why it failed although its tools are there.
  [[nodiscard]] const std::string& Failure() const { return failure_; }
  // The unit's end of the pair, and the simulator's.
  [[nodiscard]] std::string A() const { return pty_->A(); }
  [[nodiscard]] std::string B() const { return pty_->B(); }

  // Sends a stdin command and waits for one more `ack` line, so that what the
  // unit sends next meets the command in force; false (and a Failure()) when
  // none came.
  bool Command(const std::string& line, const std::string& ack = "set");
  // Sends a stdin command without waiting.
  void Send(const std::string& line);
  // Every line the simulator wrote so far.
  std::vector<std::string> Lines();
  // The lines that start with `prefix`, without it.
  std::vector<std::string> LinesAfter(const std::string& prefix);

  // Looks every few milliseconds, for a minute at most, until `done` holds.
  static bool WaitUntil(const std::function<bool()>& done);

 private:
  std::unique_ptr<PtyPair> pty_;
  std::unique_ptr<ChildProcess> sim_;
  std::string skip_, failure_;
};

}  // namespace vexor::test
