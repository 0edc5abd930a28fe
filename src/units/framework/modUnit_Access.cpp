// Scheduled access: when a unit reached by modem is called next.
#include "common/DaySerial.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

struct Around {
  double previous;
  double next;
};

// Scheduled day of a monthly mode in the month of (year, month), at time.
double MonthlyInstant(int year, int month, std::int32_t mode, double accessTime) {
  // Normalise the month first so that rolling over the year works.
  const DateParts first = SplitDate(DateSerial(year, month, 1));
  const std::int64_t wanted = static_cast<std::int64_t>(mode) - 8;
  const int days = DaysInMonth(first.year, first.month);
  const int day = wanted < days ? static_cast<int>(wanted) : days;
  return DateSerial(first.year, first.month, day) + TimeOnly(accessTime);
}

// The two scheduled instants around t, previous <= t < next (for the modes
// the schedule defines; other modes below 9 follow the weekly formula).
Around ScheduleAround(double t, std::int32_t mode, double accessTime) {
  const double today = DateOnly(t);
  const double time = TimeOnly(accessTime);
  if (mode == 1) {
    const double candidate = today + time;
    if (CompareSeconds(candidate, t) > 0) return {AddDays(candidate, -1), candidate};
    return {candidate, AddDays(candidate, 1)};
  }
  if (mode < 9) {
    const double candidate = today - Weekday(today) + (mode - 1) + time;
    if (CompareSeconds(candidate, t) > 0) return {AddDays(candidate, -7), candidate};
    return {candidate, AddDays(candidate, 7)};
  }
  const DateParts p = SplitDate(today);
  const double candidate = MonthlyInstant(p.year, p.month, mode, accessTime);
  if (CompareSeconds(candidate, t) > 0) {
    return {MonthlyInstant(p.year, p.month - 1, mode, accessTime), candidate};
  }
  return {candidate, MonthlyInstant(p.year, p.month + 1, mode, accessTime)};
}

}  // namespace

double CalcNextAccess(double lastAccessDate, std::int32_t accessMode, double accessTime, double now) {
  if (accessMode == 0) return 0;
  const Around around = ScheduleAround(now, accessMode, accessTime);
  if (CompareSeconds(lastAccessDate, around.previous) < 0) return around.previous;
  if (CompareSeconds(lastAccessDate, around.next) < 0) return around.next;
  // The clock went back behind the last call: keep the schedule running from
  // the last call instead of stopping it.
  return ScheduleAround(lastAccessDate, accessMode, accessTime).next;
}

}  // namespace vexor
