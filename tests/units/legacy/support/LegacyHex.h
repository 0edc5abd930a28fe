// Frames written as the tests compare them: bytes in capital hexadecimal, spaced.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexor::test {

inline std::string LegacyHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[static_cast<std::uint8_t>(c) >> 4];
    out += kDigits[static_cast<std::uint8_t>(c) & 15];
  }
  return out;
}

}  // namespace vexor::test
