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
