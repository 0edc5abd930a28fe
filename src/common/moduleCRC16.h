// The CRC-16 variants and the base64 coder shared by frames, web bodies and marks.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/ByteString.h"

namespace vexor {

// CRC-16/MODBUS (initial 255) or CRC-16/ARC (initial 0) over bytes[first..last],
// returned with its two bytes swapped: the high byte of the result goes first
// on the wire. A negative last, or one at or past the end, means the last byte.
// Returns -1 for empty bytes; a first index past the last covers no byte.
// A frame followed by its CRC gives 0.
std::int32_t Crc16Modbus(std::string_view bytes, std::int32_t first = 0, std::int32_t last = -1,
                         std::uint8_t initial = 255);

// The same CRC over the first count characters (count <= 0, or at or past the
// length, means all of them), as its two wire bytes: low byte, then high byte.
ByteString Crc16ModbusString(std::string_view text, std::int32_t count = 0, std::uint8_t initial = 255);

// CRC-16/CMS with initial 0xFFFF (polynomial 0x8005, not reflected), over count
// bytes from first (clipped to the bytes present). Natural order: high byte
// first on the wire. count <= 0 returns the initial value.
std::int32_t Crc16Poly8005(std::string_view bytes, std::int32_t first, std::int32_t count,
                           std::uint16_t initial = 0xFFFF);

// Standard alphabet with "=" padding; with breakLines, CR LF after every 57
// input bytes (76-character lines).
std::string Base64Encode(std::string_view bytes, bool breakLines);

// CR LF pairs are dropped; the first "=" ends the text; any other character
// outside the alphabet gives an empty result.
ByteString Base64Decode(std::string_view text);

// Build the lookup tables now rather than on first use.
void InitCrc16ModbusTable();
void InitCrc16Poly8005Table();

}  // namespace vexor
