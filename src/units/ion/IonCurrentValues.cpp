// The ION meter's current values and variable-code lists.
#include "units/ion/IonCurrentValues.h"

#include <cmath>

#include "common/Intervals.h"

namespace vexor {

namespace {

constexpr double kDegrees = 3.14159265358979 / 180;
constexpr double kSqrt3 = 1.73205080756888;

// Equals |p| / sqrt(p² + q²), so the sign of neither power survives: p = 3 and q = 4 give 0.6.
// Zero active power gives 0 instead of a division by zero.
double PowerFactor(double p, double q) { return p == 0 ? 0 : std::cos(std::atan(q / p)); }

// Law of cosines on two phase voltages: 100 V and 100 V, 120 degrees apart, give about 173.2 V.
double LineVoltage(double va, double vb, double angleA, double angleB) {
  return std::sqrt(va * va + vb * vb - 2 * va * vb * std::cos((angleA - angleB) * kDegrees));
}

// One code per record position; code 85, for example, stands at position 38. Too short a list
// would still compile, padded with zeros.
constexpr std::int32_t kCurrentCodes[kIonCurrentValues] = {1,  2,  35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
                                                           59, 60, 61, 62, 51, 52, 53, 54, 86, 67, 68, 69, 70, 71,
                                                           72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 85, 82, 83, 84};
constexpr std::int32_t kGraphCodes[2] = {2, 8};
constexpr std::int32_t kPowerFactorCodes[2] = {3, 4};

}  // namespace

void IonVarsCalculate(IonCurrentRecord& r, double referenceTangent) {
  using namespace ion;
  const double* v = &r[kV1];
  const double* a = &r[kVAngle1];
  r[kV12] = LineVoltage(v[0], v[1], a[0], a[1]);
  r[kV12 + 1] = LineVoltage(v[1], v[2], a[1], a[2]);
  r[kV12 + 2] = LineVoltage(v[2], v[0], a[2], a[0]);
  for (std::size_t i = 0; i < 3; ++i) {
    const double p = r[kP1 + i], q = r[kQ1 + i];
    r[kS1 + i] = std::sqrt(p * p + q * q);
    r[kQr1 + i] = q - referenceTangent * p;
    r[kPf1 + i] = PowerFactor(p, q);
  }
  // Phases 2 and 3 count by their projection on the expected angles, -120 and +120 degrees. This
  // mean must precede the line mean and the mean current, which use it.
  r[kVmean] = (v[0] + v[1] * std::cos((a[1] + 120) * kDegrees) + v[2] * std::cos((a[2] - 120) * kDegrees)) / 3;
  r[kVLineMean] = r[kVmean] * kSqrt3;
  r[kPt] = r[kP1] + r[kP1 + 1] + r[kP1 + 2];
  r[kQt] = r[kQ1] + r[kQ1 + 1] + r[kQ1 + 2];
  // Taken from the totals, not as the sum of the phases' values.
  r[kSt] = std::sqrt(r[kPt] * r[kPt] + r[kQt] * r[kQt]);
  r[kImean] = r[kVmean] == 0 ? 0 : r[kSt] / (3 * r[kVmean]);
  r[kQrt] = r[kQt] - referenceTangent * r[kPt];
  r[kPft] = PowerFactor(r[kPt], r[kQt]);
}

std::span<const std::int32_t> IonVarsMap(std::int32_t VarsSet) {
  switch (VarsSet) {
    case -1: return kCurrentCodes;
    case 0:
    case 1:
    case 2: return kGraphCodes;
    case 3: return kPowerFactorCodes;
    default: return {};
  }
}

}  // namespace vexor
