// Condominium meter answers from outside through the checks of a polling
// turn, and stored rows of any order and value through the load profile.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "units/nbr14522/E34aPolling.h"
#include "units/nbr14522/E34aVars.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    E34aAnswerCheck check;
    for (int i = 0; i < 4; ++i) {
      const E34aAnswer a = check.Check(bytes, 12345678);
      if (a.Kind == E34aAnswerKind::Valid && bytes.size() != 258) __builtin_trap();
      for (double t : a.Totals)
        if (t < 0 || t >= kE34aRollOver) __builtin_trap();
    }
    return 0;
  }
  // Rows of 8 bytes: seconds into a two-day span (4 bytes) and a total (4 bytes).
  const double day = 43891;  // 2020-03-01
  std::vector<E34aRow> rows;
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    std::uint32_t s = 0, t = 0;
    std::memcpy(&s, bytes.data() + at, 4);
    std::memcpy(&t, bytes.data() + at + 4, 4);
    rows.push_back({day - 1 + (s % (3 * 86400)) / 86400.0, {static_cast<double>(t % 100000000), 0, 0}});
  }
  const std::vector<double> p = E34aMemMassCalculate(day, day + 1, rows);
  if (p.size() % kE34aProfileFields != 0 || p.size() > 96 * kE34aProfileFields) __builtin_trap();
  return 0;
}
