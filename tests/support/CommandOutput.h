// Runs a shell command, as the tests call the independent readers (Python,
// sqlite3), and hands back what it wrote to its standard output.
#pragma once

#include <cstdio>
#include <string>

namespace vexor::test {

struct CommandOutput {
  std::string Text;
  // The shell's exit status; -1 when the command could not be started.
  int Status = -1;
  bool Ok() const { return Status == 0; }
};

inline CommandOutput RunCommand(const std::string& command) {
  CommandOutput result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.Text.append(buffer, n);
  result.Status = ::pclose(pipe);
  return result;
}

}  // namespace vexor::test
