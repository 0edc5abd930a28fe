// NBR 14522 answer blocks and framed answers as a meter sends them, for tests.
#pragma once

#include <cstdint>
#include <string>

#include "common/ByteString.h"
#include "common/moduleCRC16.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"

namespace vexor::test {

inline std::uint8_t Bcd(unsigned v) { return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

// A 258-byte block: command, meter serial (eight digits), block number (mass
// memory only, -1 none), bytes 7..255 from `fill`, then its CRC-16/ARC.
inline ByteString MakeBlock(std::uint8_t command, std::uint32_t serial, int number = -1, std::uint8_t fill = 0) {
  ByteString b(nbr14522::kBlockLength, static_cast<char>(fill));
  b[0] = static_cast<char>(command);
  for (int i = 4; i >= 1; --i) {
    b[static_cast<std::size_t>(i)] = static_cast<char>(Bcd(serial % 100));
    serial /= 100;
  }
  if (number >= 0) {
    b[5] = static_cast<char>(Bcd(static_cast<unsigned>(number / 100)));
    b[6] = static_cast<char>(Bcd(static_cast<unsigned>(number % 100)));
  } else {
    b[5] = b[6] = static_cast<char>(fill);
  }
  return b;
}

// Writes the block's CRC-16/ARC in its last two bytes.
inline ByteString Sealed(ByteString b) {
  const std::int32_t c = Crc16Modbus(b, 0, static_cast<std::int32_t>(b.size()) - 3, 0);
  b[b.size() - 2] = static_cast<char>((c >> 8) & 0xFF);
  b[b.size() - 1] = static_cast<char>(c & 0xFF);
  return b;
}

inline ByteString Block(std::uint8_t command, std::uint32_t serial, int number = -1, std::uint8_t fill = 0) {
  return Sealed(MakeBlock(command, serial, number, fill));
}

// The addressed framing's 260-byte answer around a block.
inline ByteString Addressed(const ByteString& block, std::uint8_t address = 0x07) {
  ByteString a = Bytes({address, 0x99}) + block;
  const std::int32_t c = Crc16Modbus(a, 0, 257, 255);
  a[258] = static_cast<char>((c >> 8) & 0xFF);
  a[259] = static_cast<char>(c & 0xFF);
  return a;
}

}  // namespace vexor::test
