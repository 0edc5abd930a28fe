// The analyser's request table and the check of each answer: a state machine
// fed with the address of the moment and the bytes that arrived, so tests and
// transports drive it alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ByteString.h"

namespace vexor {

struct CVM96Request {
  std::uint8_t Function;
  std::uint16_t First;  // register, or coil for a write
  std::uint16_t CountOrValue;
  std::int32_t AnswerLength;
};

inline constexpr std::size_t kCVM96Steps = 11;
// Steps 0 to 8 read register blocks; 9 and 10 switch coils 0x0836 and 0x0834
// on, writes of unknown effect that the automatic cycle never sends.
[[nodiscard]] const std::array<CVM96Request, kCVM96Steps>& CVM96RequestTable();

// Why the last answer failed.
enum class CVM96AnswerFault : std::uint8_t { None, Length, Crc, Address, Function, ByteCount, Exception };

class CVM96Polling {
 public:
  struct Next {
    ByteString Message;
    std::int32_t ResponseLength = 0;
    std::int32_t MessageDelay = 0;
  };
  struct Outcome {
    bool Error = false;
    bool Finished = true;
    CVM96AnswerFault Fault = CVM96AnswerFault::None;
    std::uint8_t ExceptionCode = 0;
  };

  // False for an address no request can carry (outside 1 to 255).
  [[nodiscard]] static bool Pollable(std::int32_t address) { return address >= 1 && address <= 255; }

  // The frame of the step to send. The table is built for `address` and built
  // again when the address has changed since; a step outside the table keeps
  // `previous` and repeats the last expected length.
  Next NextMessage(std::int32_t address, const ByteString& previous = {});
  Outcome ProcessResponse(std::string_view response, std::int32_t responseLength, std::int32_t address);
  // Step 0 for the next message.
  void ResetProcess() { Step = 0; }

  [[nodiscard]] const std::array<ByteString, kCVM96Steps>& Requests() const { return requests_; }
  [[nodiscard]] bool RequestsBuilt() const { return builtFor_ >= 0; }

  std::int32_t Step = 0;
  // Step codes, one character each; the first one, when there is one, is the step.
  std::string PendingSteps;
  std::int32_t ExpectedLength = 0;
  std::int32_t ErrorCount = 0;

 private:
  void Build(std::int32_t address);

  std::array<ByteString, kCVM96Steps> requests_{};
  std::int32_t builtFor_ = -1;
};

}  // namespace vexor
