// Hex helpers for the web and NTLM tests.
#pragma once

#include <string>
#include <string_view>

#include "common/ByteString.h"

namespace vexor::test {

// Takes two digits a byte and drops an odd last one: "0aff" gives two bytes, "abc" only 0xab.
inline ByteString Unhex(std::string_view hex) {
  ByteString out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

inline std::string Hex(std::string_view bytes) {
  static constexpr char d[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    // Without the cast, a signed char from 0x80 up would give a negative index.
    out.push_back(d[static_cast<unsigned char>(c) >> 4]);
    out.push_back(d[static_cast<unsigned char>(c) & 15]);
  }
  return out;
}

}  // namespace vexor::test
