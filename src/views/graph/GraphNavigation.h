// The rules of the navigation bar that need no window: the graph families,
// the date formats of the locale's order, the step of each button and the
// clamping of a day or a range to the stored days.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/LocaleInfo.h"

namespace vexor::graph {

// The code after (or before) a code within its family, wrapping; a code in
// a gap moves by one; nothing for a code above every family.
std::optional<std::int32_t> CycleGraphCode(std::int32_t code, bool previous);

struct LocaleDateFormats {
  std::string Date;       // "dd.mm.yyyy"
  std::string ShortDate;  // "dd.mm.yy"
  std::string Month;      // "mm.yyyy"
  std::string Year;       // "yyyy"
};
LocaleDateFormats DateFormatsFor(DateOrder order);

// "Segunda-feira, 14 de dezembro de 2026": the long date of the locale's
// names, its first letter in upper case.
std::string LongDateText(double date, const LocaleInfo& locale = CurrentLocale());

// The first day of the month of `date`.
double FirstOfMonth(double date);

// The texts of the bar for a range kind.
struct NavCaption {
  std::string Text;
  std::string ButtonCaption;
  std::string ButtonToolTip;
};
struct NavDates {
  std::int32_t RangeKind = 0;
  std::int32_t GraphDate = 0;
  std::array<double, 2> GraphStartDate{};
  std::array<double, 2> GraphEndDate{};
  std::int32_t CurrentDay = 0;
};
// A day of 0 (no data) shows as an empty text.
NavCaption NavCaptionFor(const NavDates& d, const LocaleInfo& locale = CurrentLocale());
// The editable text of the box: a day, or a range with times.
std::string NavEditText(const NavDates& d, const LocaleInfo& locale = CurrentLocale());

// The day or range a button (0 to 6) asks for.
struct NavTarget {
  std::int32_t Day = 0;
  double Start = 0;
  double End = 0;
};
NavTarget NavButtonTarget(const NavDates& d, std::int32_t button);

// The stored days a date may be clamped to.
struct StoredDays {
  std::int32_t First = 0;
  std::int32_t Last = 0;
};
StoredDays StoredDaysOf(double memMassStart, double memMassEnd, std::int32_t currentDay);

// A range brought within the stored months (or years): nothing when it does
// not change the range on show.
struct ClampedRange {
  double Start = 0;
  double End = 0;
};
ClampedRange ClampRange(std::int32_t rangeKind, const StoredDays& days, double start, double end, double shownStart,
                        double shownEnd, bool keepLength);

}  // namespace vexor::graph
