// The request tables and answer check the legacy drivers share: frames built
// from a table for the address of the moment, one step at a time, and each
// answer checked by length, CRC, address, function and byte count. A state
// machine fed with bytes, so tests and transports drive it alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"

namespace vexor {

struct LegacyRequest {
  std::uint8_t Function;
  // Register (or coil) and count (or coil value). Functions without a Modbus
  // builder here carry the two as their four data bytes.
  std::uint16_t First;
  std::uint16_t CountOrValue;
  std::int32_t AnswerLength;
};

// Why the last answer failed.
enum class LegacyAnswerFault : std::uint8_t { None, Length, Crc, Address, Function, ByteCount, Exception };

class LegacyPolling {
 public:
  struct Next {
    ByteString Message;
    std::int32_t ResponseLength = 0;
    std::int32_t MessageDelay = 0;
  };
  struct Outcome {
    bool Error = false;
    bool Finished = true;
    LegacyAnswerFault Fault = LegacyAnswerFault::None;
    std::uint8_t ExceptionCode = 0;
  };

  // The table must outlive the object (the drivers' tables are static).
  explicit LegacyPolling(std::span<const LegacyRequest> table);

  // False for an address no request can carry (outside 1 to 255: 0 is a broadcast).
  [[nodiscard]] static bool Pollable(std::int32_t address) { return address >= 1 && address <= 255; }
  // The frame of one request for `address`: function 16 writes CountOrValue zeros.
  [[nodiscard]] static ByteString BuildFrame(const LegacyRequest& r, std::uint8_t address);

  // The frame of the step to send. The frames are built for `address` and
  // built again when the address has changed since; an address outside 1 to
  // 255 builds nothing. A step outside the table keeps `previous` and repeats
  // the last expected length.
  Next NextMessage(std::int32_t address, const ByteString& previous = {});
  Outcome ProcessResponse(std::string_view response, std::int32_t responseLength, std::int32_t address);
  // Step 0 for the next message.
  void ResetProcess() { Step = 0; }

  [[nodiscard]] const std::vector<ByteString>& Requests() const { return requests_; }
  [[nodiscard]] bool RequestsBuilt() const { return builtFor_ >= 0; }
  [[nodiscard]] std::size_t Steps() const { return table_.size(); }

  std::int32_t Step = 0;
  // Step codes, one character each; the first one, when there is one, is the step.
  std::string PendingSteps;
  std::int32_t ExpectedLength = 0;
  std::int32_t ErrorCount = 0;

 private:
  void Build(std::int32_t address);

  std::span<const LegacyRequest> table_;
  std::vector<ByteString> requests_;
  std::int32_t builtFor_ = -1;
};

}  // namespace vexor
