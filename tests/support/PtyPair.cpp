// socat pseudo-terminal pairs.
#include "support/PtyPair.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <thread>

namespace vexor::test {

PtyPair::PtyPair(const std::filesystem::path& dir) : a_(dir / "ttyA"), b_(dir / "ttyB") {
  if (!Executable(kSocat)) return;
  socat_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{kSocat, "pty,raw,echo=0,link=" + a_.string(), "pty,raw,echo=0,link=" + b_.string()},
      true);
  if (!socat_->Started()) return;
  // socat may start slowly on a loaded machine.
  for (int i = 0; i < 12000; ++i) {
    // Both links must exist before either end can be opened. The 12000 rounds of 5 ms give socat
    // at least a minute, after which ready_ simply stays false.
    if (std::filesystem::exists(a_) && std::filesystem::exists(b_)) {
      ready_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

RawPort::RawPort(const std::string& path) {
  // O_NOCTTY keeps the terminal from becoming the test's controlling one, O_NONBLOCK lets
  // ReadAvailable() return instead of waiting for data, and O_CLOEXEC keeps the descriptor out of
  // programs started later.
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  termios t{};
  if (::tcgetattr(fd_, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
  }
}

RawPort::~RawPort() {
  if (fd_ >= 0) ::close(fd_);
}

void RawPort::Write(const std::string& bytes) { [[maybe_unused]] auto n = ::write(fd_, bytes.data(), bytes.size()); }

std::string RawPort::ReadAvailable() {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    // On this non-blocking descriptor an empty queue gives -1, which ends the loop just as end of
    // file or an error does.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace vexor::test
