// A year of a meter's load profile (35,040 intervals) exported: the text
// file against writing the same bytes with plain fwrite, and the workbook
// against a bare loop of the same library writing the same cells, in the
// same run. Both baselines write as durably as the export does.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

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

const double kStart = DateSerial(2023, 1, 1);
const double kEnd = DateSerial(2024, 1, 1);

std::vector<double> YearProfile() {
  DateFormatLong = "dd.mm.yyyy";
  DateFormatShort = "dd.mm.yy";
  std::vector<MeterRow> rows;
  for (int q = 0; q <= 35040; ++q) {
    // Every 97th reading missing: estimated runs through the year.
    if (q % 97 == 50) continue;
    const double e = 1e6 + q * 2500.0 + (q % 7) * 3;
    rows.push_back({kStart + q / 96.0, {e, q * 10.0, 5e5 + q * 1000.0, q * 20.0}});
  }
  return LoadProfile(kStart, kEnd, rows, ModbusEnergyCombination::DirectionsAdded);
}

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
  const std::string bytes = Utf8ToWin1252(MeterExportText(YearProfile(), kStart, kEnd, kChoice));
  const std::string file = (dir / "plain.txt").string(), temporary = (dir / "plain.tmp").string();
  for (auto _ : state) {
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr) ok = std::fclose(f) == 0 && ok;
    if (!ok || !test::DurableReplace(temporary, file, dir)) state.SkipWithError("write");
  }
}
BENCHMARK(BM_MeterPlainFwriteSameBytes)->Unit(benchmark::kMillisecond);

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
    for (lxw_col_t c = 0; c < 16; ++c) worksheet_write_string(ws, 0, c, "Tot Ep+ [kWh]", bold);
    lxw_row_t row = 2;
    for (std::size_t r = 0; r + 17 <= profile.size(); r += 17, ++row) {
      const double* v = profile.data() + r;
      worksheet_write_number(ws, row, 0, std::floor(v[0]), day);
      worksheet_write_number(ws, row, 1, v[0] - std::floor(v[0]), time);
      worksheet_write_number(ws, row, 2, v[2], stamp);
      worksheet_write_number(ws, row, 3, v[3], stamp);
      worksheet_write_string(ws, row, 4, kinds[static_cast<int>(v[1]) % 5], nullptr);
      for (int k = 0; k < 11; ++k)
        worksheet_write_number(ws, row, static_cast<lxw_col_t>(5 + k), k == 9 ? v[4 + k] : v[4 + k] / 1000, number);
    }
    if (workbook_close(book) != LXW_NO_ERROR || !test::DurableReplace(temporary, file, dir))
      state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_MeterBareXlsxSameCells)->Unit(benchmark::kMillisecond);

}  // namespace
