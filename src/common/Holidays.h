// National holidays of 2000 to 2099 and the split of a metering period into
// working days, Saturdays, Sundays and weekday holidays.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vexor {

// Day numbers (days since 1899-12-30) of every national holiday from
// 1 January 2000 to 25 December 2099, strictly ascending: 1098 days.
const std::vector<std::int32_t>& HolidayTable();

// The holidays from firstDay to lastDay inclusive, ascending; empty when
// none falls in the range or firstDay > lastDay.
std::vector<std::int32_t> GetHolidays(std::int32_t firstDay, std::int32_t lastDay);

enum DayType : std::size_t {
  kWorkingDays = 0,
  kSaturdays = 1,  // a holiday on a Saturday counts here
  kSundays = 2,    // a holiday on a Sunday counts here
  kHolidays = 3,   // holidays on Monday to Friday
};
using DayTypeCounts = std::array<std::int32_t, 4>;

// Counts the day types of the period whose first and last 15-minute
// intervals carry these stamps (each stamp is the end of its interval, so an
// interval ending at midnight belongs to the day before).
DayTypeCounts CountPeriodDays(double startStamp, double endStamp);

}  // namespace vexor
