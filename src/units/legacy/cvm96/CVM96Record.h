// The analyser's account of one interval (its 85 quantities as latest value,
// sum, minimum and maximum) and the period summary its readers hand out.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vexor {

inline constexpr std::size_t kCVM96Quantities = 85;

// Positions of the quantities the readers and the window compute or show by name.
namespace CVM96Q {
inline constexpr std::size_t P = 0, P1 = 1, Q = 4, Q1 = 5, S = 8, S1 = 9, FP = 12, FP1 = 13, Corr = 16, Corr1 = 17,
                             f = 20, Vf = 21, Vf1 = 22, V = 25, V12 = 26, I = 29, I1 = 30, In = 33, DHTv1 = 34,
                             DHTi1 = 37, DHi1 = 40, DHi2 = 55, DHi3 = 70;
}  // namespace CVM96Q

// The stem of the "Medições" field names of each quantity, in record order.
[[nodiscard]] std::string_view CVM96QuantityName(std::size_t position);
// Whether the quantity has an interval-value field (68 of the 85 have).
[[nodiscard]] bool CVM96HasAverageField(std::size_t position);

using CVM96QuantitySet = std::array<double, kCVM96Quantities>;

struct CVM96IntervalVars {
  double Date = 0;
  double Samples = 0;
  // 2 in a reader's record for the interval that received a row's stored values, else 0.
  double Status = 0;
  double TotEp = 0;
  double TotEqPlus = 0;
  double TotEqMinus = 0;
  CVM96QuantitySet Now{};
  CVM96QuantitySet Sum{};
  CVM96QuantitySet Min{};
  CVM96QuantitySet Max{};
};

// Only Samples and Max.P are filled; nothing reads the rest.
struct CVM96PeriodVars {
  double Samples = 0;
  CVM96QuantitySet Max{};
};

}  // namespace vexor
