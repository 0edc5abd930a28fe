// The analyser's account of one interval (its 18 quantities as latest value,
// sum, minimum and maximum, and four energy totals) and its period summary.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vexor {

inline constexpr std::size_t kYokogawa2480DQuantities = 18;

// Positions of the quantities in record order.
namespace Yokogawa2480DQ {
inline constexpr std::size_t P = 0, Q = 1, S = 2, FP = 3, Corr = 4, f = 5, Vf = 6, Vf1 = 7, Vf2 = 8, Vf3 = 9, V = 10,
                             V12 = 11, V23 = 12, V31 = 13, I = 14, I1 = 15, I2 = 16, I3 = 17;
}  // namespace Yokogawa2480DQ

// The stem of the "Medições" field names of each quantity, in record order.
[[nodiscard]] std::string_view Yokogawa2480DQuantityName(std::size_t position);
// Whether the quantity has an interval-value field (f, Vf1 to Vf3, I1 to I3).
[[nodiscard]] bool Yokogawa2480DHasAverageField(std::size_t position);

using Yokogawa2480DQuantitySet = std::array<double, kYokogawa2480DQuantities>;

struct Yokogawa2480DIntervalVars {
  double Date = 0;
  double Samples = 0;
  // 2 in a reader's record for the interval that received a row's stored values, else 0.
  double Status = 0;
  double TotEpPlus = 0;
  double TotEpMinus = 0;
  double TotEqPlus = 0;
  double TotEqMinus = 0;
  Yokogawa2480DQuantitySet Now{};
  Yokogawa2480DQuantitySet Sum{};
  Yokogawa2480DQuantitySet Min{};
  Yokogawa2480DQuantitySet Max{};
};

// Only Samples and Max.P are filled; nothing reads the rest.
struct Yokogawa2480DPeriodVars {
  double Samples = 0;
  Yokogawa2480DQuantitySet Max{};
};

}  // namespace vexor
