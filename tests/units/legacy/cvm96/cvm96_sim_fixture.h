// The analyser simulator on one end of a socat pair; the unit opens A().
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PtyPair.h"

namespace vexor::test {

// A scenario line: "hr FIRST VALUE..." (holding registers) or "co FIRST VALUE..." (coils).
class CVM96Sim {
 public:
  CVM96Sim(const std::filesystem::path& dir, std::uint8_t address, const std::vector<std::string>& scenario);
  ~CVM96Sim();

  // Empty when it runs; otherwise why the test must skip.
  [[nodiscard]] const std::string& SkipReason() const { return skip_; }
  // Empty when it runs; otherwise why it failed although its tools are there.
  [[nodiscard]] const std::string& Failure() const { return failure_; }
  [[nodiscard]] std::string A() const { return pty_->A(); }
  // The next `count` answers get fault kind: crc, short, silence, address.
  void Fault(const std::string& kind, int count);
  // Lines starting with `prefix` ("req ", "wr ", "ans ") so far.
  std::vector<std::string> Lines(const std::string& prefix);

  static constexpr const char* kPython = "/usr/bin/python3";

 private:
  std::unique_ptr<PtyPair> pty_;
  std::unique_ptr<ChildProcess> sim_;
  std::string skip_;
  std::string failure_;
  int sets_ = 0;
};

}  // namespace vexor::test
