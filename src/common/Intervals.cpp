// Arithmetic on interval stamps, baud rates and small numeric helpers.
#include "common/Intervals.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "common/DaySerial.h"

namespace vexor {
std::int32_t QuarterHourIndex(double stamp, std::int32_t dayNumber) {
  // Slots are centred on their stamps, hence the 450 s: 00:15 gives 450 / 900, slot 0, and the
  // next midnight 85950 / 900, slot 95. The index is not clamped, so a stamp of another day falls
  // outside 0 to 95.
  const std::int64_t from = static_cast<std::int64_t>(dayNumber) * 86400 + 450;
  const auto seconds = static_cast<double>(SerialToSeconds(stamp) - from);
  return static_cast<std::int32_t>(std::floor(seconds / 900.0));
}

double RoundDateToInterval(double date, std::int32_t mode) {
  if (mode < 0 || mode > 5) return 0;
  // The added millisecond lifts a moment a hair below its boundary and decides exact halves, which
  // nearbyint would send to the even neighbour: 10:02:30 is step 120.5 of the day and goes to 121,
  // 10:05.
  const double s = date * 86400.0 + 0.001;
  const double step = mode < 3 ? 300.0 : 900.0;
  const double perDay = 86400.0 / step;
  double result;
  switch (mode % 3) {
    case 0: result = std::nearbyint(s / step) / perDay; break;
    case 1: result = std::floor(s / step) / perDay; break;
    default:
      result = std::floor(s / step) / perDay;
      // Compared to the whole second: a date on the boundary may differ from
      // the computed boundary in its last bits.
      if (!SameSecond(result, date)) result += 1.0 / perDay;
      break;
  }
  // Free of rounding noise: whole days and a time to the whole second.
  return DateTimeSerial(SplitDate(result));
}

namespace {

constexpr std::int64_t kMsPerMinute = 60000;
constexpr std::int64_t kMsPerQuarterHour = 15 * kMsPerMinute;

// A reading's moment in milliseconds from day 0, its own precision.
std::int64_t MillisecondsOf(double moment) {
  if (!std::isfinite(moment)) return 0;
  return std::llround(std::clamp(moment, -1e7, 1e7) * 86400000.0);
}

// Integer division truncates toward zero, so an inexact negative quotient is lowered by one: -1 by
// 15 gives -1, not 0.
std::int64_t FloorDivide(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

std::int64_t QuarterHourOf(double moment) {
  return FloorDivide(FloorDivide(MillisecondsOf(moment) - 1000, kMsPerMinute), 15);
}

BoundaryRow BoundaryRowOf(double previousDate, double now) {
  if (previousDate == 0 || QuarterHourOf(previousDate) == QuarterHourOf(now)) return BoundaryRow::None;
  const std::int64_t at = MillisecondsOf(now);
  const std::int64_t boundary = FloorDivide(at, kMsPerQuarterHour) * kMsPerQuarterHour;
  // With readings at 10:14:30 and 10:16:00 the boundary is 10:15, and 60 s against 30 s keeps the
  // previous one. A previous reading a fraction of a second past the boundary has a negative
  // distance and is kept too.
  return at - boundary > boundary - MillisecondsOf(previousDate) ? BoundaryRow::Previous : BoundaryRow::Current;
}

double GetTimePart(double date) { return date - std::floor(date); }

bool IsNaNOrInf(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  return ((bits >> 52) & 0x7FF) == 0x7FF;
}

std::optional<double> PowerFactorToTangent(double x) {
  // Written as a negation so that NaN is refused as well; |x| < 1 also keeps the divisor below
  // from being zero.
  if (!(std::fabs(x) < 1)) return std::nullopt;
  // The arctangent plus a quarter turn is acos(x); 0.92 gives about 0.426.
  return std::tan(std::atan(-x / std::sqrt(1 - x * x)) + 2 * std::atan(1.0));
}

double ReferenceTangent() {
  static const double tangent = *PowerFactorToTangent(0.92);
  return tangent;
}

std::int32_t ValidateBaudRate(std::int32_t rate, std::int32_t defaultRate) {
  for (std::int32_t r : kBaudRates)
    if (r == rate) return rate;
  // The default itself is not looked up in the list.
  return defaultRate;
}

std::int32_t BaudRateFromIndex(std::int32_t index) {
  return index >= 0 && index < static_cast<std::int32_t>(kBaudRates.size())
             ? kBaudRates[static_cast<std::size_t>(index)]
             : 0;
}

std::int32_t BaudRateToIndex(std::int32_t rate) {
  for (std::size_t i = 0; i < kBaudRates.size(); ++i)
    if (kBaudRates[i] == rate) return static_cast<std::int32_t>(i);
  return 0;
}

}  // namespace vexor
