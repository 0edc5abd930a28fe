// Reads a fuzzer's bytes as typed values; past the end every read gives zero,
// so a target never has to check how much is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

struct FuzzInput {
  const std::uint8_t* p;
  std::size_t n;

  std::uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  // Four bytes, most significant first.
  std::int32_t Int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<std::int32_t>(v);
  }
  double Double() {
    std::uint8_t b[8]{};
    for (auto& x : b) x = Byte();
    double d;
    std::memcpy(&d, b, sizeof d);
    return d;
  }
};

}  // namespace fuzz
