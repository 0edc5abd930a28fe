// The meter's record of measured and accumulated values (75 fields, numbered
// as the window and "Medições" name them) and the layout of its "Medições".
#pragma once

#include <array>
#include <cstdint>

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// Present values, minima and maxima: P, Q, S, FP, f, V1, V2, V3, I1, I2, I3, In.
inline constexpr std::size_t kHBETE30Extremes = 12;
// Interval sums: f, P1, P2, P3, Q1, Q2, Q3, S1, S2, S3, FP1, FP2, FP3, V1, V2, V3, I1, I2, I3, In.
inline constexpr std::size_t kHBETE30Sums = 20;

struct HBETE30IntervalVars {
  double Date = 0;      // 1: the current interval
  double LastDate = 0;  // 2: "Data" of the last stored row
  std::int32_t Samples = 0;
  float EpPlus = 0, LastEpPlus = 0;  // 4, 5
  float EpMinus = 0, LastEpMinus = 0;
  float EqPlus = 0, LastEqPlus = 0;
  float EqMinus = 0, LastEqMinus = 0;  // 10, 11
  std::array<float, 4> Energies{};     // 12-15: Ep, Ep-, Eq, Eq-
  std::array<float, 5> Now{};          // 16-20: P, Q, S, FP, f
  std::array<float, 7> NowPhases{};    // 21-27: V1, V2, V3, I1, I2, I3, In
  std::array<float, 4> Mean{};         // 28-31: P, Q, S, FP
  std::array<float, kHBETE30Sums> Sum{};      // 32-51
  std::array<float, kHBETE30Extremes> Min{};  // 52-63
  std::array<float, kHBETE30Extremes> Max{};  // 64-75
};

inline constexpr int kHBETE30Fields = 75;
// Field n (1 to 75) of the record as a number (dates as day serials); 0 outside.
[[nodiscard]] double HBETE30Field(const HBETE30IntervalVars& r, int n);

// "Medições" as the writer fills it: "Data" the key, "Amostras", the four
// registers, the interval means, the means of the sums, minima and maxima.
[[nodiscard]] DatabaseTableSchema HBETE30MeasurementsTable();

}  // namespace vexor
