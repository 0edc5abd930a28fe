// The shared interval table: the grid of a period, the text's line rules
// and the workbook's rows.
#include "units/exports/IntervalTable.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/AppSettings.h"
#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"

namespace vexor::exports {
namespace {

// A whole day number, so that fractions added to it are times of that day and day times 1440 is
// its midnight in minutes.
const double kDay = DateSerial(2024, 3, 1);

class IntervalTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected dates depend on these formats. Their dots are placeholders: the text shows
    // 01/03/2024 and the sheet pattern becomes dd/mm/yy.
    DateFormatLong = "dd.mm.yyyy";
    DateFormatShort = "dd.mm.yy";
  }
};

TEST_F(IntervalTableTest, GridOfAPeriod) {
  struct Case {
    double start, end;
    // The interval length t is in minutes, origin is in minutes after the midnight of kDay, and n
    // is the number of the last slot. For a start at 01:10 with hourly intervals the origin falls
    // back to 01:00, minute 60, and (1440 - 60) / 60 gives 23.
    std::int32_t t;
    std::int64_t origin, n;
  } cases[] = {
      {kDay, kDay + 1, 15, 0, 96},
      {kDay, kDay + 1, 60, 0, 24},
      {kDay, kDay + 1, 1440, 0, 1},
      // Start inside an interval: the origin is its start.
      {kDay + 70.0 / 1440, kDay + 1, 60, 60, 23},
      {kDay + 70.0 / 1440, kDay + 1, 1440, 0, 1},
      // Not past the first interval's end: slot 0 only.
      {kDay, kDay, 15, 0, 0},
      {kDay, kDay + 10.0 / 1440, 60, 0, 0},
  };
  for (const Case& c : cases) {
    const IntervalGrid g = IntervalGrid::Of(c.start, c.end, c.t);
    EXPECT_EQ(g.Origin - static_cast<std::int64_t>(kDay) * 1440, c.origin) << c.t;
    EXPECT_EQ(g.N, c.n) << c.t << " " << c.end;
  }
  // An unusable period or interval length gives -1, which stays distinct from 0, the valid grid
  // without any full interval.
  EXPECT_EQ(IntervalGrid::Of(std::nan(""), kDay, 15).N, -1);
  EXPECT_EQ(IntervalGrid::Of(kDay, kDay + 1, 0).N, -1);
}

// A stamp marks the end of its interval, so slots round up: on the hourly grid minutes 15 and 60
// both belong to slot 1, while 75 / 60 = 1.25 goes to slot 2. The origin itself is slot 0 and
// earlier stamps are negative.
TEST_F(IntervalTableTest, SlotsOfStamps) {
  const IntervalGrid q = IntervalGrid::Of(kDay, kDay + 1, 15);
  const IntervalGrid h = IntervalGrid::Of(kDay, kDay + 1, 60);
  const auto at = [](int minutes) { return kDay + minutes / 1440.0; };
  EXPECT_EQ(q.SlotOf(at(0)), 0);
  EXPECT_EQ(q.SlotOf(at(15)), 1);
  EXPECT_EQ(q.SlotOf(at(1440)), 96);
  EXPECT_EQ(h.SlotOf(at(0)), 0);
  EXPECT_EQ(h.SlotOf(at(15)), 1);
  EXPECT_EQ(h.SlotOf(at(60)), 1);
  EXPECT_EQ(h.SlotOf(at(75)), 2);
  EXPECT_EQ(h.SlotOf(at(-60)), -1);
  // A stamp a few seconds off its quarter hour is still in it.
  EXPECT_EQ(h.SlotOf(at(60) + 2.0 / 86400), 1);
  EXPECT_FALSE(h.SlotOf(std::nan("")).has_value());
  // Finite, but far too large for a 64-bit slot number, so it has no slot just like NaN.
  EXPECT_FALSE(h.SlotOf(1e300).has_value());
}

// Three hourly slots, 0.125 day being 3 hours. Slot 1 holds 1.5, slot 3 holds 4.5 and a label, and
// slot 2 is the gap: left out, or with insert shown as a red zero. Column B gets no number, so it
// shows the default 0.
IntervalTable Example(bool merge, bool insert) {
  IntervalTable t;
  t.Grid = IntervalGrid::Of(kDay, kDay + 0.125, 60);
  t.MergeDateTime = merge;
  t.Columns = {{"A [l]", "#,###,##0"}, {"B", ""}};
  // Captures insert by value because the table carries this function out of Example.
  t.Line = [insert](std::int64_t s, IntervalLine& l) {
    if (s == 2 && !insert) return false;
    l.Values[0].Number = s == 2 ? 0 : 1.5 * static_cast<double>(s);
    if (s == 3) l.Values[1].Label = "x";
    l.Red = s == 2;
    return true;
  };
  return t;
}

TEST_F(IntervalTableTest, TextLineRules) {
  // Every row brings its own line end in front, which leaves an empty line after the header and
  // none after the last row. The gap at 02:00 is missing, the label replaces the number, and the
  // column pattern is not applied: 1.5 stays 1,5.
  EXPECT_EQ(IntervalTableText(Example(false, false)),
            "Data\tHorário\tA [l]\tB\r\n"
            "\r\n01/03/2024\t01:00:00\t1,5\t0"
            "\r\n01/03/2024\t03:00:00\t4,5\tx");
  // The last line stamped the next midnight.
  IntervalTable t = Example(true, true);
  t.Grid = IntervalGrid::Of(kDay + 22.0 / 24, kDay + 1, 60);
  EXPECT_EQ(IntervalTableText(t),
            "Data\tA [l]\tB\r\n"
            "\r\n01/03/2024 23:00:00\t1,5\t0"
            "\r\n02/03/2024 00:00:00\t0\t0");
  // No slot: the header and its line end.
  t.Grid = IntervalGrid::Of(kDay, kDay, 60);
  EXPECT_EQ(IntervalTableText(t), "Data\tA [l]\tB\r\n");
}

// Each number down a column has its own text, repeated or not, after a label
// or a blank; -0 shows as zero and is written without its sign.
TEST_F(IntervalTableTest, NumbersDownAColumnHaveTheirOwnText) {
  const double nan = std::nan(""), third = 1.0 / 3;
  // Neighbouring rows repeat a value, change only its sign, or differ in the last digits, as 0.1 +
  // 0.2 and 0.3 do, so a text wrongly reused from the row above would show.
  const struct Row {
    double a, b;
  } rows[] = {{0.25, third},   {0.25, third},    {-0.25, 0.25},    {0.0, -0.0},     {-0.0, -0.0},
              {0.0, 0.0},      {nan, 1e20},      {0.0, 1e20},      {third, 1e-300}, {third, nan},
              {third, 1e-300}, {0.1 + 0.2, 0.3}, {0.3, 0.1 + 0.2}, {0.3, 0.3}};
  IntervalTable t;
  t.Grid = IntervalGrid::Of(kDay, kDay + 1, 60);
  t.Columns = {{"A", ""}, {"B", ""}};
  t.Line = [&](std::int64_t s, IntervalLine& l) {
    // The grid has 24 slots but there are 14 rows; slots count from 1, so slot s takes rows[s - 1]
    // and slots 15 to 24 are refused.
    if (s > static_cast<std::int64_t>(std::size(rows))) return false;
    const Row& r = rows[s - 1];
    l.Values[0].Number = r.a;
    l.Values[1].Number = r.b;
    if (s == 8) l.Values[0].Label = "x";
    return true;
  };
  const LocaleInfo locale = PtBrLocale();
  const std::string text = IntervalTableText(t, locale);
  // Skips the header's line end and stops at the one that opens the first row, since each expected
  // line starts with its own.
  std::size_t at = text.find("\r\n\r\n") + 2;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto field = [&](double v) {
      return std::isfinite(v) ? FormatGeneralNumber(v == 0 ? 0.0 : v, locale) : std::string("-");
    };
    const std::string a = i == 7 ? "x" : field(rows[i].a);
    const std::string line = "\r\n01/03/2024\t" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + ":00:00\t" +
                             a + "\t" + field(rows[i].b);
    EXPECT_EQ(text.substr(at, line.size()), line) << i;
    at += line.size();
  }
  // Nothing may follow the last row, neither a line end nor a trace of the refused slots.
  EXPECT_EQ(at, text.size());
}

// The file's bytes are made piece by piece in its code page: they must be
// what converting the whole text gives, across pieces, with texts and
// separators outside ASCII.
TEST_F(IntervalTableTest, StreamedWindows1252TextIsTheWholeTextConverted) {
  LocaleInfo locale = PtBrLocale();
  IntervalTable t;
  // Sixty days of 96 quarter hours are 5760 slots, enough text to be handed over in more than two
  // pieces.
  t.Grid = IntervalGrid::Of(kDay, kDay + 60, 15);
  t.Columns = {{"Pressão [kPa]", ""}, {"Situação", ""}, {"Início", "", true, true}};
  t.Line = [](std::int64_t s, IntervalLine& l) {
    if (s % 7 == 3) return false;
    const auto x = static_cast<double>(s);
    l.Values[0].Number = s % 5 == 0 ? std::nan("") : s % 2 == 0 ? x / 8 + 0.001 : x / 3;
    l.Values[1].Label = s % 3 == 0 ? "média" : "ok";
    l.Values[2].Number = kDay + x / 96 + 1.0 / 86400;
    return true;
  };
  // The middle dot takes two bytes in UTF-8 and one in Windows-1252, so lengths change in
  // conversion; it also serves as date separator in that round.
  for (const char* separator : {",", "·"}) {
    locale.decimalSeparator = separator;
    locale.dateSeparator = std::string_view(separator) == "," ? "/" : separator;
    std::string streamed;
    std::size_t pieces = 0;
    ASSERT_TRUE(WriteIntervalTableText(
        t, true,
        [&](std::string_view piece) {
          streamed += piece;
          ++pieces;
          return true;
        },
        locale));
    EXPECT_GT(pieces, 2u);
    EXPECT_EQ(streamed, Utf8ToWin1252(IntervalTableText(t, locale))) << separator;
    EXPECT_NE(streamed.find("Press\xE3o"), std::string::npos);
  }
  // A refused piece stops the writing.
  std::size_t calls = 0;
  // The first piece is accepted and the second refused; a third call would mean that the refusal
  // was ignored.
  EXPECT_FALSE(WriteIntervalTableText(
      t, true, [&](std::string_view) { return ++calls < 2; }, locale));
  EXPECT_EQ(calls, 2u);
}

TEST_F(IntervalTableTest, SheetRows) {
  const ExportSheet s = IntervalTableSheet(Example(false, true), kDay, DateSerial(2024, 4, 1));
  EXPECT_EQ(s.Title, "01-03-24 00.00 - 01-04-24 00.00");
  // A header and an empty row come before the three slots, so slot s is in row s + 1.
  ASSERT_EQ(s.Rows.size(), 2u + 3);
  EXPECT_TRUE(s.Rows[0][0].style.Bold);
  EXPECT_EQ(s.Rows[0][1].text, "Horário");
  EXPECT_EQ(s.Rows[0][0].style.Alignment, ExportAlignment::Center);
  EXPECT_TRUE(s.Rows[1].empty());
  const std::vector<ExportCell>& first = s.Rows[2];
  EXPECT_EQ(first[0].kind, ExportCell::Kind::Date);
  // Date and time are split over two cells: the whole day here, and only the fraction 1/24 for
  // 01:00 in the next one.
  EXPECT_EQ(first[0].number, kDay);
  EXPECT_EQ(first[0].style.Pattern, "dd/mm/yy");
  EXPECT_EQ(first[1].style.Pattern, "hh:mm");
  EXPECT_EQ(first[1].style.Alignment, ExportAlignment::Center);
  EXPECT_NEAR(first[1].number, 1.0 / 24, 1e-12);
  EXPECT_EQ(first[2].kind, ExportCell::Kind::Number);
  EXPECT_EQ(first[2].number, 1.5);
  EXPECT_EQ(first[2].style.Pattern, "#,###,##0");
  EXPECT_EQ(first[2].style.Alignment, ExportAlignment::Center);
  EXPECT_EQ(first[2].style.Color, 0);
  // The red line: its values only.
  EXPECT_EQ(s.Rows[3][0].style.Color, 0);
  EXPECT_EQ(s.Rows[3][1].style.Color, 0);
  EXPECT_EQ(s.Rows[3][2].style.Color, 255);
  EXPECT_EQ(s.Rows[3][3].style.Color, 255);
  EXPECT_EQ(s.Rows[4][3].kind, ExportCell::Kind::Text);

  const ExportSheet merged = IntervalTableSheet(Example(true, false), kDay, kDay + 1);
  // Without insert slot 2 has no row, so row 3 is slot 3, at 03:00. Merging date and time also
  // leaves three cells instead of four.
  ASSERT_EQ(merged.Rows.size(), 2u + 2);
  EXPECT_EQ(merged.Rows[3][0].style.Pattern, "dd/mm/yy hh:mm");
  EXPECT_NEAR(merged.Rows[3][0].number, kDay + 3.0 / 24, 1e-9);
  EXPECT_EQ(merged.Rows[3].size(), 3u);
}

}  // namespace
}  // namespace vexor::exports
