// Raw byte strings (frames, web bodies, packed rows) and big-endian access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexor {

// Every character holds one byte, 0 to 255.
using ByteString = std::string;

inline std::uint8_t ByteAt(std::string_view s, std::size_t pos) { return static_cast<std::uint8_t>(s[pos]); }

inline std::uint16_t GetU16BE(std::string_view s, std::size_t pos) {
  return static_cast<std::uint16_t>((ByteAt(s, pos) << 8) | ByteAt(s, pos + 1));
}

inline std::uint32_t GetU32BE(std::string_view s, std::size_t pos) {
  return (static_cast<std::uint32_t>(GetU16BE(s, pos)) << 16) | GetU16BE(s, pos + 2);
}

inline void PutU8(ByteString& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }

inline void PutU16BE(ByteString& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

inline void PutU32BE(ByteString& out, std::uint32_t v) {
  PutU16BE(out, static_cast<std::uint16_t>(v >> 16));
  PutU16BE(out, static_cast<std::uint16_t>(v & 0xFFFF));
}

// Builds a byte string from a list of byte values (handy for frames and tests).
inline ByteString Bytes(std::initializer_list<int> values) {
  ByteString out;
  out.reserve(values.size());
  for (int v : values) out.push_back(static_cast<char>(v & 0xFF));
  return out;
}

}  // namespace vexor
