// The table that every unit's measurement export writes: one line per
// integration interval of a period, as a tab-separated text or a workbook.
//
// A source builds an IntervalGrid for the period, fills its own slot values,
// and describes the table (its value columns and how each slot becomes a
// line). IntervalTableText and IntervalTableSheet then write the same lines:
// the header, an empty line, one line per written slot, stamped with the end
// of its interval.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/LocaleInfo.h"
#include "platform/ExportSheet.h"

namespace vexor::exports {

// The most lines a table holds: a worksheet's rows less the header and the
// empty line under it.
inline constexpr std::int64_t kMaxIntervalLines = 1048574;

// The integration intervals of a period, in whole minutes from day 0. Slot
// s (1 to N) is the interval ending at Origin + s × Interval; slot 0 is the
// time before the first one.
struct IntervalGrid {
  std::int32_t Interval = 15;
  std::int64_t Origin = 0;
  std::int64_t N = -1;

  // A date as whole minutes from day 0 (nearest); nullopt for a value that
  // is no date of the calendar.
  static std::optional<std::int64_t> MinutesOf(double date);
  // The grid of a period: the origin is StartDate rounded down to a whole
  // interval within its day, N the slot of EndDate (0 when EndDate is not
  // past the first interval's end). An Interval below 1 gives no slots.
  static IntervalGrid Of(double StartDate, double EndDate, std::int32_t Interval);
  // The slot holding a reading stamped at `date`: a stamp ends its
  // 15-minute interval, so a stamp at a slot's end is in that slot. Before
  // the first slot: 0 or below; nullopt for no date.
  [[nodiscard]] std::optional<std::int64_t> SlotOf(double date) const;
  [[nodiscard]] std::int64_t EndMinutes(std::int64_t slot) const { return Origin + slot * Interval; }

  // The grid of a meter's 5-minute records: the origin is StartDate on its
  // nearest minute (halves to even) moved back onto the interval; a record
  // stamped T lies in slot (nearest minutes from the origin − 5) div
  // Interval + 1, truncated, so the one at the origin's first 5 minutes is
  // in slot 1; N the slot of EndDate.
  static IntervalGrid OfFiveMinuteRecords(double StartDate, double EndDate, std::int32_t Interval);
  [[nodiscard]] std::int64_t FiveMinuteSlot(double date) const;
};

// A value column: its title, its workbook number pattern, centred or not.
// A date column holds day serials: the text writes them in the long date
// pattern with "/" and " hh:mm:ss", the workbook as dates in its pattern.
struct IntervalColumn {
  std::string Title;
  std::string Pattern;
  bool Centred = true;
  bool Date = false;
};

// A line's value: a number, or a label where Label is not empty.
struct IntervalValue {
  double Number = 0;
  std::string_view Label;
  bool Red = false;  // this value red in the workbook
};

// What a slot's line holds; the source fills it, reused from line to line.
struct IntervalLine {
  std::vector<IntervalValue> Values;  // one per column
  bool Red = false;                   // its values red in the workbook
};

struct IntervalTable {
  IntervalGrid Grid;
  // Date and time in one column.
  bool MergeDateTime = false;
  // The stamp's time with its seconds in the text ("hh:mm:ss", else "hh:mm").
  bool TimeSeconds = true;
  // A red line is red from its stamp on, not only in its values.
  bool RedStamp = false;
  std::vector<IntervalColumn> Columns;
  // Fills the line of slot 1 to N; false when the slot has no line.
  std::function<bool(std::int64_t slot, IntervalLine& line)> Line;
};

// Fields by tabs; the header ends in CR LF and each line begins with one,
// so the second line is empty and nothing follows the last value. The date
// in the locale's long date pattern with "/", the time "hh:mm:ss"; numbers
// in the locale's general form. UTF-8: the writer converts it.
std::string IntervalTableText(const IntervalTable& table, const LocaleInfo& locale = CurrentLocale());
// The same text made piece by piece and handed to `put` (false: stop), in
// Windows-1252 when `win1252` (what Utf8ToWin1252 makes of the whole), else
// UTF-8. False when `put` failed.
bool WriteIntervalTableText(const IntervalTable& table, bool win1252, const std::function<bool(std::string_view)>& put,
                            const LocaleInfo& locale = CurrentLocale());

// The same lines as a workbook sheet named after the period (short dates,
// "-" for ".", " hh.mm"): row 1 bold and centred, row 2 empty, stamps as day
// serials (merged: short date and " hh:mm"; apart: the short date and a
// centred "hh:mm"), numbers as numbers in their column's pattern.
ExportSheet IntervalTableSheet(const IntervalTable& table, double StartDate, double EndDate);

}  // namespace vexor::exports
