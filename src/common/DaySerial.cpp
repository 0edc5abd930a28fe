/*
 * Converts between calendar fields and serials, doubles that count days from 1899-12-30 with the
 * time of day as the fraction. Building goes from the fields through DayNumber to a whole day, to
 * which Compose joins the time. Reading, comparing and shifting first go through SerialToSeconds,
 * which rounds to whole seconds, so these functions agree on which second a serial means. Before
 * day 0 the fraction still counts forward from its day, so plain addition on serials is not
 * reliable there; AddSeconds and AddDays do it in seconds.
 */
#include "common/DaySerial.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vexor {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds towards minus infinity where "/" rounds towards zero: FloorDiv(-1, 86400) is -1, which
// leaves a rest of 86399. With a positive divisor the rest is thus never negative, as times before
// day 0 need.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080, and the
  // result is 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = FloorDiv(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. mp is the month counted from March, so for z = 0 it is 10, which
// gives January, and the year gets back the one taken for January and February: 1970.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Constant-initialised, so dates built during other files' static
// initialisation are right.
constexpr std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

// A serial from whole days and a non-negative time of day.
double Compose(std::int64_t days, double time) {
  // On a negative day the time moves the value away from zero: noon of day -1 is -1.5, not -0.5.
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  // The month must be at least 1, or the index turns negative; AddMonths passes 1 to 12.
  return kDays[(month - 1) % 12];
}

// Months outside 1 to 12 carry into the year: month 14 of 2021 is February 2022, month 0 is
// December 2020. The day is a plain offset from the first, so day 0 is the last day of the month
// before.
std::int64_t DayNumber(int year, int month, int day) {
  std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
  const std::int64_t y = year + FloorDiv(m0, 12);
  m0 -= FloorDiv(m0, 12) * 12;
  return DaysFromCivil(y, static_cast<unsigned>(m0 + 1), 1) - kEpochOffset + (day - 1);
}

double DateSerial(int year, int month, int day) { return static_cast<double>(DayNumber(year, month, day)); }

double TimeSerial(int hour, int minute, int second) {
  const std::int64_t s = static_cast<std::int64_t>(hour) * 3600 + static_cast<std::int64_t>(minute) * 60 + second;
  return static_cast<double>(s) / kSecondsPerDay;
}

double DateTimeSerial(int year, int month, int day, int hour, int minute, int second) {
  // Times outside the day carry into the date: 24:00 gives the next day at 0:00, and minute -1 of
  // hour 0 gives 23:59 of the day before.
  const std::int64_t s = static_cast<std::int64_t>(hour) * 3600 + static_cast<std::int64_t>(minute) * 60 + second;
  const std::int64_t days = DayNumber(year, month, day) + FloorDiv(s, kSecondsPerDay);
  const std::int64_t rest = s - FloorDiv(s, kSecondsPerDay) * kSecondsPerDay;
  return Compose(days, static_cast<double>(rest) / kSecondsPerDay);
}

double DateTimeSerial(const DateParts& p) { return DateTimeSerial(p.year, p.month, p.day, p.hour, p.minute, p.second); }

// Serials come from stored records and devices: beyond some 27 million years
// either way (or NaN) they would overflow the conversions below.
constexpr double kSerialLimit = 1e10;

std::int64_t SerialToSeconds(double serial) {
  // NaN has to go first, because std::clamp would let it through to the integer conversion.
  if (std::isnan(serial)) serial = 0;
  serial = std::clamp(serial, -kSerialLimit, kSerialLimit);
  const double whole = std::trunc(serial);
  const double frac = std::fabs(serial - whole);
  const auto days = static_cast<std::int64_t>(whole);
  // Rounding absorbs the binary error of the fraction. It may give a full 86400, which the sum
  // below turns into the next day's midnight.
  const auto secs = static_cast<std::int64_t>(std::nearbyint(frac * kSecondsPerDay));
  // A negative serial counts its time forward from its (earlier) day.
  return days * kSecondsPerDay + secs;
}

double SecondsToSerial(std::int64_t seconds) {
  const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
  // Undoes SerialToSeconds: -43200 gives day -1 and a rest of 43200, hence -1.5.
  const std::int64_t rest = seconds - days * kSecondsPerDay;
  return Compose(days, static_cast<double>(rest) / kSecondsPerDay);
}

DateParts SplitDate(double serial) {
  const std::int64_t total = SerialToSeconds(serial);
  const std::int64_t days = FloorDiv(total, kSecondsPerDay);
  const std::int64_t rest = total - days * kSecondsPerDay;
  DateParts p;
  CivilFromDays(days + kEpochOffset, p.year, p.month, p.day);
  p.hour = static_cast<int>(rest / 3600);
  p.minute = static_cast<int>((rest / 60) % 60);
  p.second = static_cast<int>(rest % 60);
  return p;
}

double DateOnly(double serial) { return static_cast<double>(FloorDiv(SerialToSeconds(serial), kSecondsPerDay)); }

double TimeOnly(double serial) {
  const std::int64_t total = SerialToSeconds(serial);
  return static_cast<double>(total - FloorDiv(total, kSecondsPerDay) * kSecondsPerDay) / kSecondsPerDay;
}

int Weekday(double serial) {
  // The result runs from 1 for Sunday to 7 for Saturday; day 0 gives 7. The second "+ 7" keeps the
  // remainder positive for negative days.
  const std::int64_t day = FloorDiv(SerialToSeconds(serial), kSecondsPerDay);
  // 1899-12-30 was a Saturday.
  return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

double AddSeconds(double serial, std::int64_t seconds) { return SecondsToSerial(SerialToSeconds(serial) + seconds); }

double AddDays(double serial, double days) {
  // days may hold a fraction, rounded to the second. Half a day added to -1.25 (day -1, 6:00)
  // gives -1.75 (18:00), where plain addition would land on day 0.
  return AddSeconds(serial, static_cast<std::int64_t>(std::nearbyint(days * kSecondsPerDay)));
}

double AddMonths(double serial, int months) {
  DateParts p = SplitDate(serial);
  std::int64_t m0 = static_cast<std::int64_t>(p.month) - 1 + months;
  const int year = p.year + static_cast<int>(FloorDiv(m0, 12));
  const int month = static_cast<int>(m0 - FloorDiv(m0, 12) * 12) + 1;
  // A day the target month lacks becomes its last day: 31 January plus one month is 28 or 29
  // February, not a date in March.
  const int day = p.day > DaysInMonth(year, month) ? DaysInMonth(year, month) : p.day;
  return DateTimeSerial(year, month, day, p.hour, p.minute, p.second);
}

int CompareSeconds(double a, double b) {
  // Serials that round to the same second compare equal, whatever their last binary digits.
  const std::int64_t sa = SerialToSeconds(a);
  const std::int64_t sb = SerialToSeconds(b);
  return sa < sb ? -1 : (sa > sb ? 1 : 0);
}

std::string FormatYmd(double serial) {
  const DateParts p = SplitDate(serial);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", p.year, p.month, p.day);
  return buf;
}

std::string FormatYmdHms(double serial) {
  const DateParts p = SplitDate(serial);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  return buf;
}

double Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  // The result is local time in whole seconds, so it can step back when the clocks change.
  // localtime_r fills the caller's own tm, which keeps concurrent calls apart.
  localtime_r(&t, &tm);
  return DateTimeSerial(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace vexor
