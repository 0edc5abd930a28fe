// The shared interval table of the measurement exports.
#include "units/exports/IntervalTable.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "common/AppSettings.h"
#include "common/LocaleFormat.h"

namespace vexor::exports {

namespace {

std::string Dotted(std::string pattern, char to) {
  std::replace(pattern.begin(), pattern.end(), '.', to);
  return pattern;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t HalfEven(double v) {
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(v);
  std::fesetround(mode);
  return static_cast<std::int64_t>(r);
}

std::vector<std::string> Header(const IntervalTable& t) {
  std::vector<std::string> h{"Data"};
  if (!t.MergeDateTime) h.push_back("Horário");
  for (const IntervalColumn& c : t.Columns) h.push_back(c.Title);
  return h;
}

// Calls fn(slot, line) for every slot that has a line.
template <typename Fn>
void ForEachLine(const IntervalTable& t, Fn&& fn) {
  if (!t.Line) return;
  IntervalLine line;
  for (std::int64_t s = 1; s <= t.Grid.N; ++s) {
    line.Values.assign(t.Columns.size(), IntervalValue{});
    line.Red = false;
    if (t.Line(s, line)) fn(s, line);
  }
}

}  // namespace

std::optional<std::int64_t> IntervalGrid::MinutesOf(double date) {
  if (!std::isfinite(date) || std::fabs(date) > 3e6) return std::nullopt;
  return std::llround(date * 1440.0);
}

IntervalGrid IntervalGrid::Of(double StartDate, double EndDate, std::int32_t Interval) {
  IntervalGrid g;
  g.Interval = Interval;
  const std::optional<std::int64_t> start = MinutesOf(StartDate);
  if (Interval < 1 || !start) return g;
  g.Origin = FloorDiv(*start, Interval) * Interval;
  const std::optional<std::int64_t> n = g.SlotOf(EndDate);
  if (n) g.N = std::max<std::int64_t>(*n, 0);
  return g;
}

std::optional<std::int64_t> IntervalGrid::SlotOf(double date) const {
  const std::optional<std::int64_t> m = MinutesOf(date);
  if (!m || Interval < 1) return std::nullopt;
  return FloorDiv(*m - Origin - 15, Interval) + 1;
}

IntervalGrid IntervalGrid::OfFiveMinuteRecords(double StartDate, double EndDate, std::int32_t Interval) {
  IntervalGrid g;
  g.Interval = Interval;
  if (Interval < 1 || !MinutesOf(StartDate) || !MinutesOf(EndDate)) return g;
  g.Origin = HalfEven(StartDate * 1440) / Interval * Interval;
  g.N = g.FiveMinuteSlot(EndDate);
  return g;
}

std::int64_t IntervalGrid::FiveMinuteSlot(double date) const {
  return HalfEven((date - static_cast<double>(Origin) / 1440) * 1440 - 5) / Interval + 1;
}

std::string IntervalTableText(const IntervalTable& t, const LocaleInfo& locale) {
  std::string out;
  // About 10 characters a field.
  const std::int64_t lines = std::clamp<std::int64_t>(t.Grid.N + 2, 1, kMaxIntervalLines);
  out.reserve(static_cast<std::size_t>(lines) * (t.Columns.size() + 2) * 10);
  const std::vector<std::string> header = Header(t);
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (i > 0) out += '\t';
    out += header[i];
  }
  out += "\r\n";
  const std::string date = Dotted(DateFormatLong, '/');
  // A year holds 35,040 lines: the day's text is made once a day and the
  // time, whole minutes, written directly.
  std::int64_t day = -1;
  std::string dayText;
  ForEachLine(t, [&](std::int64_t s, const IntervalLine& l) {
    out += "\r\n";
    const std::int64_t minutes = t.Grid.EndMinutes(s);
    if (minutes < 0) {
      const double time = static_cast<double>(minutes) / 1440.0;
      const std::string clock = t.TimeSeconds ? "hh:mm:ss" : "hh:mm";
      out += t.MergeDateTime ? FormatDatePattern(time, date + " " + clock, locale)
                             : FormatDatePattern(time, date, locale) + "\t" + FormatDatePattern(time, clock, locale);
    } else {
      if (minutes / 1440 != day) {
        day = minutes / 1440;
        dayText = FormatDatePattern(static_cast<double>(day), date, locale);
      }
      const auto hour = static_cast<int>(minutes % 1440 / 60), minute = static_cast<int>(minutes % 60);
      out += dayText;
      out += t.MergeDateTime ? ' ' : '\t';
      for (const int v : {hour, minute}) {
        out += static_cast<char>('0' + v / 10);
        out += static_cast<char>('0' + v % 10);
        out += ':';
      }
      if (t.TimeSeconds)
        out += "00";
      else
        out.pop_back();
    }
    for (std::size_t i = 0; i < l.Values.size(); ++i) {
      const IntervalValue& v = l.Values[i];
      out += '\t';
      if (!v.Label.empty())
        out += v.Label;
      else if (i < t.Columns.size() && t.Columns[i].Date)
        out += FormatDatePattern(v.Number, date + " hh:mm:ss", locale);
      else
        AppendGeneralNumber(out, v.Number, locale);
    }
  });
  return out;
}

ExportSheet IntervalTableSheet(const IntervalTable& t, double StartDate, double EndDate) {
  ExportSheet sheet;
  const std::string d = Dotted(DateFormatShort, '-') + " hh.mm";
  sheet.Title = FormatDatePattern(StartDate, d) + " - " + FormatDatePattern(EndDate, d);
  ExportCellStyle head;
  head.Bold = true;
  head.Alignment = ExportAlignment::Center;
  std::vector<ExportCell> first;
  for (const std::string& h : Header(t)) first.push_back(ExportCell::Text(h, head));
  sheet.Rows.push_back(std::move(first));
  sheet.Rows.emplace_back();
  std::vector<ExportCellStyle> styles;
  for (const IntervalColumn& c : t.Columns) {
    ExportCellStyle s;
    s.Pattern = c.Pattern;
    if (c.Centred) s.Alignment = ExportAlignment::Center;
    styles.push_back(std::move(s));
  }
  const std::string shortDate = Dotted(DateFormatShort, '/');
  ExportCellStyle merged, dayStyle, timeStyle;
  merged.Pattern = shortDate + " hh:mm";
  dayStyle.Pattern = shortDate;
  timeStyle.Pattern = "hh:mm";
  timeStyle.Alignment = ExportAlignment::Center;
  const auto red = [](ExportCellStyle style, bool on) {
    if (on) style.Color = 255;
    return style;
  };
  ForEachLine(t, [&](std::int64_t s, const IntervalLine& l) {
    std::vector<ExportCell> row;
    row.reserve(l.Values.size() + 2);
    const std::int64_t minutes = t.Grid.EndMinutes(s);
    const bool redStamp = l.Red && t.RedStamp;
    if (t.MergeDateTime) {
      row.push_back(ExportCell::Date(static_cast<double>(minutes) / 1440.0, red(merged, redStamp)));
    } else {
      // The day and the time of day apart, each exact.
      const std::int64_t day = FloorDiv(minutes, 1440);
      row.push_back(ExportCell::Date(static_cast<double>(day), red(dayStyle, redStamp)));
      row.push_back(ExportCell::Date(static_cast<double>(minutes - day * 1440) / 1440.0, red(timeStyle, redStamp)));
    }
    for (std::size_t i = 0; i < l.Values.size(); ++i) {
      const IntervalValue& v = l.Values[i];
      ExportCellStyle style = red(i < styles.size() ? styles[i] : ExportCellStyle{}, l.Red || v.Red);
      const bool date = i < t.Columns.size() && t.Columns[i].Date;
      row.push_back(!v.Label.empty() ? ExportCell::Text(std::string(v.Label), std::move(style))
                    : date           ? ExportCell::Date(v.Number, std::move(style))
                                     : ExportCell::Number(v.Number, std::move(style)));
    }
    sheet.Rows.push_back(std::move(row));
  });
  return sheet;
}

}  // namespace vexor::exports
