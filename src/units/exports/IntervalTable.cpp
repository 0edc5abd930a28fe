// The shared interval table of the measurement exports.
#include "units/exports/IntervalTable.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/AppSettings.h"
#include "common/CodePage.h"
#include "common/LocaleFormat.h"

namespace vexor::exports {

namespace {

std::string Dotted(std::string pattern, char to) {
  std::replace(pattern.begin(), pattern.end(), '.', to);
  return pattern;
}

// Rounds down where C++ division cuts toward zero. SlotOf needs this: 10 minutes past Origin with
// Interval 15 is FloorDiv(-5, 15) + 1 = 0, while -5 / 15 + 1 would put the reading in slot 1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// nearbyint follows the current rounding mode, so that is set and then put back. 2.5 gives 2 and
// 3.5 gives 4, unlike llround in MinutesOf, which gives 3 and 4. The result must fit in 64 bits.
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
    // The same line serves all slots, so its values and colour are reset; otherwise a label from
    // the slot before would show where the source leaves a value untouched.
    line.Values.assign(t.Columns.size(), IntervalValue{});
    line.Red = false;
    if (t.Line(s, line)) fn(s, line);
  }
}

}  // namespace

std::optional<std::int64_t> IntervalGrid::MinutesOf(double date) {
  // The bound also keeps the product small: 3e6 × 1440 is 4.32e9, well inside what llround can
  // return.
  if (!std::isfinite(date) || std::fabs(date) > 3e6) return std::nullopt;
  return std::llround(date * 1440.0);
}

IntervalGrid IntervalGrid::Of(double StartDate, double EndDate, std::int32_t Interval) {
  IntervalGrid g;
  g.Interval = Interval;
  const std::optional<std::int64_t> start = MinutesOf(StartDate);
  if (Interval < 1 || !start) return g;
  // Minute 1447 with Interval 15 gives 96 × 15 = 1440, so the grid starts at or before StartDate.
  g.Origin = FloorDiv(*start, Interval) * Interval;
  const std::optional<std::int64_t> n = g.SlotOf(EndDate);
  // An unusable end leaves N at -1; an end before the first slot gives 0, an empty but valid grid.
  if (n) g.N = std::max<std::int64_t>(*n, 0);
  return g;
}

std::optional<std::int64_t> IntervalGrid::SlotOf(double date) const {
  const std::optional<std::int64_t> m = MinutesOf(date);
  if (!m || Interval < 1) return std::nullopt;
  // Taking 15 off turns the stamp into the start of its reading. With Origin 0 and Interval 60,
  // minute 60 gives 45 / 60 + 1 = slot 1 and minute 75 gives 60 / 60 + 1 = slot 2.
  return FloorDiv(*m - Origin - 15, Interval) + 1;
}

IntervalGrid IntervalGrid::OfFiveMinuteRecords(double StartDate, double EndDate, std::int32_t Interval) {
  IntervalGrid g;
  g.Interval = Interval;
  // FiveMinuteSlot divides and converts with no test of its own, so bad dates and an Interval
  // below 1 stop here with N = -1.
  if (Interval < 1 || !MinutesOf(StartDate) || !MinutesOf(EndDate)) return g;
  g.Origin = HalfEven(StartDate * 1440) / Interval * Interval;
  g.N = g.FiveMinuteSlot(EndDate);
  return g;
}

std::int64_t IntervalGrid::FiveMinuteSlot(double date) const {
  // Division cuts toward zero here: with Interval 15, minutes 0 to 19 past Origin give slot 1 and
  // minute 20 gives slot 2. Going back, a stamp 10 minutes before Origin is the first to fall to
  // slot 0.
  return HalfEven((date - static_cast<double>(Origin) / 1440) * 1440 - 5) / Interval + 1;
}

namespace {

// The text's bytes gathered in one buffer reused piece after piece: a year's
// text is megabytes, and a fresh block of that size costs more in first
// touches than the writing. Short fields are written in place.
class PieceWriter {
 public:
  static constexpr std::size_t kSize = std::size_t{1} << 16;
  PieceWriter(const std::function<bool(std::string_view)>& put, bool win1252)
      : put_(put), win1252_(win1252), buf_(new char[kSize]) {}
  bool Ok() const { return ok_; }
  // Room for `n` bytes at Cursor(), n at most kSize.
  char* Room(std::size_t n) {
    // Flush empties the buffer even after a failed put, so the space returned stays inside it. The
    // pointer holds until the next Room or Flush.
    if (used_ + n > kSize) Flush();
    return buf_.get() + used_;
  }
  void Advance(char* end) { used_ = static_cast<std::size_t>(end - buf_.get()); }
  // Room comes first, since it may flush and set used_ back to 0; the comma keeps that order.
  void Byte(char c) { *Room(1) = c, ++used_; }
  void Ascii(std::string_view text) {
    if (text.size() > kSize) {
      Flush();
      ok_ = ok_ && put_(text);
      return;
    }
    char* at = Room(text.size());
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
  }
  // Digits, separators and most texts are ASCII, the same in both code
  // pages: only a field holding other bytes is converted, as a whole.
  void Text(std::string_view utf8) {
    const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (!win1252_ || std::none_of(utf8.begin(), utf8.end(), high))
      Ascii(utf8);
    else
      Ascii(Utf8ToWin1252(utf8));
  }
  bool Flush() {
    // After one failure put_ is not called again, though writing goes on into the buffer.
    if (used_ > 0) ok_ = ok_ && put_(std::string_view(buf_.get(), used_));
    used_ = 0;
    return ok_;
  }

 private:
  const std::function<bool(std::string_view)>& put_;
  bool win1252_;
  std::unique_ptr<char[]> buf_;
  std::size_t used_ = 0;
  bool ok_ = true;
};

}  // namespace

bool WriteIntervalTableText(const IntervalTable& t, bool win1252, const std::function<bool(std::string_view)>& put,
                            const LocaleInfo& locale) {
  PieceWriter out(put, win1252);
  const std::vector<std::string> header = Header(t);
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (i > 0) out.Byte('\t');
    out.Text(header[i]);
  }
  out.Ascii("\r\n");
  // The line's stamp: the end of its interval, date and time in one field or two.
  const std::string date = Dotted(DateFormatLong, '/');
  const DateTextPattern linePattern(date + (t.MergeDateTime ? " " : "\t") + (t.TimeSeconds ? "hh:mm:ss" : "hh:mm"),
                                    locale),
      stampPattern(date + " hh:mm:ss", locale);
  // The decimal separator, when one ASCII byte, is put in as the digits are
  // written; otherwise the number's text is converted as a field.
  const std::string_view separator = FirstUtf8Char(locale.decimalSeparator);
  const bool plainNumbers = separator.size() == 1 && static_cast<unsigned char>(separator[0]) < 0x80;
  const char point = plainNumbers ? separator[0] : '.';
  std::string field;
  // Stamps in ASCII are the same in both code pages: written in place.
  const auto writeStamp = [&](const DateTextPattern& pattern, double when) {
    constexpr std::size_t kStampRoom = 128;
    if (!win1252 || pattern.Ascii()) {
      char* const at = out.Room(kStampRoom);
      // Without an end nothing is advanced, so whatever was put there is overwritten by the
      // general path below.
      if (char* const end = pattern.WriteTo(at, at + kStampRoom, when)) {
        out.Advance(end);
        return;
      }
    }
    field.clear();
    pattern.AppendTo(field, when);
    out.Text(field);
  };
  const auto writeNumber = [&](double value) {
    value = WithoutZeroSign(value);
    if (plainNumbers && std::isfinite(value)) {
      out.Advance(GeneralNumberChars(out.Room(kNumberTextRoom), value, point));
      return;
    }
    field.clear();
    AppendGeneralNumber(field, value, locale);
    out.Text(field);
  };
  ForEachLine(t, [&](std::int64_t s, const IntervalLine& l) {
    // ForEachLine cannot be stopped: after a failed put the remaining slots are still visited, but
    // nothing is written.
    if (!out.Ok()) return;
    out.Ascii("\r\n");
    writeStamp(linePattern, static_cast<double>(t.Grid.EndMinutes(s)) / 1440.0);
    for (std::size_t i = 0; i < l.Values.size(); ++i) {
      const IntervalValue& v = l.Values[i];
      out.Byte('\t');
      // A label wins over the column's kind; IntervalTableSheet chooses in the same order.
      if (!v.Label.empty())
        out.Text(v.Label);
      else if (i < t.Columns.size() && t.Columns[i].Date)
        writeStamp(stampPattern, v.Number);
      else
        writeNumber(v.Number);
    }
  });
  // The last piece is still in the buffer and needs this Flush.
  return out.Ok() && out.Flush();
}

std::string IntervalTableText(const IntervalTable& t, const LocaleInfo& locale) {
  std::string text;
  // About 10 characters a field.
  const std::int64_t lines = std::clamp<std::int64_t>(t.Grid.N + 2, 1, kMaxIntervalLines);
  // N = -1 still gives lines = 1, so no negative count reaches size_t. 96 slots and 3 columns
  // reserve 98 × 5 × 10 = 4900 bytes.
  text.reserve(static_cast<std::size_t>(lines) * (t.Columns.size() + 2) * 10);
  (void)WriteIntervalTableText(
      t, false,
      [&text](std::string_view piece) {
        // Copied at once, as the writer reuses the buffer the piece points into.
        text += piece;
        return true;
      },
      locale);
  return text;
}

ExportSheet IntervalTableSheet(const IntervalTable& t, double StartDate, double EndDate) {
  ExportSheet sheet;
  // Worksheet names may not hold "/" or ":", hence the dot in the time.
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
      // FloorDiv keeps the time of day from 0 to 1439 minutes even before day 0. Minute 1455
      // becomes day 1 and 15 / 1440.
      row.push_back(ExportCell::Date(static_cast<double>(day), red(dayStyle, redStamp)));
      row.push_back(ExportCell::Date(static_cast<double>(minutes - day * 1440) / 1440.0, red(timeStyle, redStamp)));
    }
    for (std::size_t i = 0; i < l.Values.size(); ++i) {
      const IntervalValue& v = l.Values[i];
      ExportCellStyle style = red(i < styles.size() ? styles[i] : ExportCellStyle{}, l.Red || v.Red);
      const bool date = i < t.Columns.size() && t.Columns[i].Date;
      // The label is a view of text held elsewhere, so the cell gets its own string.
      row.push_back(!v.Label.empty() ? ExportCell::Text(std::string(v.Label), std::move(style))
                    : date           ? ExportCell::Date(v.Number, std::move(style))
                                     : ExportCell::Number(v.Number, std::move(style)));
    }
    sheet.Rows.push_back(std::move(row));
  });
  return sheet;
}

}  // namespace vexor::exports
