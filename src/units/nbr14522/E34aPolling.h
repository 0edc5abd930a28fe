// The condominium meter's side of a polling turn without storage: its
// request, the checks of the answer and which reading a 15-minute row keeps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteString.h"
#include "common/Intervals.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"

namespace vexor {

inline constexpr std::uint8_t kE34aReadCommand = 0x23;
inline constexpr std::int32_t kE34aAnswerLength = 258;
// The meter's totals count up to this and start again from 0.
inline constexpr double kE34aRollOver = 100000000;
// Mismatching answers in a row after which the unit is no longer polled.
inline constexpr std::int32_t kE34aMismatchLimit = 3;

// "Tot Ep+", "Tot Eq+", "Tot Eq-".
using E34aTotals = std::array<double, 3>;

// The 71-byte reading request of a meter serial (its last eight digits).
[[nodiscard]] ByteString E34aRequest(std::uint32_t serial, const nbr14522::ReaderSerial& reader);

// What one answer means for the turn.
enum class E34aAnswerKind {
  // Wrong length, wrong CRC or a total that is not decimal: Error, turn ends.
  Invalid,
  // Another meter answered: the same request goes out again.
  Retry,
  // The third mismatching answer in a row: the identity mismatch.
  Mismatch,
  Valid,
};

struct E34aAnswer {
  E34aAnswerKind Kind = E34aAnswerKind::Invalid;
  E34aTotals Totals{};
  // Mismatch: the expected and the found serial, eight digits each.
  std::array<std::string, 2> Serials;
};

// Checks answers against one serial, counting the mismatches in a row.
class E34aAnswerCheck {
 public:
  [[nodiscard]] E34aAnswer Check(std::string_view answer, std::uint32_t serial);
  // Whether the meter failed its identity and must not be polled again.
  [[nodiscard]] bool Refused() const { return mismatches_ >= kE34aMismatchLimit; }
  void Reset() { mismatches_ = 0; }

 private:
  std::int32_t mismatches_ = 0;
};

}  // namespace vexor
