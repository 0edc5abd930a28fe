// Child processes for tests.
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>

extern char** environ;

namespace vexor::test {

bool Executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool quietStderr) {
  int inPipe[2];
  if (::pipe(inPipe) != 0) return;
  // The child's output goes to a file in memory, not a pipe: a simulator logs
  // every exchange, and a pipe nobody reads for a while (a long pass) would
  // fill and hold the simulator in its next write, leaving its line silent.
  const int sink = ::memfd_create("child-output", MFD_CLOEXEC);
  // A second open file description: reading moves its offset, not the child's.
  const int out = sink < 0 ? -1 : ::open(("/proc/self/fd/" + std::to_string(sink)).c_str(), O_RDONLY | O_CLOEXEC);
  if (out < 0) {
    if (sink >= 0) ::close(sink);
    ::close(inPipe[0]);
    ::close(inPipe[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, sink, 1);
  if (quietStderr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, inPipe[1]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(inPipe[0]);
  ::close(sink);
  in_ = inPipe[1];
  out_ = out;
  ::fcntl(in_, F_SETFD, FD_CLOEXEC);
}

ChildProcess::~ChildProcess() { Stop(); }

void ChildProcess::WriteLine(const std::string& line) {
  if (in_ < 0) return;
  // A child that has gone must fail the test, not kill it with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  const std::string text = line + "\n";
  [[maybe_unused]] auto n = ::write(in_, text.data(), text.size());
}

const std::vector<std::string>& ChildProcess::Lines() {
  char buf[4096];
  while (out_ >= 0) {
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) break;
    partial_.append(buf, static_cast<std::size_t>(n));
  }
  std::size_t pos;
  while ((pos = partial_.find('\n')) != std::string::npos) {
    lines_.push_back(partial_.substr(0, pos));
    partial_.erase(0, pos + 1);
  }
  return lines_;
}

bool ChildProcess::WaitForLine(const std::string& text, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    for (const auto& l : Lines()) {
      if (l == text) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

void ChildProcess::Stop() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

}  // namespace vexor::test
