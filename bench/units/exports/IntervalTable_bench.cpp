// A year of quarter-hour lines of a flow registrar (35,040 × 16 numbers)
// through the shared interval table: the text file against snprintf and
// fwrite making the same lines, and the workbook against a bare loop of the
// same library writing the same cells, both written as durably as the
// export, in the same run.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "common/AppSettings.h"
#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "support/DurableReplace.h"
#include "support/TempDir.h"
#include "units/exports/IntervalExportFile.h"

namespace {

using namespace vexor;

// Writes a year of generated interval values as text and as a workbook, each through
// WriteIntervalTable and through a hand-written loop. Year returns a table that holds no rows,
// only columns and a Line callback that computes the values for an interval. The baselines walk a
// grid of the same start, end and 15-minute step and call Value themselves. They write a temporary
// file and pass it to DurableReplace inside the timed loop.
const double kStart = DateSerial(2023, 1, 1);
const double kEnd = DateSerial(2024, 1, 1);

// Interval 3, column 1 gives 30 + 1000.5 = 1030.5; even columns give whole numbers.
double Value(std::int64_t s, std::size_t c) { return static_cast<double>(s) * 10.0 + static_cast<double>(c) * 1000.5; }

exports::IntervalTable Year() {
  // These formats live outside the table and stay set after Year returns.
  DateFormatLong = "dd.mm.yyyy";
  DateFormatShort = "dd.mm.yy";
  exports::IntervalTable t;
  t.Grid = exports::IntervalGrid::Of(kStart, kEnd, 15);
  // Four titles for each of four numbers make 16 columns, "Tot+ 1 [l]" to "Vol- 4 [l]". The
  // baselines repeat that 16 as a literal, so change them together.
  for (int n = 1; n <= 4; ++n)
    for (const char* title : {"Tot+ ", "Tot- ", "Vol+ ", "Vol- "})
      t.Columns.push_back({title + std::to_string(n) + " [l]", "#,###,##0"});
  // Fills l.Values at the size it arrives with and does not resize it. It captures nothing, so the
  // table can be returned safely from Year.
  t.Line = [](std::int64_t s, exports::IntervalLine& l) {
    for (std::size_t c = 0; c < l.Values.size(); ++c) l.Values[c].Number = Value(s, c);
    return true;
  };
  return t;
}

void BM_IntervalTableText(benchmark::State& state) {
  test::TempDir dir;
  const exports::IntervalTable t = Year();
  std::string error;
  for (auto _ : state) {
    if (exports::WriteIntervalTable(t, (dir / "year.txt").string(), 1, kStart, kEnd, error) != 0)
      state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_IntervalTableText)->Unit(benchmark::kMillisecond);

// The baseline of the text file: the same lines formatted by snprintf (the
// date and time) and to_chars (each number in its shortest form), written as
// durably as the export.
void BM_PlainFwriteSameLines(benchmark::State& state) {
  test::TempDir dir;
  const exports::IntervalGrid g = exports::IntervalGrid::Of(kStart, kEnd, 15);
  // The table is rendered once, outside the timing, for its heading line only; that line and its
  // "\r\n" must fit in the 1024 bytes kept.
  const std::string header = Utf8ToWin1252(exports::IntervalTableText(Year())).substr(0, 1024);
  const std::string file = (dir / "plain.txt").string(), temporary = file + ".tmp";
  for (auto _ : state) {
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) {
      state.SkipWithError("open");
      break;
    }
    // Writes up to and including the first "\r\n". Each data line starts with its own "\r\n", so
    // an empty line follows the headings and the file ends without a line break.
    bool ok = std::fwrite(header.data(), 1, header.find("\r\n") + 2, f) > 0;
    char line[512];
    std::int64_t day = -1;
    DateParts d;
    for (std::int64_t s = 1; s <= g.N; ++s) {
      const std::int64_t minutes = g.EndMinutes(s);
      // The date is split again only when the day changes; -1 forces it on the first line. An end
      // at midnight counts as 00:00 of the new day.
      if (minutes / 1440 != day) {
        day = minutes / 1440;
        d = SplitDate(static_cast<double>(day));
      }
      // The date and time take 21 bytes, and 16 tabs with numbers of at most 24 characters take
      // 400, so 512 is enough.
      int n = std::snprintf(line, sizeof line, "\r\n%02d/%02d/%04d\t%02d:%02d:00", d.day, d.month, d.year,
                            static_cast<int>(minutes % 1440 / 60), static_cast<int>(minutes % 60));
      for (std::size_t c = 0; c < 16; ++c) {
        line[n++] = '\t';
        // to_chars adds no terminator; n is moved to the end it returns and later gives fwrite the
        // length.
        n = static_cast<int>(std::to_chars(line + n, line + sizeof line, Value(s, c)).ptr - line);
      }
      ok = ok && std::fwrite(line, 1, static_cast<std::size_t>(n), f) == static_cast<std::size_t>(n);
    }
    // fclose comes first so that the file is closed even after a failed write; the replacement
    // runs only if every write and the close succeeded.
    ok = std::fclose(f) == 0 && ok && test::DurableReplace(temporary, file, dir);
    if (!ok) state.SkipWithError("write");
  }
}
BENCHMARK(BM_PlainFwriteSameLines)->Unit(benchmark::kMillisecond);

void BM_IntervalTableXlsx(benchmark::State& state) {
  test::TempDir dir;
  const exports::IntervalTable t = Year();
  std::string error;
  for (auto _ : state) {
    if (exports::WriteIntervalTable(t, (dir / "year.xlsx").string(), 0, kStart, kEnd, error) != 0)
      state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_IntervalTableXlsx)->Unit(benchmark::kMillisecond);

void BM_BareXlsxSameCells(benchmark::State& state) {
  test::TempDir dir;
  const std::string file = (dir / "bare.xlsx").string(), temporary = (dir / "bare.tmp.xlsx").string();
  const exports::IntervalGrid g = exports::IntervalGrid::Of(kStart, kEnd, 15);
  for (auto _ : state) {
    lxw_workbook* book = workbook_new(temporary.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* day = workbook_add_format(book);
    format_set_num_format(day, "dd/mm/yy");
    lxw_format* time = workbook_add_format(book);
    format_set_num_format(time, "hh:mm");
    lxw_format* number = workbook_add_format(book);
    format_set_num_format(number, "#,###,##0");
    // Day and time columns plus the 16 numbers make 18.
    for (lxw_col_t c = 0; c < 18; ++c) worksheet_write_string(ws, 0, c, "Tot+ 1 [l]", bold);
    for (std::int64_t s = 1; s <= g.N; ++s) {
      // s starts at 1, so data begins in row 2 and row 1 stays empty under the headings.
      const auto row = static_cast<lxw_row_t>(s + 1);
      const std::int64_t minutes = g.EndMinutes(s);
      worksheet_write_number(ws, row, 0, static_cast<double>(minutes / 1440), day);
      // A time is stored as a fraction of a day: 360 minutes, 06:00, gives 0.25.
      worksheet_write_number(ws, row, 1, static_cast<double>(minutes % 1440) / 1440.0, time);
      for (std::size_t c = 0; c < 16; ++c)
        worksheet_write_number(ws, row, static_cast<lxw_col_t>(c + 2), Value(s, c), number);
    }
    if (workbook_close(book) != LXW_NO_ERROR || !test::DurableReplace(temporary, file, dir))
      state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_BareXlsxSameCells)->Unit(benchmark::kMillisecond);

}  // namespace
