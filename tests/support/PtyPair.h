// Two linked pseudo-terminals made by socat: what one end writes, the other reads.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/ChildProcess.h"

namespace vexor::test {

class PtyPair {
 public:
  // Links `dir`/ttyA and `dir`/ttyB; Ready() is false when socat is missing or failed.
  explicit PtyPair(const std::filesystem::path& dir);

  [[nodiscard]] bool Ready() const { return ready_; }
  [[nodiscard]] std::string A() const { return a_.string(); }
  [[nodiscard]] std::string B() const { return b_.string(); }

  static constexpr const char* kSocat = "/usr/bin/socat";

 private:
  std::filesystem::path a_, b_;
  std::unique_ptr<ChildProcess> socat_;
  bool ready_ = false;
};

// The far end of a pair opened raw and non-blocking, for tests that play the device.
class RawPort {
 public:
  explicit RawPort(const std::string& path);
  ~RawPort();
  RawPort(const RawPort&) = delete;
  RawPort& operator=(const RawPort&) = delete;
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
  void Write(const std::string& bytes);
  // Whatever has arrived (may be empty).
  std::string ReadAvailable();

 private:
  int fd_ = -1;
};

}  // namespace vexor::test
