/*
 * Checks when a unit is next to be called, given its last call, a schedule mode, an access time
 * and the current moment. The table gives each situation as one row, and a single loop runs them
 * all through CalcNextAccess. The remaining tests cover a schedule that is switched off, an access
 * time that carries a date, and a clock reading just short of the second.
 */
#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "units/framework/modUnit.h"

namespace vexor {
namespace {

double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return DateTimeSerial(y, mo, d, h, mi, s); }

const double kEight = TimeSerial(8, 0, 0);

// As the rows show, mode 1 is daily, 3 is Monday, 8 is Saturday, and 23 and 39 are days 15 and 31
// of the month. A result may lie before now: on the 10th at 07:00, with the last call on the 8th,
// the call of the 9th at 08:00 is still due. Older missed calls are not made up one by one; after
// a last call on December 1, only Saturday the 12th is due.
struct Case {
  const char* name;
  double now;
  double last;
  std::int32_t mode;
  double expected;
};

// 2026-12-16 is a Wednesday; 2026-12-13 a Sunday.
const Case kCases[] = {
    {"daily, last call after previous", At(2026, 12, 10, 7), At(2026, 12, 9, 8, 0, 5), 1, At(2026, 12, 10, 8)},
    {"daily, missed call is due", At(2026, 12, 10, 7), At(2026, 12, 8, 8, 0, 5), 1, At(2026, 12, 9, 8)},
    {"daily, never called", At(2026, 12, 10, 7), 0, 1, At(2026, 12, 9, 8)},
    {"daily at access time, last before", At(2026, 12, 10, 8), At(2026, 12, 9, 9), 1, At(2026, 12, 10, 8)},
    {"daily at access time, called", At(2026, 12, 10, 8), At(2026, 12, 10, 8), 1, At(2026, 12, 11, 8)},
    {"saturday computed on sunday", At(2026, 12, 13, 7), At(2026, 12, 12, 9), 8, At(2026, 12, 19, 8)},
    {"saturday, previous saturday missed", At(2026, 12, 13, 7), At(2026, 12, 1), 8, At(2026, 12, 12, 8)},
    {"monday computed on wednesday", At(2026, 12, 16, 12), At(2026, 12, 14, 8, 1), 3, At(2026, 12, 21, 8)},
    {"monday missed this week", At(2026, 12, 16, 12), At(2026, 12, 7, 8, 1), 3, At(2026, 12, 14, 8)},
    {"day 31 in a 30-day month", At(2026, 11, 2, 12), At(2026, 10, 31, 8, 1), 39, At(2026, 11, 30, 8)},
    {"day 31 in a leap february", At(2024, 2, 29, 9), At(2024, 2, 29, 8, 1), 39, At(2024, 3, 31, 8)},
    {"day 31 in a leap february, missed", At(2024, 2, 29, 9), At(2024, 2, 1), 39, At(2024, 2, 29, 8)},
    {"day 31 in a plain february", At(2026, 2, 10, 9), At(2026, 1, 31, 8, 1), 39, At(2026, 2, 28, 8)},
    {"mode 50 is clipped like 39", At(2026, 11, 2, 12), At(2026, 10, 31, 8, 1), 50, At(2026, 11, 30, 8)},
    {"monthly rolls over the year", At(2026, 12, 20, 9), At(2026, 12, 15, 8, 1), 23, At(2027, 1, 15, 8)},
    {"monthly previous in the year before", At(2027, 1, 10, 9), At(2026, 11, 1), 23, At(2026, 12, 15, 8)},
    // The clock was set back behind the last call: the schedule goes on from it.
    {"daily, clock set back", At(2026, 12, 10, 7), At(2026, 12, 12, 8, 0, 5), 1, At(2026, 12, 13, 8)},
    {"weekly, clock set back", At(2026, 12, 16, 12), At(2027, 1, 5, 9), 3, At(2027, 1, 11, 8)},
    {"monthly, clock set back", At(2026, 11, 2, 12), At(2027, 1, 31, 9), 39, At(2027, 2, 28, 8)},
};

TEST(CalcNextAccess, ScheduleCases) {
  for (const Case& c : kCases) {
    const double got = CalcNextAccess(c.last, c.mode, kEight, c.now);
    // Instants are fractions of a day, so they are compared to the second and not bit by bit.
    EXPECT_TRUE(SameSecond(got, c.expected))
        << c.name << ": got " << FormatYmdHms(got) << ", expected " << FormatYmdHms(c.expected);
  }
}

TEST(CalcNextAccess, ModeZeroIsNoCall) {
  EXPECT_EQ(CalcNextAccess(0, 0, kEight, At(2026, 12, 10, 7)), 0.0);
  // Even a last call later than now gives 0, the value for no call.
  EXPECT_EQ(CalcNextAccess(At(2030, 1, 1), 0, kEight, At(2026, 12, 10, 7)), 0.0);
}

TEST(CalcNextAccess, OnlyTheTimeOfTheAccessTimeCounts) {
  // Only the 08:00 of this instant may matter; its day in 2001 must not reach the result.
  const double withDate = At(2001, 5, 5, 8);
  EXPECT_TRUE(
      SameSecond(CalcNextAccess(At(2026, 12, 9, 8, 0, 5), 1, withDate, At(2026, 12, 10, 7)), At(2026, 12, 10, 8)));
}

TEST(CalcNextAccess, SubSecondNoiseDoesNotMatter) {
  // A stored instant a hair below the scheduled second is the same second.
  const double now = At(2026, 12, 10, 8) - 0.2 / 86400.0;
  // Here now is 0.2 seconds before 08:00, and the answer must equal that of the table row where
  // now is exactly 08:00.
  EXPECT_TRUE(SameSecond(CalcNextAccess(At(2026, 12, 9, 9), 1, kEight, now), At(2026, 12, 10, 8)));
}

}  // namespace
}  // namespace vexor
