// The facility's exports read back by independent readers, written whole or
// not at all, and made from the asked period whatever the facility held.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "common/LocaleInfo.h"
#include "facility_fixture.h"
#include "platform/ExportSheet.h"
#include "platform/modClipboard.h"
#include "reports/ReportTextMeter.h"
#include "support/CommandOutput.h"
#include "unreplaceable_fixture.h"

namespace vexor::test {
namespace {

// Returns the output even when the script fails, after recording the failure, so the caller's
// comparison still runs on whatever was printed. The path is single-quoted for the shell and must
// hold no apostrophe.
std::string ReadWith(const std::string& script, const std::string& file) {
  const CommandOutput run = RunCommand("/usr/bin/python3 '" + (kDir / script).string() + "' '" + file + "' 2>&1");
  EXPECT_TRUE(run.Ok()) << run.Text;
  return run.Text;
}

// One line is one row, its cells in hex and parted by commas, so a comma or line break inside a
// cell cannot split it. Reading stops at "==" or at the end of the stream.
std::vector<std::vector<std::string>> HexRows(std::istream& in) {
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line == "==") break;
    std::vector<std::string> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(FromHex(cell));
    // getline reports no cell after a final comma. "41," would give only "A", so the empty last
    // cell is added here to keep the column count right.
    if (!line.empty() && line.back() == ',') row.emplace_back();
    rows.push_back(std::move(row));
  }
  return rows;
}

// Binary mode makes comparisons exact to the byte; a file that can't be opened gives an empty
// string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A cell as the script reports it. The tests meet kind "n" for numbers, "d" for dates and "s" for
// strings. The value stays text for each of them, so numbers are converted where they are
// compared.
struct Cell {
  std::string kind, value, format, color, font;
  bool bold = false;
  double size = 0;
};

// Cells of the workbook by (row, column), one based.
std::map<std::pair<int, int>, Cell> WorkbookCells(const std::string& file, int* sheets) {
  std::istringstream in(ReadWith("read_xlsx.py", file));
  std::string word;
  in >> word >> *sheets;
  std::map<std::pair<int, int>, Cell> cells;
  int r = 0, c = 0, bold = 0;
  std::string value, format;
  Cell cell;
  // Nine words make one cell. Value and format come in hex because they can hold blanks, while the
  // font is read as a bare word. Each pass overwrites every field, so nothing carries over from
  // the cell before.
  while (in >> r >> c >> cell.kind >> value >> format >> bold >> cell.color >> cell.size >> cell.font) {
    cell.value = FromHex(value);
    cell.format = FromHex(format);
    cell.bold = bold != 0;
    cells[{r, c}] = cell;
  }
  return cells;
}

// Loaded() gives a facility without a bill, Processed() one that already holds it. Comparing the
// two shows whether an export depends on earlier processing. Both report into the fixture's lists,
// so a facility must not outlive the fixture.
class FacilityExportTest : public FacilityFixture {
 protected:
  void SetUp() override {
    FacilityFixture::SetUp();
    SetCurrentLocale(PtBrLocale());
    WorkedExample();
  }

  // The example loaded, with the program's services recorded.
  std::unique_ptr<Facility> Loaded() {
    // The services are attached after loading, so the lists hold only what exports, copies and
    // assemblies cause.
    auto f = Load();
    FacilityServices services;
    services.Message = [this](const std::string& prompt, std::int32_t) { messages_.push_back(prompt); };
    services.Busy = [this](bool busy) { busy_.push_back(busy); };
    services.OpenFile = [this](const std::string& file, std::string_view extension) {
      // File and extension are joined into one string, so a single comparison checks both.
      opened_.push_back(file + " " + std::string(extension));
    };
    f->SetServices(std::move(services));
    return f;
  }
  std::unique_ptr<Facility> Processed() {
    auto f = Loaded();
    (void)f->AssemblyReports(kStart, kEnd, FixedReportTextMeter(), std::vector<std::int32_t>{-1, -1});
    return f;
  }
  std::int32_t Export(Facility& f, std::int32_t format, const std::string& file, std::string& error,
                      bool open = false) {
    return f.ExportReports(kStart, kEnd, file, {format, open}, error);
  }
  std::string Target(const std::string& name) const { return (dir_ / name).string(); }

  // An export that gets as far as holding the window adds true and then false. A missing false
  // would mean that the window was never given back.
  std::vector<bool> busy_;
  std::vector<std::string> opened_;
};

// Reads the workbook as cells, to see that figures arrive as real numbers and dates with a display
// format and not as formatted text.
TEST_F(FacilityExportTest, WorkbookHoldsNumbersDatesAndTheClassesFormats) {
  auto f = Processed();
  std::string error;
  ASSERT_EQ(Export(*f, ReportExportFormat::Spreadsheet, Target("f.xlsx"), error), 0) << error;
  int sheets = 0;
  const auto cells = WorkbookCells(Target("f.xlsx"), &sheets);
  EXPECT_EQ(sheets, 1);
  std::map<std::string, int> formats;
  bool memberValue = false, date = false, boldTotal = false;
  for (const auto& [at, cell] : cells) {
    // Only number cells are counted, so a format found on text or dates alone does not satisfy the
    // list at the end.
    if (cell.kind == "n") ++formats[cell.format];
    EXPECT_EQ(cell.font, "Arial");
    if (cell.kind == "n" || cell.kind == "d") {
      EXPECT_EQ(cell.color, "FF0000FF") << cell.value;
    }
    // Found by its unrounded value: the cell must hold 4.147 although its format displays two
    // decimals. The tolerance allows for the conversion from text.
    if (cell.kind == "n" && std::fabs(std::stod(cell.value) - 4.147) < 1e-9)
      memberValue = cell.format == "#,###,##0.00";
    if (cell.kind == "d" && cell.value == "2026-05-01 00:30:00") date = cell.format == "mm/dd/yyyy hh:mm";
    // The bold "Total" in the first column picks out the totals row. Column 8 of that row must be
    // bold as well and hold the bill's 6.46.
    if (cell.kind == "s" && cell.value == "Total" && at.second == 1 && cell.bold) {
      boldTotal = true;
      const auto last = cells.find({at.first, 8});
      ASSERT_NE(last, cells.end());
      EXPECT_TRUE(last->second.bold);
      EXPECT_NEAR(std::stod(last->second.value), 6.46, 1e-9);
      EXPECT_EQ(cells.at({at.first, 6}).kind, "n") << "100% is the number 1";
      EXPECT_EQ(cells.at({at.first, 6}).value, "1.0");
    }
  }
  EXPECT_TRUE(memberValue);
  EXPECT_TRUE(date);
  EXPECT_TRUE(boldTotal);
  for (const char* format : {"#,###,##0.0", "0.0%", "#,###,##0.00", "#,###,##0.0000", "000,000,000.0", "0.0000%"}) {
    // Indexing the map adds a missing format with a count of 0, so an absent one fails this check
    // by name.
    EXPECT_GT(formats[format], 0) << format;
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FacilityExportTest, DocumentIsOneEightColumnTableOfThePageTexts) {
  auto f = Processed();
  std::string error;
  ASSERT_EQ(Export(*f, ReportExportFormat::Document, Target("f.docx"), error), 0) << error;
  std::istringstream in(ReadWith("read_docx.py", Target("f.docx")));
  std::string word;
  int width = 0, height = 0, orientation = -1, top = 0, right = 0, bottom = 0, left = 0, tables = 0;
  in >> word >> width >> height >> orientation >> word >> top >> right >> bottom >> left >> word >> tables;
  // Skips the line break left after the table count. Without this, HexRows() would take the rest
  // of that line as an empty first row and shift every comparison.
  in.ignore(1);
  // Word measures a page in twentieths of a point, so 11906 by 16838 is an upright A4 sheet.
  EXPECT_EQ(width, 11906);
  EXPECT_EQ(height, 16838);
  EXPECT_EQ(orientation, 0);
  EXPECT_EQ(top, 1134);
  EXPECT_EQ(bottom, 1134);
  EXPECT_EQ(left, 850);
  EXPECT_EQ(right, 850);
  EXPECT_EQ(tables, 1);
  const auto document = HexRows(in);

  // The web page of FileType 4, as an HTML reader sees it.
  const std::string page = Target("f4.htm");
  // The temporary stream closes the file at the end of the statement, before the script reads it.
  std::ofstream(page, std::ios::binary) << f->BillingReportHtml(4);
  std::istringstream html(
      RunCommand("/usr/bin/python3 '" + (kDir / "read_html.py").string() + "' '" + page + "' 2>&1").Text);
  const auto expected = HexRows(html);
  // Stops the test on a different row count, which also keeps expected[r] in range in the loop.
  ASSERT_EQ(document.size(), expected.size());
  for (std::size_t r = 0; r < document.size(); ++r) {
    ASSERT_EQ(document[r].size(), 8u) << r;
    EXPECT_EQ(document[r], expected[r]) << r;
  }
}

// Goes through the five formats with a target that cannot be replaced. The old content must
// survive, the error must be reported and the window given back. The file must not be opened
// although opening was asked for.
TEST_F(FacilityExportTest, FailedWriteKeepsTheOldFileAndSaysSo) {
  auto f = Processed();
  for (std::int32_t format = 0; format <= 4; ++format) {
    SCOPED_TRACE(format);
    const std::string file = Target("old" + std::to_string(format));
    std::ofstream(file) << "old";
    // Created anew in each pass, so the lock covers just that format's file and is released before
    // the next one.
    const Unreplaceable locked(file, true);
    if (!locked.Held()) GTEST_SKIP() << "the file system cannot make a file unreplaceable for this user";
    busy_.clear();
    opened_.clear();
    std::string error;
    EXPECT_NE(Export(*f, format, file, error, true), 0);
    EXPECT_EQ(error, kExportTargetFailed);
    EXPECT_EQ(FileBytes(file), "old");
    EXPECT_EQ(busy_, (std::vector<bool>{true, false}));
    EXPECT_TRUE(opened_.empty());
  }
}

// Each format is written twice, first with opening asked for and then without. That makes ten
// exports, of which five open a file, and ten pairs of busy calls, or 20 entries.
TEST_F(FacilityExportTest, WrittenFilesOpenByTheirExtension) {
  auto f = Processed();
  const char* extensions[] = {".txt", ".csv", ".htm", ".xlsx", ".docx"};
  for (std::int32_t format = 0; format <= 4; ++format) {
    std::string error;
    const std::string file = Target(std::string("f") + extensions[format]);
    ASSERT_EQ(Export(*f, format, file, error, true), 0) << error;
    ASSERT_EQ(Export(*f, format, file, error, false), 0) << error;
    // Checked after the second export, so the last entry must still be the one from the first.
    EXPECT_EQ(opened_.back(), file + " " + extensions[format]);
  }
  EXPECT_EQ(opened_.size(), 5u);
  EXPECT_EQ(busy_.size(), 20u);
}

TEST_F(FacilityExportTest, ExportAndPrintAfterAReloadEqualThoseAfterProcessing) {
  auto processed = Processed();
  // Its first export has to process the period by itself, and must give the same result as the
  // facility that was processed beforehand.
  auto reloaded = Loaded();  // holds no bill yet
  const char* names[] = {"f.txt", "f.csv", "f.htm", "f.xlsx", "f.docx"};
  for (std::int32_t format = 0; format <= 4; ++format) {
    SCOPED_TRACE(format);
    std::string error;
    ASSERT_EQ(Export(*processed, format, Target(std::string("a") + names[format]), error), 0) << error;
    ASSERT_EQ(Export(*reloaded, format, Target(std::string("b") + names[format]), error), 0) << error;
    if (format == ReportExportFormat::Spreadsheet) {
      // The workbook carries the time it was made.
      EXPECT_EQ(ReadWith("read_xlsx.py", Target("af.xlsx")), ReadWith("read_xlsx.py", Target("bf.xlsx")));
    } else {
      // The other four formats carry nothing that varies between runs, so they must match to the
      // byte.
      EXPECT_EQ(FileBytes(Target(std::string("a") + names[format])),
                FileBytes(Target(std::string("b") + names[format])));
    }
  }
  EXPECT_TRUE(reloaded->HoldsPeriod(kStart, kEnd));

  // Another unprocessed facility, as the exports above have left a bill in the reloaded one.
  auto paper = Loaded();
  const FixedReportTextMeter printer(true);
  const std::vector<classReport> a =
      processed->AssemblyReports(kStart, kEnd, printer, std::vector<std::int32_t>{-1, 0});
  const std::vector<classReport> b = paper->AssemblyReports(kStart, kEnd, printer, std::vector<std::int32_t>{-1, 0});
  ASSERT_EQ(a[0].Count(), b[0].Count());
  ASSERT_GT(a[0].Count(), 0);
  // Count() is the last index, so the loop includes it. Only items with text are compared, and the
  // other page must have text at the same index.
  for (std::int32_t i = 0; i <= a[0].Count(); ++i) {
    const ReportItem x = a[0].ItemAt(i), y = b[0].ItemAt(i);
    if (x.Text() != nullptr) {
      ASSERT_NE(y.Text(), nullptr);
      EXPECT_EQ(x.Text()->Text, y.Text()->Text);
    }
  }
}

// Two refusals at different stages. A period that is not listed is turned down before the window
// is held, so no busy call is made. An unknown format is found only afterwards, so the window must
// be released again.
TEST_F(FacilityExportTest, AnUnlistedPeriodExportsNothing) {
  auto f = Loaded();
  std::string error;
  const std::string file = Target("x.txt");
  // Dates are counted in days, so kEnd + 1 ends a day later than the configured period.
  EXPECT_NE(f->ExportReports(kStart, kEnd + 1, file, {ReportExportFormat::Text, true}, error), 0);
  EXPECT_EQ(error, kOnlyConfiguredPeriods);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(busy_.empty()) << "refused before the main window was held";
  EXPECT_TRUE(opened_.empty());
  // An unknown format: nothing written either, the window given back.
  busy_.clear();
  EXPECT_NE(f->ExportReports(kStart, kEnd, file, {7, false}, error), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(busy_, (std::vector<bool>{true, false}));
}

// The facility holds a valid bill when another period is asked for. Screen and printer pages must
// both come back empty, with one message, and not show the bill that is held.
TEST_F(FacilityExportTest, AnUnlistedPeriodDrawsNoBillOfAnotherOne) {
  auto f = Processed();
  for (bool printer : {false, true}) {
    messages_.clear();
    const std::vector<classReport> reports =
        f->AssemblyReports(kStart, kEnd + 1, FixedReportTextMeter(printer), std::vector<std::int32_t>{-1, -1});
    ASSERT_EQ(reports.size(), 2u);
    // A count of -1 is an empty page, since Count() gives the index of the last item.
    EXPECT_EQ(reports[0].Count(), -1) << printer;
    EXPECT_EQ(messages_, std::vector<std::string>{kOnlyConfiguredPeriods});
  }
  // The refusal leaves the earlier bill in place.
  EXPECT_TRUE(f->HoldsPeriod(kStart, kEnd));
}

// "Copiar" puts the text export's lines on the clipboard, processing the
// period when the facility holds another; an unlisted period copies nothing.
TEST_F(FacilityExportTest, CopyPutsTheTextExportOnTheClipboardAndThePeriodsAreRestricted) {
  auto f = Loaded();  // holds no bill yet
  // A known text is put there first, so the refused copy can be seen to leave the clipboard alone.
  ASSERT_TRUE(WriteClipboardData("antes", 1));
  f->CopyReports(kStart, kEnd + 1);
  EXPECT_EQ(messages_, std::vector<std::string>{kOnlyConfiguredPeriods});
  ByteString clip;
  ASSERT_GT(ReadClipboardData(1, clip), 0);
  EXPECT_EQ(clip, "antes");

  f->CopyReports(kStart, kEnd);
  EXPECT_TRUE(f->HoldsPeriod(kStart, kEnd));
  std::string error;
  ASSERT_EQ(Export(*f, ReportExportFormat::Text, Target("f.txt"), error), 0) << error;
  ASSERT_GT(ReadClipboardData(1, clip), 0);
  // The copy is compared with a text file exported from the same facility, so the two outputs
  // cannot drift apart unnoticed.
  EXPECT_EQ(clip, FileBytes(Target("f.txt")));
  EXPECT_NE(clip.find("Consumo total [kWh]"), std::string::npos);

  const ReportPeriodDates dates = f->GetPeriodDates();
  EXPECT_TRUE(dates.Restricted);
  // The list offered to the user holds just the configured period, in keeping with the refusal of
  // kEnd + 1 above.
  EXPECT_EQ(dates.Periods, (std::vector<ReportPeriod>{{kStart, kEnd}}));
}

}  // namespace
}  // namespace vexor::test
