// The ION meter's current values: the 42 numbers of variable set -1, filled
// from the meter's block at register 500 and completed with the quantities
// derived from it; and the variable-code lists of its sets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vexor {

inline constexpr std::size_t kIonCurrentValues = 42;
using IonCurrentRecord = std::array<double, kIonCurrentValues>;

// Positions in the record.
namespace ion {
inline constexpr std::size_t kStamp = 0;
inline constexpr std::size_t kClock = 1;
inline constexpr std::size_t kPt = 2;
inline constexpr std::size_t kP1 = 3;  // P1, P2, P3
inline constexpr std::size_t kQt = 6;
inline constexpr std::size_t kQ1 = 7;  // Q1, Q2, Q3
inline constexpr std::size_t kSt = 10;
inline constexpr std::size_t kS1 = 11;  // S1, S2, S3
inline constexpr std::size_t kQrt = 14;
inline constexpr std::size_t kQr1 = 15;  // per phase
inline constexpr std::size_t kPft = 18;
inline constexpr std::size_t kPf1 = 19;  // per phase
inline constexpr std::size_t kFrequency = 22;
inline constexpr std::size_t kVmean = 23;
inline constexpr std::size_t kV1 = 24;       // V1, V2, V3
inline constexpr std::size_t kVAngle1 = 27;  // their angles, degrees
inline constexpr std::size_t kVLineMean = 30;
inline constexpr std::size_t kV12 = 31;  // V12, V23, V31
inline constexpr std::size_t kImean = 34;
inline constexpr std::size_t kI1 = 35;  // I1, I2, I3
inline constexpr std::size_t kCode85 = 38;
inline constexpr std::size_t kIAngle1 = 39;  // the currents' angles, degrees
}  // namespace ion

// Fills the derived quantities of a record from its measured ones.
// referenceTangent: the tangent of the reference power factor.
void IonVarsCalculate(IonCurrentRecord& record, double referenceTangent);


// The variable codes of a set (-1, 0 to 3), one per number of its record;
// empty for any other set.
std::span<const std::int32_t> IonVarsMap(std::int32_t VarsSet);

}  // namespace vexor
