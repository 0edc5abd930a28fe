/*
 * Checks date arithmetic on doubles that count days from 30 December 1899, with the time of day as
 * the fraction. Serials are built from calendar parts, split again, compared and formatted, and
 * the results are checked at month ends, before day 0 and for values no calendar can hold.
 */
#include "common/DaySerial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vexor {
namespace {

TEST(DaySerial, KnownSerials) {
  EXPECT_EQ(DateSerial(1899, 12, 30), 0.0);
  EXPECT_EQ(DateSerial(1900, 1, 1), 2.0);
  EXPECT_EQ(DateSerial(2000, 1, 1), 36526.0);
  EXPECT_EQ(DateSerial(2024, 2, 29), 45351.0);
  EXPECT_EQ(DateSerial(1899, 12, 29), -1.0);
}

TEST(DaySerial, OverflowNormalises) {
  EXPECT_EQ(DateSerial(2023, 13, 1), DateSerial(2024, 1, 1));
  EXPECT_EQ(DateSerial(2024, 3, 0), DateSerial(2024, 2, 29));
  EXPECT_EQ(DateSerial(2024, 0, 15), DateSerial(2023, 12, 15));
  EXPECT_EQ(DateSerial(2024, 1, 32), DateSerial(2024, 2, 1));
  EXPECT_EQ(DateTimeSerial(2024, 1, 1, 24, 0, 0), DateSerial(2024, 1, 2));
  EXPECT_EQ(DateTimeSerial(2024, 1, 1, 0, 0, -1), DateTimeSerial(2023, 12, 31, 23, 59, 59));
}

TEST(DaySerial, SplitRoundsToTheSecond) {
  // 59.6 seconds round up to 60, and the carry has to run through minute and hour into the 15th.
  const double t = DateTimeSerial(2026, 12, 14, 23, 59, 59) + 0.6 / 86400.0;
  const DateParts p = SplitDate(t);
  EXPECT_EQ(p.year, 2026);
  EXPECT_EQ(p.month, 12);
  EXPECT_EQ(p.day, 15);
  EXPECT_EQ(p.hour, 0);
  EXPECT_EQ(p.second, 0);
}

// The whole part picks the day and the size of the fraction is the time: -1.25 is day -1 at 06:00,
// not six hours before it.
TEST(DaySerial, NegativeSerialsCountTimeForward) {
  const DateParts p = SplitDate(-1.25);
  EXPECT_EQ(p.year, 1899);
  EXPECT_EQ(p.month, 12);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 6);
  EXPECT_DOUBLE_EQ(DateTimeSerial(1899, 12, 29, 6, 0, 0), -1.25);
}

TEST(DaySerial, Weekday) {
  EXPECT_EQ(Weekday(0.0), 7);                       // Saturday
  EXPECT_EQ(Weekday(DateSerial(2026, 12, 14)), 2);  // Monday
  EXPECT_EQ(Weekday(DateSerial(1899, 12, 24)), 1);  // Sunday, before the epoch
}

TEST(DaySerial, AddMonthsClampsToMonthEnd) {
  EXPECT_EQ(AddMonths(DateSerial(2024, 1, 31), 1), DateSerial(2024, 2, 29));
  // Thirteen months back is February 2023, which has no 31st, so the day drops to 28.
  EXPECT_EQ(AddMonths(DateSerial(2024, 3, 31), -13), DateSerial(2023, 2, 28));
}

TEST(DaySerial, CompareAtWholeSeconds) {
  const double a = DateTimeSerial(2025, 5, 1, 10, 0, 0);
  EXPECT_TRUE(SameSecond(a, a + 0.4 / 86400.0));
  EXPECT_EQ(CompareSeconds(a, a + 1.0 / 86400.0), -1);
}

TEST(DaySerial, Format) {
  EXPECT_EQ(FormatYmd(DateSerial(2024, 3, 5)), "2024.03.05");
  EXPECT_EQ(FormatYmdHms(DateTimeSerial(2024, 3, 5, 7, 8, 9)), "2024.03.05 07:08:09");
}

TEST(DaySerial, SerialsNoCalendarHoldsStayDefined) {
  // Records and devices can hand over any double; none may overflow the
  // integer conversions (the sanitizer build traps if one does).
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {std::nan(""), inf, -inf, 1e300, -1e300, 1e10, -1e10}) {
    const DateParts p = SplitDate(v);
    EXPECT_GE(p.month, 1) << v;
    EXPECT_LE(p.month, 12) << v;
    (void)Weekday(v);
    (void)DateOnly(v);
  }
  // NaN counts as 0, and serials too far out stop at the same limit as infinity on their side.
  EXPECT_EQ(SerialToSeconds(0), SerialToSeconds(std::nan("")));
  EXPECT_EQ(SerialToSeconds(1e10), SerialToSeconds(inf));
  EXPECT_EQ(SerialToSeconds(-1e10), SerialToSeconds(-1e300));
  EXPECT_EQ(2021, SplitDate(DateSerial(2021, 3, 4)).year);
}

}  // namespace
}  // namespace vexor
