// National holidays of 2000 to 2099 and day-type counts of a period.
#include "common/Holidays.h"

#include <algorithm>
#include <cmath>

#include "common/DaySerial.h"

namespace vexor {
namespace {

// Gregorian Easter Sunday (anonymous Gregorian computus).
std::int32_t EasterDay(int year) {
  // Traced for 2000: a = 5, h = 29, l = 3 and m = 0, so 29 + 3 + 114 = 146 gives month 146 / 31 =
  // 4 and day 146 % 31 + 1 = 23, which is 23 April.
  const int a = year % 19;
  const int b = year / 100;
  const int c = year % 100;
  const int d = b / 4;
  const int e = b % 4;
  const int f = (b + 8) / 25;
  const int g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4;
  const int k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31;
  const int day = (h + l - 7 * m + 114) % 31 + 1;
  return static_cast<std::int32_t>(DayNumber(year, month, day));
}

std::vector<std::int32_t> BuildTable() {
  static constexpr int kFixed[][2] = {{1, 1}, {4, 21}, {5, 1}, {9, 7}, {10, 12}, {11, 2}, {11, 15}, {12, 25}};
  std::vector<std::int32_t> table;
  table.reserve(1100);
  for (int year = 2000; year <= 2099; ++year) {
    const std::int32_t easter = EasterDay(year);
    std::vector<std::int32_t> days{easter - 47, easter - 2, easter + 60};  // Carnival, Good Friday, Corpus Christi
    for (const auto& md : kFixed) days.push_back(static_cast<std::int32_t>(DayNumber(year, md[0], md[1])));
    // GetHolidays runs binary searches on the joined table, so it must ascend. The years come in
    // order, but within a year the movable days must be sorted in and a coincidence dropped: in
    // 2000 Good Friday falls on 21 April, which is also a fixed day.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    table.insert(table.end(), days.begin(), days.end());
  }
  return table;
}

int WeekdayOf(std::int64_t day) { return Weekday(static_cast<double>(day)); }

// Days of a weekday in Total days from firstDay.
std::int32_t CountWeekday(std::int64_t firstDay, std::int64_t total, int weekday) {
  // d is the offset of the first such weekday. From a Friday (6), Sunday (1) gives (-5 % 7 + 7) %
  // 7 = 2; with a total of 10, n is 8 and the count 7 / 7 + 1 = 2, at offsets 2 and 9.
  const std::int64_t d = ((weekday - WeekdayOf(firstDay)) % 7 + 7) % 7;
  const std::int64_t n = total - d;
  return n > 0 ? static_cast<std::int32_t>((n - 1) / 7 + 1) : 0;
}

// Whole days of a count of seconds, rounded down (exact: the counts stay far below 2^53).
std::int64_t DaysOf(std::int64_t seconds) {
  return static_cast<std::int64_t>(std::floor(static_cast<double>(seconds) / 86400.0));
}

}  // namespace

const std::vector<std::int32_t>& HolidayTable() {
  static const std::vector<std::int32_t> table = BuildTable();
  return table;
}

std::vector<std::int32_t> GetHolidays(std::int32_t firstDay, std::int32_t lastDay) {
  const auto& table = HolidayTable();
  if (firstDay > lastDay) return {};
  const auto from = std::lower_bound(table.begin(), table.end(), firstDay);
  const auto to = std::upper_bound(from, table.end(), lastDay);
  return {from, to};
}

DayTypeCounts CountPeriodDays(double startStamp, double endStamp) {
  // In whole quarter hours and seconds, so that midnight is found exactly.
  const auto startQ = static_cast<std::int64_t>(std::nearbyint(startStamp * 96));
  const auto endQ = static_cast<std::int64_t>(std::nearbyint(endStamp * 96));
  // The middle of the first interval: a stamp of 00:00 lands 450 s before midnight, on the day
  // before, and 00:15 lands at 00:07:30 of its own day.
  const std::int64_t fromSec = startQ * 900 - 450;
  const std::int64_t toSec = endQ * 900 + 449;
  const std::int64_t firstDay = DaysOf(fromSec);
  std::int64_t lastDay = DaysOf(toSec);
  // toSec is a whole number of quarter hours plus 449 s, so a rest of 449 occurs only for an end
  // stamp at midnight, which belongs to the day before.
  if (toSec - lastDay * 86400 <= 449) --lastDay;

  const std::int64_t total = lastDay - firstDay + 1;
  const std::int32_t saturdays = CountWeekday(firstDay, total, 7);
  const std::int32_t sundays = CountWeekday(firstDay, total, 1);
  std::int32_t holidays = 0;
  if (firstDay >= INT32_MIN && lastDay <= INT32_MAX) {
    for (std::int32_t day : GetHolidays(static_cast<std::int32_t>(firstDay), static_cast<std::int32_t>(lastDay))) {
      const int wd = WeekdayOf(day);
      // Weekend holidays are already in the Saturday and Sunday counts; counting them here would
      // take them off the working days twice.
      if (wd >= 2 && wd <= 6) ++holidays;
    }
  }
  const auto working = static_cast<std::int32_t>(total - saturdays - sundays - holidays);
  return {working, saturdays, sundays, holidays};
}

}  // namespace vexor
