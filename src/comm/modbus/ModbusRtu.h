// Modbus RTU frames: request builders and reply parsers for functions 3, 4, 5,
// 6 and 16, shared by every driver that speaks Modbus. A pure codec over bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/ByteString.h"

namespace vexor {

inline constexpr std::uint8_t kModbusReadHolding = 0x03;
inline constexpr std::uint8_t kModbusReadInput = 0x04;
inline constexpr std::uint8_t kModbusWriteCoil = 0x05;
inline constexpr std::uint8_t kModbusWriteSingle = 0x06;
inline constexpr std::uint8_t kModbusWriteMultiple = 0x10;
// A server's exception reply carries the request's function code with this bit set.
inline constexpr std::uint8_t kModbusExceptionBit = 0x80;

// The byte count of a read answer is one byte, so at most 125 registers per read;
// a write-multiple request carries at most 123 (its frame then fills 256 bytes).
inline constexpr int kModbusMaxReadCount = 125;
inline constexpr int kModbusMaxWriteCount = 123;
// The only two values a single-coil write may carry.
inline constexpr std::uint16_t kModbusCoilOn = 0xFF00;
inline constexpr std::uint16_t kModbusCoilOff = 0x0000;

// Exception codes a server may answer with.
inline constexpr std::uint8_t kModbusIllegalFunction = 1;
inline constexpr std::uint8_t kModbusIllegalDataAddress = 2;
inline constexpr std::uint8_t kModbusIllegalDataValue = 3;
inline constexpr std::uint8_t kModbusServerDeviceFailure = 4;

// Request frames: address, function, fields high byte first, CRC low byte
// first. Empty when the request cannot be made: address 0 (a broadcast, which
// no device answers), a count of 0 or above the function's limit.
[[nodiscard]] ByteString ModbusBuildReadHolding(std::uint8_t address, std::uint16_t first, std::uint16_t count);
[[nodiscard]] ByteString ModbusBuildReadInput(std::uint8_t address, std::uint16_t first, std::uint16_t count);
[[nodiscard]] ByteString ModbusBuildWriteSingle(std::uint8_t address, std::uint16_t reg, std::uint16_t value);
// Also empty for a value other than on (0xFF00) and off (0x0000).
[[nodiscard]] ByteString ModbusBuildWriteCoil(std::uint8_t address, std::uint16_t coil, std::uint16_t value);
[[nodiscard]] ByteString ModbusBuildWriteMultiple(std::uint8_t address, std::uint16_t first,
                                                  std::span<const std::uint16_t> values);

// Bytes of a complete normal answer: to a read of `count` registers, to a write.
[[nodiscard]] constexpr int ModbusReadAnswerLength(int count) { return 5 + 2 * count; }
inline constexpr int kModbusWriteAnswerLength = 8;
inline constexpr int kModbusExceptionLength = 5;

// Framing: how many bytes the reply that starts with `head` has, once its
// first three bytes are there (an exception reply is shorter than the answer
// asked for); nothing while fewer have come or for a function not listed here.
[[nodiscard]] std::optional<int> ModbusReplyLength(std::string_view head);

// True when the CRC over the whole frame, its own CRC included, is 0.
[[nodiscard]] bool ModbusCrcOk(std::string_view frame);

enum class ModbusStatus : std::uint8_t {
  Ok,
  Exception,  // the device refused the request: see ExceptionCode
  BadCrc,
  WrongAddress,   // another device answered
  WrongFunction,  // an answer to another request
  BadLength,      // not the length of the answer asked for, or a byte count that disagrees
  WrongEcho,      // a write answer that does not repeat the register, value or count written
};

// One parsed reply. Frame is the whole reply when Status is Ok; register
// accessors are only meaningful then.
struct [[nodiscard]] ModbusReply {
  ModbusStatus Status = ModbusStatus::BadLength;
  std::uint8_t ExceptionCode = 0;
  std::string_view Frame;

  [[nodiscard]] bool Ok() const { return Status == ModbusStatus::Ok; }
  // Read answers: register k (0-based), high byte first; the data bytes.
  [[nodiscard]] int RegisterCount() const {
    return Ok() && Frame.size() >= 5 ? static_cast<int>(Frame.size() - 5) / 2 : 0;
  }
  [[nodiscard]] std::uint16_t Register(int k) const { return GetU16BE(Frame, 3 + 2 * static_cast<std::size_t>(k)); }
  [[nodiscard]] std::uint8_t ByteOfData(int i) const { return ByteAt(Frame, 3 + static_cast<std::size_t>(i)); }
  [[nodiscard]] std::string_view Data() const { return Ok() ? Frame.substr(3, Frame.size() - 5) : std::string_view(); }
};

// Checks the answer to a read (function 3 or 4) of `count` registers at
// `address`: length, CRC, address, function and byte count. A CRC-valid
// exception reply to that function gives Exception with its code.
[[nodiscard]] ModbusReply ModbusParseReadReply(std::string_view answer, std::uint8_t address, std::uint8_t function,
                                               std::uint16_t count);
// The answer to a write of `value` into `reg`: the request echoed.
[[nodiscard]] ModbusReply ModbusParseWriteSingleReply(std::string_view answer, std::uint8_t address, std::uint16_t reg,
                                                      std::uint16_t value);
// The answer to a write of `value` into `coil`: the request echoed.
[[nodiscard]] ModbusReply ModbusParseWriteCoilReply(std::string_view answer, std::uint8_t address, std::uint16_t coil,
                                                    std::uint16_t value);
// The answer to a write of `count` registers from `first`: both echoed.
[[nodiscard]] ModbusReply ModbusParseWriteMultipleReply(std::string_view answer, std::uint8_t address,
                                                        std::uint16_t first, std::uint16_t count);

}  // namespace vexor
