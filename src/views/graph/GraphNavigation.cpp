/*
 * Works out what the navigation bar shows and where its buttons lead, as plain calculations on
 * date serials and graph codes that change no state. A range kind of 0 means a single day, 1 a
 * period of months and 2 a range of years, the last using the second element of the start and end
 * arrays. NavButtonTarget proposes a new day or range without limiting it; StoredDaysOf and
 * ClampRange supply the limits that such a range can then be fitted to.
 */
#include "views/graph/GraphNavigation.h"

#include <cctype>
#include <cmath>
#include <utility>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "common/LocaleFormat.h"
#include "views/graph/GraphMath.h"

namespace vexor::graph {
namespace {

// Families of consecutive codes within which the user cycles.
constexpr std::pair<std::int32_t, std::int32_t> kFamilies[] = {
    {1, 5},       {6, 9},       {10, 13},     {14, 16},     {17, 20},     {21, 24},     {25, 29},     {30, 34},
    {35, 39},     {40, 44},     {45, 49},     {50, 54},     {55, 59},     {60, 64},     {65, 69},     {70, 74},
    {75, 76},     {125, 129},   {130, 134},   {135, 139},   {140, 144},   {145, 149},   {150, 154},   {155, 159},
    {160, 164},   {165, 169},   {170, 174},   {200, 203},   {204, 207},   {208, 211},   {212, 215},   {216, 218},
    {219, 222},   {223, 226},   {227, 230},   {231, 234},   {235, 238},   {239, 241},   {242, 245},   {246, 249},
    {250, 253},   {254, 257},   {258, 261},   {262, 264},   {265, 268},   {269, 272},   {273, 276},   {277, 280},
    {281, 284},   {285, 287},   {288, 291},   {292, 295},   {296, 299},   {300, 303},   {304, 306},   {307, 310},
    {311, 314},   {315, 318},   {319, 322},   {323, 326},   {327, 329},   {330, 333},   {334, 337},   {338, 341},
    {342, 345},   {346, 348},   {349, 352},   {353, 356},   {357, 360},   {361, 364},   {365, 367},   {368, 371},
    {372, 375},   {1000, 1003}, {1004, 1007}, {1008, 1011}, {1012, 1015}, {1016, 1017}, {1018, 1019}, {2000, 2002},
    {2003, 2005}, {2006, 2008}, {2009, 2011}, {2012, 2014}, {2015, 2017}, {2018, 2020}, {2021, 2023}, {3000, 3003},
    {3004, 3007}, {3008, 3011}, {3012, 3015}, {3016, 3019}, {3020, 3023}, {3024, 3027}, {3028, 3031}};

double FirstOfYear(double d) { return DateSerial(SplitDate(d).year, 1, 1); }

// Day 0 is no day (a unit without data): it shows no date, as a missing
// value shows none, instead of 30 December 1899.
std::string DayText(double date, const std::string& pattern, const LocaleInfo& locale) {
  return date == 0 ? std::string() : FormatDatePattern(date, pattern, locale);
}

}  // namespace

double FirstOfMonth(double date) {
  const DateParts p = SplitDate(date);
  return DateSerial(p.year, p.month, 1);
}

// Relies on kFamilies being in ascending order: the first family whose last code is not below the
// given one either holds it or lies beyond a gap. Within 1 to 5 the code after 5 is 1; 77 lies in
// the gap before 125 and simply moves to 78 or 76.
std::optional<std::int32_t> CycleGraphCode(std::int32_t code, bool previous) {
  for (const auto& [first, last] : kFamilies) {
    if (last < code) continue;
    if (code < first) return previous ? code - 1 : code + 1;
    if (previous) return code == first ? last : code - 1;
    return code == last ? first : code + 1;
  }
  return std::nullopt;
}

LocaleDateFormats DateFormatsFor(DateOrder order) {
  switch (order) {
    case DateOrder::MonthDayYear: return {"mm.dd.yyyy", "mm.dd.yy", "mm.yyyy", "yyyy"};
    case DateOrder::YearMonthDay: return {"yyyy.mm.dd", "yy.mm.dd", "yyyy.mm", "yyyy"};
    case DateOrder::DayMonthYear: break;
  }
  return {"dd.mm.yyyy", "dd.mm.yy", "mm.yyyy", "yyyy"};
}

std::string LongDateText(double date, const LocaleInfo& locale) { return FormatLongDate(date, locale); }

std::string NavEditText(const NavDates& d, const LocaleInfo& locale) {
  const LocaleDateFormats f = DateFormatsFor(locale.dateOrder);
  if (d.RangeKind == 0) return DayText(d.GraphDate, f.Date, locale);
  // The yearly range has its own dates at index 1; the other ranges read index 0.
  const std::size_t k = d.RangeKind == 2 ? 1 : 0;
  return FormatDatePattern(d.GraphStartDate[k], f.Date + " hh:mm", locale) + "  -  " +
         FormatDatePattern(d.GraphEndDate[k], f.Date + " hh:mm", locale);
}

NavCaption NavCaptionFor(const NavDates& d, const LocaleInfo& locale) {
  const LocaleDateFormats f = DateFormatsFor(locale.dateOrder);
  switch (d.RangeKind) {
    case 0:
      return {d.GraphDate == 0 ? std::string() : LongDateText(d.GraphDate, locale),
              DayText(d.CurrentDay, f.ShortDate, locale), " Dia atual "};
    case 1: return {NavEditText(d, locale), DayText(d.CurrentDay, f.Month, locale), " Mês atual "};
    default: return {NavEditText(d, locale), DayText(d.CurrentDay, f.Year, locale), " Ano atual "};
  }
}

// Buttons 0 and 5 step a month, 1 and 4 a week, 2 and 3 a day, and 6 returns to the current day,
// month or year. Only the fields that suit the range kind are filled; the others stay 0.
NavTarget NavButtonTarget(const NavDates& d, std::int32_t button) {
  auto step = [&](double date) {
    switch (button) {
      case 0: return AddMonths(date, -1);
      case 1: return date - 7;
      case 2: return date - 1;
      case 3: return date + 1;
      case 4: return date + 7;
      case 5: return AddMonths(date, 1);
      default: return date;
    }
  };
  NavTarget t;
  if (d.RangeKind == 0) {
    t.Day = button == 6 ? d.CurrentDay : static_cast<std::int32_t>(WholeDay(step(d.GraphDate)));
    return t;
  }
  const std::size_t k = d.RangeKind == 2 ? 1 : 0;
  if (button == 6) {
    // The end is the first day after the range at midnight, so the current month runs from its
    // first to the first of the next.
    if (d.RangeKind == 1) {
      t.Start = FirstOfMonth(d.CurrentDay);
      t.End = AddMonths(t.Start, 1);
    } else {
      t.Start = FirstOfYear(d.CurrentDay);
      t.End = AddMonths(t.Start, 12);
    }
    return t;
  }
  // Both ends take the same step, so 1 January to 1 February becomes 1 February to 1 March with
  // button 5.
  t.Start = step(d.GraphStartDate[k]);
  t.End = step(d.GraphEndDate[k]);
  return t;
}

// Without stored data the range of days shrinks to the current day. A start of 100.25 gives day
// 100, while 100.0 gives 99.
StoredDays StoredDaysOf(double memMassStart, double memMassEnd, std::int32_t currentDay) {
  StoredDays s;
  if (memMassStart == 0)
    s.First = currentDay;
  else if (GetTimePart(memMassStart) != 0)
    s.First = static_cast<std::int32_t>(WholeDay(memMassStart));
  else
    // A record stamped at midnight belongs to the day before.
    s.First = static_cast<std::int32_t>(WholeDay(memMassStart)) - 1;
  s.Last = currentDay > memMassEnd ? currentDay : static_cast<std::int32_t>(WholeDay(memMassEnd));
  return s;
}

ClampedRange ClampRange(std::int32_t rangeKind, const StoredDays& days, double start, double end, double shownStart,
                        double shownEnd, bool keepLength) {
  double lo, hi;
  if (rangeKind == 1) {
    lo = FirstOfMonth(days.First);
    hi = AddMonths(FirstOfMonth(days.Last), 1);
  } else {
    lo = FirstOfYear(days.First);
    hi = AddMonths(FirstOfYear(days.Last), 12);
  }
  // The limits keep the times of day of the requested range. With hi at 1 February, an end at
  // 23:45 may reach 31 January 23:45, and an end at midnight 1 February itself.
  const double minStart = lo + GetTimePart(start);
  const double endTime = GetTimePart(end);
  const double maxEnd = hi + endTime - (endTime != 0 ? 1 : 0);
  ClampedRange r{start, end};
  if (start < minStart && end > maxEnd) {
    r = {minStart, maxEnd};
  } else if (start < minStart) {
    // Keeping the length moves the range on show, not the requested one, by whole days up to the
    // limit: shown from 1005 with a limit of 1002, both ends go back 3 days. Without it only the
    // offending end is cut.
    if (keepLength) {
      const double s = std::round(shownStart - minStart);
      r = {shownStart - s, shownEnd - s};
    } else {
      r.Start = minStart;
    }
  } else if (end > maxEnd) {
    if (keepLength) {
      const double s = std::round(maxEnd - shownEnd);
      r = {shownStart + s, shownEnd + s};
    } else {
      r.End = maxEnd;
    }
  }
  return r;
}

}  // namespace vexor::graph
