// Modbus RTU read-holding frames.
#include "units/vexor/ModbusRtu.h"

#include "common/moduleCRC16.h"

namespace vexor {

ByteString ModbusBuildReadHolding(std::uint8_t address, std::uint16_t first, std::uint16_t count) {
  ByteString frame;
  frame.reserve(8);
  PutU8(frame, address);
  PutU8(frame, kModbusReadHolding);
  PutU16BE(frame, first);
  PutU16BE(frame, count);
  // The high byte of the value is the first CRC byte on the wire.
  PutU16BE(frame, static_cast<std::uint16_t>(Crc16Modbus(frame, 0, -1, 255)));
  return frame;
}

bool ModbusCrcOk(std::string_view frame) {
  return frame.size() >= 3 && Crc16Modbus(frame, 0, -1, 255) == 0;
}

std::optional<ModbusReadReply> ModbusCheckReadHoldingReply(std::string_view answer, std::uint8_t address,
                                                           int expected_length) {
  if (expected_length < 5 || answer.size() != static_cast<std::size_t>(expected_length)) return std::nullopt;
  if (!ModbusCrcOk(answer)) return std::nullopt;
  if (ByteAt(answer, 0) != address) return std::nullopt;
  return ModbusReadReply{answer};
}

}  // namespace vexor
