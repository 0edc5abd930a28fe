// A helper program run by a test (socat, a simulator), stopped with the object.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <vector>

namespace vexor::test {

class ChildProcess {
 public:
  // Starts argv[0] (a full path) with its stdin on a pipe and its stdout
  // kept in memory, so the child never waits for the test to read it; with
  // quietStderr its stderr goes nowhere, so that a helper left behind by a
  // crashed test cannot keep the test runner's output pipe open.
  explicit ChildProcess(const std::vector<std::string>& argv, bool quietStderr = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] bool Started() const { return pid_ > 0; }
  void WriteLine(const std::string& line);
  // Output lines so far.
  const std::vector<std::string>& Lines();
  // Waits up to `limit` for a line equal to `text`; true when it came.
  bool WaitForLine(const std::string& text, std::chrono::milliseconds limit);
  void Stop();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
};

// True when the file exists and can be executed.
bool Executable(const std::string& path);

}  // namespace vexor::test
