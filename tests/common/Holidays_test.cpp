#include "common/Holidays.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/DaySerial.h"

namespace vexor {
namespace {

using Days = std::vector<std::int32_t>;

std::int32_t Day(int y, int m, int d) { return static_cast<std::int32_t>(DayNumber(y, m, d)); }

Days YearOf(int year) { return GetHolidays(Day(year, 1, 1), Day(year, 12, 31)); }

TEST(HolidayTable, ShapeAndCheckRows) {
  const Days& t = HolidayTable();
  ASSERT_EQ(t.size(), 1098u);
  EXPECT_EQ(t.front(), 36526);
  EXPECT_EQ(t.back(), 73044);
  EXPECT_TRUE(std::adjacent_find(t.begin(), t.end(), std::greater_equal<>()) == t.end());

  EXPECT_EQ(YearOf(2000), (Days{36526, 36592, 36637, 36647, 36699, 36776, 36811, 36832, 36845, 36885}));
  EXPECT_EQ(YearOf(2021), (Days{44197, 44243, 44288, 44307, 44317, 44350, 44446, 44481, 44502, 44515, 44555}));
  // Good Friday on 21 April: ten days that year.
  EXPECT_EQ(YearOf(2079).size(), 10u);
  EXPECT_EQ(YearOf(2024), (Days{Day(2024, 1, 1), Day(2024, 2, 13), Day(2024, 3, 29), Day(2024, 4, 21), Day(2024, 5, 1),
                                Day(2024, 5, 30), Day(2024, 9, 7), Day(2024, 10, 12), Day(2024, 11, 2),
                                Day(2024, 11, 15), Day(2024, 12, 25)}));
}

TEST(GetHolidays, Ranges) {
  EXPECT_EQ(GetHolidays(36526, 36526), Days{36526});
  EXPECT_TRUE(GetHolidays(36527, 36591).empty());
  EXPECT_TRUE(GetHolidays(30000, 36525).empty());
  EXPECT_TRUE(GetHolidays(73045, 80000).empty());
  EXPECT_TRUE(GetHolidays(44555, 44197).empty());
  EXPECT_EQ(GetHolidays(44555, 44555), Days{44555});
  // A range that held holidays does not leak into the next call.
  EXPECT_EQ(GetHolidays(44197, 44555).size(), 11u);
  EXPECT_TRUE(GetHolidays(Day(2021, 8, 1), Day(2021, 8, 31)).empty());
  EXPECT_EQ(GetHolidays(44197, 44307), GetHolidays(44197, 44307));
}

double Stamp(int y, int m, int d, int h, int min) { return DateTimeSerial(y, m, d, h, min, 0); }

TEST(CountPeriodDays, MonthsAndBoundaries) {
  struct Case {
    double start, end;
    DayTypeCounts counts;
  };
  const Case cases[] = {
      {Stamp(2020, 12, 1, 0, 15), Stamp(2021, 1, 1, 0, 0), {22, 4, 4, 1}},
      {Stamp(2020, 2, 1, 0, 15), Stamp(2020, 3, 1, 0, 0), {19, 5, 4, 1}},
      {Stamp(2021, 8, 1, 0, 15), Stamp(2021, 9, 1, 0, 0), {22, 4, 5, 0}},
      {Stamp(2024, 5, 1, 0, 15), Stamp(2024, 6, 1, 0, 0), {21, 4, 4, 2}},
      // Holidays on Saturdays count as Saturdays.
      {Stamp(2002, 9, 1, 0, 15), Stamp(2002, 12, 1, 0, 0), {64, 13, 13, 1}},
      // 00:00 of the start begins on the day before (Saturday 31 July); an
      // end at 00:15 includes its day (Monday 2 August).
      {Stamp(2021, 8, 1, 0, 0), Stamp(2021, 8, 2, 0, 15), {1, 1, 1, 0}},
      // Stamps a little off their quarter hour are rounded to it first.
      {Stamp(2021, 8, 1, 0, 15) + 3e-5, Stamp(2021, 9, 1, 0, 0) - 3e-5, {22, 4, 5, 0}},
      // Last day before the first: no days of any kind, Total as working days.
      {Stamp(2021, 8, 2, 0, 15), Stamp(2021, 8, 1, 0, 15), {0, 0, 0, 0}},
      {Stamp(2021, 8, 5, 0, 15), Stamp(2021, 8, 1, 0, 15), {-3, 0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountPeriodDays(c.start, c.end), c.counts) << FormatYmdHms(c.start) << " .. " << FormatYmdHms(c.end);
}

}  // namespace
}  // namespace vexor
