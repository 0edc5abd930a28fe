// Modbus RTU request frames and reply checks.
#include "comm/modbus/ModbusRtu.h"

#include "common/moduleCRC16.h"

namespace vexor {

namespace {

// Builds Modbus RTU requests as byte strings and judges replies against the request they should
// answer. The builders refuse bad arguments with an empty frame, then lay out the fields and
// finish with AppendCrc, which has to come last because it covers the bytes written so far. A
// reply first passes CheckFrame, which settles exceptions, length, CRC, address and function; only
// then is its body compared. No state is kept between calls, so the caller passes the request's
// values again when parsing.
void AppendCrc(ByteString& frame) {
  // The high byte of the value is the first CRC byte on the wire.
  PutU16BE(frame, static_cast<std::uint16_t>(Crc16Modbus(frame, 0, -1, 255)));
}

// Reading 2 registers from 0x0010 at address 1 gives 01 03 00 10 00 02 and then the two CRC bytes,
// 8 in all.
ByteString FourFieldRequest(std::uint8_t address, std::uint8_t function, std::uint16_t a, std::uint16_t b) {
  ByteString frame;
  frame.reserve(8);
  PutU8(frame, address);
  PutU8(frame, function);
  PutU16BE(frame, a);
  PutU16BE(frame, b);
  AppendCrc(frame);
  return frame;
}

ByteString ReadRequest(std::uint8_t address, std::uint8_t function, std::uint16_t first, std::uint16_t count) {
  if (address == 0 || count == 0 || count > kModbusMaxReadCount) return {};
  return FourFieldRequest(address, function, first, count);
}

ModbusReply Fail(ModbusStatus status) { return ModbusReply{status, 0, {}}; }

// What every reply is checked for before its own body: an exception reply to
// `function`, then the length asked for, CRC, address and function code.
std::optional<ModbusReply> CheckFrame(std::string_view answer, std::uint8_t address, std::uint8_t function,
                                      std::size_t length) {
  // Tested before the expected length, because a refusal has 5 bytes whatever was asked: a request
  // with function 0x03 is refused with 0x83 and the code in byte 2.
  if (answer.size() == static_cast<std::size_t>(kModbusExceptionLength) &&
      ByteAt(answer, 1) == (function | kModbusExceptionBit)) {
    if (!ModbusCrcOk(answer)) return Fail(ModbusStatus::BadCrc);
    if (ByteAt(answer, 0) != address) return Fail(ModbusStatus::WrongAddress);
    return ModbusReply{ModbusStatus::Exception, ByteAt(answer, 2), {}};
  }
  // Length is settled before the CRC, so a cut-off answer counts as BadLength and not as BadCrc.
  if (answer.size() != length) return Fail(ModbusStatus::BadLength);
  if (!ModbusCrcOk(answer)) return Fail(ModbusStatus::BadCrc);
  if (ByteAt(answer, 0) != address) return Fail(ModbusStatus::WrongAddress);
  if (ByteAt(answer, 1) != function) return Fail(ModbusStatus::WrongFunction);
  // Nothing means the common checks passed; the caller still has to check the body.
  return std::nullopt;
}

ModbusReply ParseEcho(std::string_view answer, std::uint8_t address, std::uint8_t function, std::uint16_t a,
                      std::uint16_t b) {
  if (auto early = CheckFrame(answer, address, function, kModbusWriteAnswerLength)) return *early;
  if (GetU16BE(answer, 2) != a || GetU16BE(answer, 4) != b) return Fail(ModbusStatus::WrongEcho);
  // Frame is a view into the caller's buffer, so the reply can be read only while those bytes stay
  // alive and unchanged.
  return ModbusReply{ModbusStatus::Ok, 0, answer};
}

}  // namespace

ByteString ModbusBuildReadHolding(std::uint8_t address, std::uint16_t first, std::uint16_t count) {
  return ReadRequest(address, kModbusReadHolding, first, count);
}

ByteString ModbusBuildReadInput(std::uint8_t address, std::uint16_t first, std::uint16_t count) {
  return ReadRequest(address, kModbusReadInput, first, count);
}

ByteString ModbusBuildWriteSingle(std::uint8_t address, std::uint16_t reg, std::uint16_t value) {
  if (address == 0) return {};
  return FourFieldRequest(address, kModbusWriteSingle, reg, value);
}

ByteString ModbusBuildWriteCoil(std::uint8_t address, std::uint16_t coil, std::uint16_t value) {
  if (address == 0 || (value != kModbusCoilOn && value != kModbusCoilOff)) return {};
  return FourFieldRequest(address, kModbusWriteCoil, coil, value);
}

ByteString ModbusBuildWriteMultiple(std::uint8_t address, std::uint16_t first, std::span<const std::uint16_t> values) {
  if (address == 0 || values.empty() || values.size() > kModbusMaxWriteCount) return {};
  ByteString frame;
  // Nine bytes go around the data: address, function, first register (2), count (2), byte count
  // and CRC (2). Three registers make a frame of 15.
  frame.reserve(9 + 2 * values.size());
  PutU8(frame, address);
  PutU8(frame, kModbusWriteMultiple);
  PutU16BE(frame, first);
  PutU16BE(frame, static_cast<std::uint16_t>(values.size()));
  // At the limit of 123 registers this is 246, so the cast to one byte loses nothing.
  PutU8(frame, static_cast<std::uint8_t>(2 * values.size()));
  for (std::uint16_t v : values) PutU16BE(frame, v);
  AppendCrc(frame);
  return frame;
}

std::optional<int> ModbusReplyLength(std::string_view head) {
  if (head.size() < 3) return std::nullopt;
  const std::uint8_t function = ByteAt(head, 1);
  if ((function & kModbusExceptionBit) != 0) return kModbusExceptionLength;
  switch (function) {
    case kModbusReadHolding:
    // Byte 2 counts the data bytes: for two registers it is 4, which makes a reply of 9 bytes.
    case kModbusReadInput: return 5 + ByteAt(head, 2);
    case kModbusWriteCoil:
    case kModbusWriteSingle:
    case kModbusWriteMultiple: return kModbusWriteAnswerLength;
    default: return std::nullopt;
  }
}

bool ModbusCrcOk(std::string_view frame) { return frame.size() >= 3 && Crc16Modbus(frame, 0, -1, 255) == 0; }

ModbusReply ModbusParseReadReply(std::string_view answer, std::uint8_t address, std::uint8_t function,
                                 std::uint16_t count) {
  if (count == 0 || count > kModbusMaxReadCount) return Fail(ModbusStatus::BadLength);
  if (auto early = CheckFrame(answer, address, function, static_cast<std::size_t>(ModbusReadAnswerLength(count))))
    return *early;
  // The total length already fits, but the count byte inside must agree as well: 10 registers need
  // 25 bytes in all and a 20 here.
  if (ByteAt(answer, 2) != 2 * count) return Fail(ModbusStatus::BadLength);
  return ModbusReply{ModbusStatus::Ok, 0, answer};
}

ModbusReply ModbusParseWriteSingleReply(std::string_view answer, std::uint8_t address, std::uint16_t reg,
                                        std::uint16_t value) {
  return ParseEcho(answer, address, kModbusWriteSingle, reg, value);
}

ModbusReply ModbusParseWriteCoilReply(std::string_view answer, std::uint8_t address, std::uint16_t coil,
                                      std::uint16_t value) {
  return ParseEcho(answer, address, kModbusWriteCoil, coil, value);
}

ModbusReply ModbusParseWriteMultipleReply(std::string_view answer, std::uint8_t address, std::uint16_t first,
                                          std::uint16_t count) {
  // The echo holds the first register and the count but none of the values, so Ok does not confirm
  // what was written.
  return ParseEcho(answer, address, kModbusWriteMultiple, first, count);
}

}  // namespace vexor
