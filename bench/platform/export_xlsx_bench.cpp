// A year of quarter-hour rows (35,040 × 16 numbers) to a workbook: the
// export table against a bare loop of the same library, in the same run.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <filesystem>

#include "platform/ExportSheet.h"
#include "support/TempDir.h"

namespace {

// Times the same grid of kRows by kColumns numbers written to a workbook in two ways.
// BM_ExportSheetXlsx fills its sheet once before the loop, so WriteExportXlsx alone is timed,
// while BM_BareXlsxLoop builds a new workbook and computes each value inside every pass. Each case
// writes to one path in its own TempDir.
constexpr int kRows = 35040;
constexpr int kColumns = 16;

// Row 4, column 2 gives 4 * 0.25 + 2 * 1.5 = 4.0.
double Value(int r, int c) { return r * 0.25 + c * 1.5; }

void BM_ExportSheetXlsx(benchmark::State& state) {
  vexor::test::TempDir dir;
  vexor::ExportCellStyle style;
  style.Pattern = "#,##0.00";
  vexor::ExportSheet sheet;
  sheet.Rows.resize(kRows);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      sheet.Rows[static_cast<std::size_t>(r)].push_back(vexor::ExportCell::Number(Value(r, c), style));
  for (auto _ : state) {
    if (!vexor::WriteExportXlsx(sheet, dir / "sheet.xlsx").ok()) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_ExportSheetXlsx)->Unit(benchmark::kMillisecond);

void BM_BareXlsxLoop(benchmark::State& state) {
  vexor::test::TempDir dir;
  const std::string file = (dir / "bare.xlsx").string();
  for (auto _ : state) {
    lxw_workbook* book = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
    lxw_format* f = workbook_add_format(book);
    format_set_font_name(f, "Arial");
    format_set_num_format(f, "#,##0.00");
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), Value(r, c), f);
    // The close writes the file and frees the book with its sheet and format, so it belongs in the
    // timing and book must not be used after it.
    if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_BareXlsxLoop)->Unit(benchmark::kMillisecond);

}  // namespace
