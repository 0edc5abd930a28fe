// The legacy meter simulator on one end of a socat pair; the unit opens A().
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/PtySimulator.h"

namespace vexor::test {

// Scenario lines: "hr FIRST VALUE..." (holding registers), "ir FIRST VALUE..."
// (input registers), "co FIRST VALUE..." (coils), "id SERIAL ADDRESS" (a
// transducer answering the identity request of its serial).
class LegacySim {
 public:
  LegacySim(const std::filesystem::path& dir, std::uint8_t address, const std::vector<std::string>& scenario);

  // Empty when it runs; otherwise why the test must skip.
  [[nodiscard]] const std::string& SkipReason() const { return sim_.SkipReason(); }
  // Empty when it runs; otherwise why it failed although its tools are there.
  [[nodiscard]] const std::string& Failure() const { return sim_.Failure(); }
  [[nodiscard]] std::string A() const { return sim_.A(); }
  // The next `count` answers get fault kind: crc, short, silence, address.
  void Fault(const std::string& kind, int count) { sim_.Command("fault " + kind + " " + std::to_string(count)); }
  // Lines starting with `prefix` ("req ", "wr ", "ans ", "f67 ", "id ") so far.
  std::vector<std::string> Lines(const std::string& prefix);

 private:
  PtySimulator sim_;
};

}  // namespace vexor::test
