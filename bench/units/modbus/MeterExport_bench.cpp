// A year of a meter's load profile (35,040 intervals) exported, in the same
// run: the text file against a bare loop writing the same cells with the C
// library (printf's %.15g, fwrite) and, stricter, against writing the
// finished bytes at once; the workbook against a bare loop of the same
// library writing the same cells. Every baseline writes as durably as the
// export does.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/AppSettings.h"
#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "support/DurableReplace.h"
#include "support/TempDir.h"
#include "units/modbus/ModbusMeterSources.h"

namespace {

using namespace vexor;

// Exports one synthetic year as text and as a workbook, and times hand-written loops that produce
// the same cells. YearProfile builds the input before any timed loop: a flat array of 17 doubles
// for each interval, which the bare loops step through directly. Every benchmark that writes by
// hand goes to a temporary file and then through DurableReplace, in that order. The bare text loop
// finally compares its file with the export's own bytes, so a change in the export's layout must
// be followed there.
const double kStart = DateSerial(2023, 1, 1);
const double kEnd = DateSerial(2024, 1, 1);

// Sets the global date formats first, so every benchmark here, each of which calls this before
// exporting, runs with the same ones.
std::vector<double> YearProfile() {
  DateFormatLong = "dd.mm.yyyy";
  DateFormatShort = "dd.mm.yy";
  std::vector<MeterRow> rows;
  // The bound is inclusive because 35,040 intervals need 35,041 boundary readings.
  for (int q = 0; q <= 35040; ++q) {
    // Every 97th reading missing: estimated runs through the year.
    if (q % 97 == 50) continue;
    // The small term makes the steps uneven while the total keeps rising: from q = 0 to 1 it grows
    // by 2503, from q = 6 to 7 by 2500 - 18 = 2482.
    const double e = 1e6 + q * 2500.0 + (q % 7) * 3;
    rows.push_back({kStart + q / 96.0, {e, q * 10.0, 5e5 + q * 1000.0, q * 20.0}});
  }
  return LoadProfile(kStart, kEnd, rows, ModbusEnergyCombination::DirectionsAdded);
}

// The bare loops have their columns fixed for this choice, with two full stamps in each row, so
// change them together with it.
const ExportationChoice kChoice{.StartEnd = true, .InsertMissing = true};

void BM_MeterExportText(benchmark::State& state) {
  test::TempDir dir;
  const std::vector<double> profile = YearProfile();
  std::string error;
  for (auto _ : state)
    if (WriteMeterExport(profile, (dir / "year.txt").string(), 1, kStart, kEnd, kChoice, error) != 0)
      state.SkipWithError("write failed");
}
BENCHMARK(BM_MeterExportText)->Unit(benchmark::kMillisecond);

void BM_MeterPlainFwriteSameBytes(benchmark::State& state) {
  test::TempDir dir;
  // Text and code page conversion are done here, before the loop, which leaves only the file work
  // to be timed.
  const std::string bytes = Utf8ToWin1252(MeterExportText(YearProfile(), kStart, kEnd, kChoice));
  const std::string file = (dir / "plain.txt").string(), temporary = (dir / "plain.tmp").string();
  for (auto _ : state) {
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands on the left of the && so that the file is closed even after a short write; its
    // result counts because buffered bytes may fail only at the flush.
    if (f != nullptr) ok = std::fclose(f) == 0 && ok;
    if (!ok || !test::DurableReplace(temporary, file, dir)) state.SkipWithError("write");
  }
}
BENCHMARK(BM_MeterPlainFwriteSameBytes)->Unit(benchmark::kMillisecond);

// The cells' text as a bare loop makes it: dates by the civil calendar,
// numbers through printf with the decimal comma.
struct BareCells {
  // Opened by the caller and closed by it too; the struct only writes.
  std::FILE* f;

  // The two flags choose among three layouts: seconds gives date and full time, time alone gives
  // hours and minutes without a date, and neither gives the date alone.
  void Date(double serial, bool time, bool seconds, char after) {
    // 25569 is the serial of 1 January 1970, so this yields Unix seconds: 44927.25 becomes
    // 1672552800, 06:00 on 1 January 2023. Rounding to whole seconds absorbs the error of
    // fractions such as 1/96, which could otherwise print a second too early.
    const std::int64_t s = std::llround(serial * 86400.0) - std::int64_t{25569} * 86400;
    // Integer division truncates towards zero, so negative seconds are shifted to round down: s =
    // -1 gives day -1, not day 0, and the time of day below becomes 86399, or 23:59:59.
    const std::chrono::sys_days day{std::chrono::days{s >= 0 ? s / 86400 : (s - 86399) / 86400}};
    const std::chrono::year_month_day d{day};
    const std::int64_t t = s - day.time_since_epoch().count() * std::int64_t{86400};
    if (seconds)
      std::fprintf(f, "%02u/%02u/%04d %02d:%02d:%02d%c", unsigned{d.day()}, unsigned{d.month()},
                   int{d.year()}, int(t / 3600), int(t / 60 % 60), int(t % 60), after);
    else if (time)
      std::fprintf(f, "%02d:%02d%c", int(t / 3600), int(t / 60 % 60), after);
    else
      std::fprintf(f, "%02u/%02u/%04d%c", unsigned{d.day()}, unsigned{d.month()}, int{d.year()}, after);
  }

  void Number(double v, char after) {
    // Fifteen significant digits with sign, point and exponent take at most 22 characters, which
    // leaves room for the separator.
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%.15g", v);
    for (int i = 0; i < n; ++i)
      if (text[i] == '.') text[i] = ',';
    // Overwrites the terminating null, so the text goes out by length: 2500.5 with a tab is 6 + 1
    // = 7 bytes. A null separator means none and is not written.
    text[n] = after;
    std::fwrite(text, 1, static_cast<std::size_t>(n) + (after != 0), f);
  }
};

void BM_MeterBareFwriteSameCells(benchmark::State& state) {
  test::TempDir dir;
  const std::vector<double> profile = YearProfile();
  const std::string expected = Utf8ToWin1252(MeterExportText(profile, kStart, kEnd, kChoice));
  // The heading is copied from the export up to and including the first blank line, the 4 being
  // the length of the two line ends; only the rows are formatted by hand.
  const std::string header = expected.substr(0, expected.find("\r\n\r\n") + 4);
  const std::string file = (dir / "bare.txt").string(), temporary = (dir / "bare.tmp").string();
  const char* kinds[] = {"E", "E", "R", "E", "ER"};
  for (auto _ : state) {
    BareCells out{std::fopen(temporary.c_str(), "wb")};
    if (out.f == nullptr) {
      state.SkipWithError("open");
      break;
    }
    std::fwrite(header.data(), 1, header.size(), out.f);
    for (std::size_t r = 0; r + 17 <= profile.size(); r += 17) {
      const double* v = profile.data() + r;
      // The line end goes before each row but the first, so the file does not end with one.
      if (r > 0) std::fwrite("\r\n", 1, 2, out.f);
      // The line's own stamp: the interval's end on the quarter-hour grid.
      const double end = std::round(v[0] * 96) / 96;
      out.Date(end, false, false, '\t');
      out.Date(end, true, false, '\t');
      out.Date(v[2], true, true, '\t');
      out.Date(v[3], true, true, '\t');
      // Slot 1 holds a code that picks the letter: 2 gives R, 4 gives ER, and 0, 1 and 3 give E.
      std::fputs(kinds[static_cast<int>(v[1]) % 5], out.f);
      std::fputc('\t', out.f);
      // Slots 4 to 14 are written; all but slot 13 are divided by 1000, so 2500 prints as 2,5. The
      // last column passes a null, since no tab may follow it.
      for (int k = 0; k < 11; ++k) out.Number(k == 9 ? v[4 + k] : v[4 + k] / 1000, k == 10 ? '\0' : '\t');
    }
    if (std::fclose(out.f) != 0 || !test::DurableReplace(temporary, file, dir)) state.SkipWithError("write");
  }
  // The baseline only stands if it wrote what the export writes.
  std::FILE* f = std::fopen(file.c_str(), "rb");
  // One byte more than expected, so that a file that is too long reads back longer and fails the
  // comparison instead of matching on its beginning.
  std::string written(expected.size() + 1, '\0');
  written.resize(f != nullptr ? std::fread(written.data(), 1, written.size(), f) : 0);
  if (f != nullptr) std::fclose(f);
  if (written != expected) state.SkipWithError("the bare loop's file differs from the export's");
}
BENCHMARK(BM_MeterBareFwriteSameCells)->Unit(benchmark::kMillisecond);

void BM_MeterExportXlsx(benchmark::State& state) {
  test::TempDir dir;
  const std::vector<double> profile = YearProfile();
  std::string error;
  for (auto _ : state)
    if (WriteMeterExport(profile, (dir / "year.xlsx").string(), 0, kStart, kEnd, kChoice, error) != 0)
      state.SkipWithError("write failed");
}
BENCHMARK(BM_MeterExportXlsx)->Unit(benchmark::kMillisecond);

void BM_MeterBareXlsxSameCells(benchmark::State& state) {
  test::TempDir dir;
  const std::vector<double> profile = YearProfile();
  const std::string file = (dir / "bare.xlsx").string(), temporary = (dir / "bare.tmp.xlsx").string();
  const char* kinds[] = {"E", "E", "R", "E", "ER"};
  for (auto _ : state) {
    // workbook_close frees the book along with its sheet and formats, so all of them are made anew
    // in each iteration.
    lxw_workbook* book = workbook_new(temporary.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* day = workbook_add_format(book);
    format_set_num_format(day, "dd/mm/yy");
    lxw_format* time = workbook_add_format(book);
    format_set_num_format(time, "hh:mm");
    lxw_format* stamp = workbook_add_format(book);
    format_set_num_format(stamp, "dd/mm/yy hh:mm:ss");
    lxw_format* number = workbook_add_format(book);
    format_set_num_format(number, "#,###,##0.000");
    // Sixteen headings match the 5 leading and 11 numeric columns below. The same text serves for
    // all, as only the cost of writing it matters.
    for (lxw_col_t c = 0; c < 16; ++c) worksheet_write_string(ws, 0, c, "Tot Ep+ [kWh]", bold);
    // Data starts on the third row, leaving the second one empty.
    lxw_row_t row = 2;
    for (std::size_t r = 0; r + 17 <= profile.size(); r += 17, ++row) {
      const double* v = profile.data() + r;
      // Day and time are the whole and fractional parts of one serial: 44927.25 is split into
      // 44927 and 0.25, shown as 06:00.
      worksheet_write_number(ws, row, 0, std::floor(v[0]), day);
      worksheet_write_number(ws, row, 1, v[0] - std::floor(v[0]), time);
      worksheet_write_number(ws, row, 2, v[2], stamp);
      worksheet_write_number(ws, row, 3, v[3], stamp);
      worksheet_write_string(ws, row, 4, kinds[static_cast<int>(v[1]) % 5], nullptr);
      for (int k = 0; k < 11; ++k)
        worksheet_write_number(ws, row, static_cast<lxw_col_t>(5 + k), k == 9 ? v[4 + k] : v[4 + k] / 1000, number);
    }
    // The file is written out by workbook_close, so the replacement has to come after it and is
    // not tried when it fails.
    if (workbook_close(book) != LXW_NO_ERROR || !test::DurableReplace(temporary, file, dir))
      state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_MeterBareXlsxSameCells)->Unit(benchmark::kMillisecond);

}  // namespace
