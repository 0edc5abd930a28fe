// Modbus RTU frames for reading holding registers (function 3): a pure codec over bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/ByteString.h"

namespace vexor {

inline constexpr std::uint8_t kModbusReadHolding = 0x03;
// A read-holding answer carries at most 125 registers.
inline constexpr int kModbusMaxReadCount = 125;

// The request frame: address, 0x03, first register, count, CRC low byte first.
[[nodiscard]] ByteString ModbusBuildReadHolding(std::uint8_t address, std::uint16_t first,
                                                std::uint16_t count);

// Bytes of the complete answer to a read of `count` registers.
[[nodiscard]] constexpr int ModbusReadHoldingAnswerLength(int count) { return 5 + 2 * count; }

// True when the CRC over the whole frame, its own CRC included, is 0.
[[nodiscard]] bool ModbusCrcOk(std::string_view frame);

// An answer that passed the framing checks; registers read on demand.
struct ModbusReadReply {
  std::string_view frame;
  // Register k of the answer (0-based), high byte first.
  [[nodiscard]] std::uint16_t Register(int k) const { return GetU16BE(frame, 3 + 2 * static_cast<std::size_t>(k)); }
  [[nodiscard]] std::uint8_t ByteOfData(int i) const { return ByteAt(frame, 3 + static_cast<std::size_t>(i)); }
  [[nodiscard]] std::string_view Data() const { return frame.substr(3, frame.size() - 5); }
};

// Checks an answer as the registrar protocol does: exact length, CRC and
// address. Function code and byte count are not looked at.
[[nodiscard]] std::optional<ModbusReadReply> ModbusCheckReadHoldingReply(std::string_view answer,
                                                                         std::uint8_t address,
                                                                         int expected_length);

}  // namespace vexor
