#include "common/Intervals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/DaySerial.h"

namespace vexor {
namespace {

constexpr std::int32_t kMarch15 = 44270;  // 15 March 2021

double At(int h, int m, int s) { return DateTimeSerial(2021, 3, 15, h, m, s); }

TEST(QuarterHourIndex, SlotsOfADay) {
  ASSERT_EQ(DayNumber(2021, 3, 15), kMarch15);
  struct Case {
    double stamp;
    int slot;
  };
  const Case cases[] = {
      {At(0, 15, 0), 0},
      {At(0, 22, 29), 0},
      {At(0, 22, 30), 1},
      {At(0, 7, 30), 0},
      {At(0, 7, 29), -1},
      {At(0, 0, 0), -1},
      {At(23, 45, 0), 94},
      {DateTimeSerial(2021, 3, 16, 0, 0, 0), 95},
      {DateTimeSerial(2021, 3, 14, 23, 45, 0), -2},
  };
  for (const Case& c : cases) EXPECT_EQ(QuarterHourIndex(c.stamp, kMarch15), c.slot) << FormatYmdHms(c.stamp);
}

TEST(RoundDateToInterval, AllModes) {
  struct Case {
    double date;
    double expected[6];
  };
  const double t1000 = At(10, 0, 0), t1005 = At(10, 5, 0), t1010 = At(10, 10, 0), t1015 = At(10, 15, 0);
  const Case cases[] = {
      {At(10, 7, 30), {t1010, t1005, t1010, t1015, t1000, t1015}},
      {At(10, 14, 59), {t1015, t1010, t1015, t1015, t1000, t1015}},
      {t1015, {t1015, t1015, t1015, t1015, t1015, t1015}},
      // Built another way, so it differs from the boundary in its last bits.
      {kMarch15 + 41.0 / 96.0, {t1015, t1015, t1015, t1015, t1015, t1015}},
      // A hair below a boundary counts as on it.
      {t1015 - 1e-9, {t1015, t1015, t1015, t1015, t1015, t1015}},
      {At(10, 2, 29), {t1000, t1000, t1005, t1000, t1000, t1015}},
      {At(23, 59, 0), {kMarch15 + 1.0, At(23, 55, 0), kMarch15 + 1.0, kMarch15 + 1.0, At(23, 45, 0), kMarch15 + 1.0}},
  };
  for (const Case& c : cases)
    for (int mode = 0; mode < 6; ++mode)
      EXPECT_EQ(RoundDateToInterval(c.date, mode), c.expected[mode]) << FormatYmdHms(c.date) << " mode " << mode;
  for (int mode : {-1, 6, 9}) EXPECT_EQ(RoundDateToInterval(At(10, 7, 30), mode), 0) << mode;
}

TEST(RoundDateToInterval, QuarterHoursOfAPeriodAreWhole) {
  const double start = RoundDateToInterval(DateTimeSerial(2021, 3, 1, 0, 3, 17), 4);
  const double end = RoundDateToInterval(DateTimeSerial(2021, 3, 31, 23, 52, 1), 5);
  EXPECT_EQ((end - start) * 96, 2976);
}

// A moment on 2020-03-01 to the millisecond.
double AtMs(int hour, int minute, int second, int ms) {
  return DateSerial(2020, 3, 1) + ((hour * 3600 + minute * 60 + second) * 1000.0 + ms) / 86400000.0;
}

// The interval test counts whole minutes to one second before the moment,
// on the moment itself: a stamp rounded to the second first would put
// 10:15:00.6 past the boundary, one reading early.
TEST(QuarterHourOf, AroundABoundaryToTheMillisecond) {
  const std::int64_t before = QuarterHourOf(AtMs(10, 0, 30, 0));
  struct Case {
    int second, ms;         // from 10:14:00
    std::int64_t interval;  // from that of 10:00:30
  } cases[] = {
      {59, 0, 0},  {59, 400, 0}, {59, 800, 0}, {59, 999, 0},
      {60, 0, 0},  // 10:15:00.000 ends the interval
      {60, 500, 0}, {60, 600, 0}, {60, 999, 0},
      {61, 0, 1},  // 10:15:01.000 is the first moment past it
      {61, 1, 1},  {61, 400, 1}, {80, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QuarterHourOf(AtMs(10, 14, 0, 0) + (c.second * 1000.0 + c.ms) / 86400000.0) - before, c.interval)
        << c.second << "." << c.ms;
  // Midnight ends the day's last interval, day 0's first moments included.
  EXPECT_EQ(QuarterHourOf(DateSerial(2020, 3, 2)), QuarterHourOf(AtMs(23, 50, 0, 0)));
  EXPECT_EQ(QuarterHourOf(0), -1);
  EXPECT_EQ(QuarterHourOf(999.0 / 86400000.0), -1);
  EXPECT_EQ(QuarterHourOf(1000.0 / 86400000.0), 0);
}

TEST(BoundaryRowOf, TheNearerReadingToTheMillisecond) {
  struct Case {
    double previous, now;
    BoundaryRow row;
  } cases[] = {
      // Not yet past: 10:15:00.6 still lies in the interval that 10:15 ends.
      {AtMs(10, 14, 59, 800), AtMs(10, 15, 0, 600), BoundaryRow::None},
      {AtMs(10, 15, 0, 600), AtMs(10, 15, 20, 0), BoundaryRow::Previous},
      // 0.6 s before against 1.4 s after: the earlier (rounded: a tie, the new one).
      {AtMs(10, 14, 59, 400), AtMs(10, 15, 1, 400), BoundaryRow::Previous},
      {AtMs(10, 14, 58, 600), AtMs(10, 15, 1, 400), BoundaryRow::Current},
      // A tie to the millisecond keeps the new reading.
      {AtMs(10, 14, 58, 700), AtMs(10, 15, 1, 300), BoundaryRow::Current},
      {AtMs(10, 14, 58, 699), AtMs(10, 15, 1, 300), BoundaryRow::Current},
      {AtMs(10, 14, 58, 701), AtMs(10, 15, 1, 300), BoundaryRow::Previous},
      {AtMs(10, 14, 59, 999), AtMs(10, 15, 1, 0), BoundaryRow::Previous},
      // Several boundaries crossed: the one just before the new reading.
      {AtMs(10, 5, 0, 0), AtMs(10, 40, 0, 0), BoundaryRow::Current},
      {0, AtMs(10, 16, 0, 0), BoundaryRow::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BoundaryRowOf(c.previous, c.now), c.row) << FormatYmdHms(c.previous) << " " << FormatYmdHms(c.now);
}

TEST(Intervals, NumericHelpers) {
  EXPECT_EQ(GetTimePart(DateTimeSerial(2021, 3, 15, 18, 0, 0)), 0.75);
  EXPECT_FALSE(IsNaNOrInf(1.0));
  EXPECT_FALSE(IsNaNOrInf(std::numeric_limits<double>::max()));
  EXPECT_FALSE(IsNaNOrInf(std::numeric_limits<double>::denorm_min()));
  EXPECT_TRUE(IsNaNOrInf(std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(IsNaNOrInf(-std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(IsNaNOrInf(std::numeric_limits<double>::quiet_NaN()));

  ASSERT_TRUE(PowerFactorToTangent(0.92).has_value());
  EXPECT_NEAR(*PowerFactorToTangent(0.92), std::sqrt(1 - 0.92 * 0.92) / 0.92, 1e-12);
  EXPECT_NEAR(*PowerFactorToTangent(0.92), 0.426, 0.001);
  for (double x : {1.0, -1.0, 1.5, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_FALSE(PowerFactorToTangent(x).has_value()) << x;
}

TEST(Intervals, BaudRates) {
  EXPECT_EQ(ValidateBaudRate(9600, 19200), 9600);
  EXPECT_EQ(ValidateBaudRate(9601, 19200), 19200);
  EXPECT_EQ(ValidateBaudRate(0, 1200), 1200);
  EXPECT_EQ(BaudRateFromIndex(0), 300);
  EXPECT_EQ(BaudRateFromIndex(11), 115200);
  EXPECT_EQ(BaudRateFromIndex(12), 0);
  EXPECT_EQ(BaudRateFromIndex(-1), 0);
  EXPECT_EQ(BaudRateToIndex(600), 1);
  EXPECT_EQ(BaudRateToIndex(115200), 11);
  EXPECT_EQ(BaudRateToIndex(300), 0);
  EXPECT_EQ(BaudRateToIndex(56000), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(BaudRateToIndex(BaudRateFromIndex(i)), i);
}

}  // namespace
}  // namespace vexor
