// Dates and instants as day serials: days since 1899-12-30 with the time of
// day as the fraction, local wall-clock time. Before the epoch the fraction
// counts forward from the day (-1.25 is 1899-12-29 06:00), as the stored
// databases and device records expect.
#pragma once

#include <cstdint>
#include <string>

namespace vexor {

struct DateParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Whole days since 1899-12-30 of a calendar date; month and day overflow
// normalise (month 13 is January of the next year, day 0 the last day of
// the month before).
std::int64_t DayNumber(int year, int month, int day);

// Serial of a date; overflow normalises as in DayNumber.
double DateSerial(int year, int month, int day);
// Fraction of a day; hours, minutes and seconds overflow into each other.
double TimeSerial(int hour, int minute, int second);
// Serial of a date and time; a time beyond 24 h carries into the days.
double DateTimeSerial(int year, int month, int day, int hour, int minute, int second);
double DateTimeSerial(const DateParts& p);

// Parts of a serial, the time rounded to the nearest second.
DateParts SplitDate(double serial);

// Whole day (the date without its time), rounding the time to the second first.
double DateOnly(double serial);
// Time of day in [0, 1).
double TimeOnly(double serial);

// Weekday of a serial, 1 Sunday to 7 Saturday.
int Weekday(double serial);

// Calendar arithmetic that keeps the time of day.
double AddDays(double serial, double days);
double AddSeconds(double serial, std::int64_t seconds);
// A month added to the 31st lands on the last day of a shorter month.
double AddMonths(double serial, int months);

// Seconds since the epoch, rounded to the whole second. NaN reads as the
// epoch and serials beyond 1e10 days either way as that limit.
std::int64_t SerialToSeconds(double serial);
double SecondsToSerial(std::int64_t seconds);

// Instants are compared to the whole second.
int CompareSeconds(double a, double b);
inline bool SameSecond(double a, double b) { return CompareSeconds(a, b) == 0; }

int DaysInMonth(int year, int month);
bool IsLeapYear(int year);

// "yyyy.mm.dd" and "yyyy.mm.dd hh:mm:ss".
std::string FormatYmd(double serial);
std::string FormatYmdHms(double serial);

// The computer's local time now.
double Now();

}  // namespace vexor
