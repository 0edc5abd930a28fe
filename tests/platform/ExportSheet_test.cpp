/*
 * Covers the sheet export at two levels: the functions that turn a sheet into text, format codes
 * and column widths, and the files that WriteExportSheet puts on disk. The sheet built by Fixture
 * feeds the golden copies and the file tests alike, so changing one of its cells means changing
 * the golden files and the lines expected from both reader scripts. The workbook and the document
 * are read back by Python scripts in a process of their own, and those two tests are skipped where
 * the module they need is missing.
 */
#include "platform/ExportSheet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/DaySerial.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "support/CommandOutput.h"

namespace vexor {
namespace {

const std::filesystem::path kDir = VEXOR_PLATFORM_TESTS_DIR;

// Binary mode keeps each CR LF as it stands on disk. A file that cannot be opened reads as an
// empty string, so a caller that must tell the two apart has to check that the file exists first.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Byte for byte: the text files are read by other programs.
void ExpectGolden(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = kDir / "golden" / name;
  const char* update = std::getenv("VEXOR_UPDATE_GOLDEN");
  // Only the exact value 1 rewrites; a variable set to anything else still compares.
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    // The skip returns from this helper alone and the calling test goes on, so one update run
    // rewrites every golden file of that test although it is reported as skipped.
    GTEST_SKIP() << "rewrote " << path;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "missing " << path << " (run with VEXOR_UPDATE_GOLDEN=1)";
  EXPECT_EQ(ReadFile(path), bytes) << name << "; after a deliberate change rerun with VEXOR_UPDATE_GOLDEN=1";
}

// Builds a header and four rows in which nearly each cell is an edge case: markup characters, the
// separators of the text forms inside a text, a line break, broken UTF-8 with a control character,
// and texts such as "=1+1" that must not turn into formulas or numbers.
ExportSheet Fixture() {
  ExportCellStyle head;
  head.Bold = true;
  head.Color = 0xFF0000;  // blue
  head.Alignment = ExportAlignment::Center;
  ExportCellStyle money;
  money.Pattern = "#,##0.00";
  ExportCellStyle share;
  share.Pattern = "0.0%";
  share.FontSize = 8;
  ExportCellStyle when;
  // Minutes are nn because mm is the month; the workbook's format code has to turn nn into mm.
  when.Pattern = "dd/mm/yyyy hh:nn";
  ExportSheet sheet;
  // The colon is deliberate: the workbook's sheet name must come back with a space in its place,
  // while the document's heading keeps it.
  sheet.Title = "Faturamento: ação";
  sheet.Rows = {
      {ExportCell::Text("Descrição", head), ExportCell::Text("Valor", head), ExportCell::Text("Parcela", head),
       ExportCell::Text("Data", head)},
      {ExportCell::Text("Ação é ótima"), ExportCell::Number(1234.5, money), ExportCell::Number(0.0523, share),
       ExportCell::Date(DateTimeSerial(2020, 12, 31, 23, 59, 0), when)},
      {ExportCell::Text("&<>\" tags <b>"), ExportCell::Number(-3, money), ExportCell::Empty(),
       ExportCell::Text("=1+1")},
      {ExportCell::Text("a;b"), ExportCell::Text("tab\there"), ExportCell::Text("linha 1\nlinha 2"),
       ExportCell::Text("bad \xFF\xC3( end\x01")},
      {ExportCell::Empty(), ExportCell::Number(0.25), ExportCell::Text("-2"), ExportCell::Text("@x")},
  };
  return sheet;
}

// A byte that cannot belong to valid UTF-8 becomes its own U+FFFD (EF BF BD), so the two bytes C0
// AF give two marks and ED A0 80 gives three. Control characters are dropped without a mark,
// except tab, CR and LF.
TEST(ExportSheet, CleansTextsFromOutside) {
  EXPECT_EQ(CleanExportText("ok\xFF!"), "ok\xEF\xBF\xBD!");
  EXPECT_EQ(CleanExportText("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong "/"
  EXPECT_EQ(CleanExportText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  // The length 11 is given because the text holds a NUL, at which a plain literal would end. NUL,
  // 1F and the noncharacter U+FFFE go, leaving six characters.
  EXPECT_EQ(CleanExportText(std::string("a\0b\x1F\tc\r\n\xEF\xBF\xBE", 11)), "ab\tc\r\n");
  EXPECT_EQ(CleanExportText("Ação"), "Ação");
}

TEST(ExportSheet, TextFormsMatchTheirGoldenCopies) {
  const ExportSheet sheet = Fixture();
  ExpectGolden("export.txt", ExportTxtText(sheet));
  ExpectGolden("export.csv", ExportCsvText(sheet));
  ExpectGolden("export.htm", ExportHtmText(sheet));
}

// An empty cell adds nothing but keeps its place between separators, while a zero is written out:
// three cells give two separators around the 0, then CR LF.
TEST(ExportSheet, EmptyCellsStayEmpty) {
  ExportSheet sheet;
  sheet.Rows = {{ExportCell::Empty(), ExportCell::Number(0), ExportCell::Empty()}};
  EXPECT_EQ(ExportCsvText(sheet), ";0;\r\n");
  EXPECT_EQ(ExportTxtText(sheet), "\t0\t\r\n");
}

// Letters that are plain text in a number pattern are escaped one by one, so "kWh" becomes \k\W\h,
// while digits, percent signs and parentheses pass as they are. Without a pattern a number has no
// code at all, but a date still gets day, month, year and time, since otherwise it would show as a
// bare number.
TEST(ExportSheet, FormatCodes) {
  struct Case {
    ExportCell::Kind kind;
    const char* pattern;
    const char* code;
  } cases[] = {
      {ExportCell::Kind::Number, "#,###,##0.0", "#,###,##0.0"},
      {ExportCell::Kind::Number, "(0.0%)", "(0.0%)"},
      {ExportCell::Kind::Number, "0.0 kWh", "0.0 \\k\\W\\h"},
      {ExportCell::Kind::Number, "", ""},
      {ExportCell::Kind::Date, "dd/mm/yyyy hh:nn", "dd/mm/yyyy hh:mm"},
      {ExportCell::Kind::Date, "dd.mm.yyyy \\à\\s hh:nn", "dd\\.mm\\.yyyy \\\xC3\\\xA0\\s hh:mm"},
      {ExportCell::Kind::Date, "", "dd/mm/yyyy hh:mm"},
  };
  for (const auto& c : cases) {
    ExportCell cell{c.kind, 0, {}, {}};
    cell.style.Pattern = c.pattern;
    EXPECT_EQ(ExportFormatCode(cell), c.code) << c.pattern;
  }
}

// The width is characters times font size over 11, plus 2, and the widest cell decides, not the
// longest text: a large font can make a shorter text win.
TEST(ExportSheet, ColumnWidthsCoverEveryShownText) {
  ExportCellStyle trimmed;
  trimmed.Pattern = "#,##0.##";
  ExportCellStyle big = trimmed;
  big.FontSize = 22;
  ExportSheet sheet;
  // 100 shows three characters, 1.25 four and -0.5 four; the general form
  // of a third fifteen digits and more.
  sheet.Rows = {{ExportCell::Number(100, trimmed), ExportCell::Number(1.0 / 3)},
                {ExportCell::Number(1.25, trimmed), ExportCell::Number(1e6)},
                {ExportCell::Number(-0.5, trimmed), ExportCell::Text("x", big)}};
  const std::vector<double> widths = ExportColumnWidths(sheet);
  ASSERT_EQ(widths.size(), 2u);
  // Four characters at size 10 need about 5.64. This is a lower bound only, whereas the next
  // column is checked exactly.
  EXPECT_GE(widths[0], 4 * 10 / 11.0 + 2);
  EXPECT_DOUBLE_EQ(widths[1], 17 * 10 / 11.0 + 2);  // "0,333333333333333"
  // At size 22 each character counts double, so twenty of them give 20 * 2 + 2 = 42 and beat the
  // 17 characters of the third, which need about 17.45.
  sheet.Rows[2][1] = ExportCell::Text(std::string(20, 'x'), big);
  EXPECT_DOUBLE_EQ(ExportColumnWidths(sheet)[1], 20 * 2 + 2);
}

// Runs a reader script under the system's Python; empty when it fails.
std::string RunReader(const std::string& script, const std::filesystem::path& file) {
  // Standard error joins the output, so a Python traceback ends up in the text that a failing test
  // prints.
  const std::string command = "/usr/bin/python3 '" + (kDir / script).string() + "' '" + file.string() + "' 2>&1";
  const test::CommandOutput out = test::RunCommand(command);
  // A failed run still returns its output, behind "failed: ", so the callers' searches miss and
  // their messages show why.
  return out.Ok() ? out.Text : "failed: " + out.Text;
}

// False both when the import fails and when there is no python3 at that path, since the shell's
// exit status is nonzero in either case.
bool HasModule(const char* module) {
  return std::system(("/usr/bin/python3 -c 'import " + std::string(module) + "' 2>/dev/null").c_str()) == 0;
}

TEST(ExportSheet, WorkbookKeepsNumbersFormatsFontsAndWidths) {
  if (!HasModule("openpyxl")) VEXOR_SKIP_WITHOUT_PEER() << "python3-openpyxl is missing (scripts/deps.sh installs it)";
  test::TempDir dir;
  const auto file = dir / "relatório.xlsx";
  const ExportStatus status = WriteExportSheet(Fixture(), file, 3);
  ASSERT_TRUE(status.ok()) << status.Text;
  const std::string out = RunReader("read_xlsx.py", file);
  // Each line holds the cell, its Python type and value, the format code, then font, bold, size
  // and alignment. Values are printed as Python literals, hence the backslash in 'tab\\there'. The
  // newline added in the search stops a longer line from passing for an expected one.
  for (const char* line : {
           "sheet Faturamento  ação",
           "A1 str 'Descrição' 'General' Arial True 10.0 center",
           "B2 float 1234.5 '#,##0.00' Arial False 10.0 None",
           "C2 float 0.0523 '0.0%' Arial False 8.0 None",
           "D2 datetime datetime.datetime(2020, 12, 31, 23, 59) 'dd/mm/yyyy hh:mm' Arial False 10.0 None",
           "B3 int -3 '#,##0.00' Arial False 10.0 None",
           "D3 str '=1+1' 'General' Arial False 10.0 None",
           "B4 str 'tab\\there' 'General' Arial False 10.0 None",
           "D4 str 'bad \xEF\xBF\xBD\xEF\xBF\xBD( end' 'General' Arial False 10.0 None",
           "B5 float 0.25 'General' Arial False 10.0 None",
       })
    EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line << "\n in:\n" << out;
  // The missing cells are absent, not zero.
  EXPECT_EQ(out.find("\nC3 "), std::string::npos) << out;
  EXPECT_EQ(out.find("\nA5 "), std::string::npos) << out;
  // Widths follow the widest text: "&<>\" tags <b>" is the widest of column A.
  const std::vector<double> widths = ExportColumnWidths(Fixture());
  ASSERT_EQ(widths.size(), 4u);
  // The widest text of column A has 13 characters at size 10: 13 * 10 / 11 + 2, about 13.82. The
  // width read from the file, 14.57, is a little larger, so the two are checked apart.
  EXPECT_NEAR(widths[0], 13 * 10 / 11.0 + 2, 1e-9);
  EXPECT_GT(widths[0], widths[1]);
  EXPECT_NE(out.find("width A 14.57\n"), std::string::npos) << out;
  EXPECT_NE(out.find("width D "), std::string::npos) << out;
}

TEST(ExportSheet, DocumentKeepsTextsOnA4WithMargins) {
  if (!HasModule("docx")) VEXOR_SKIP_WITHOUT_PEER() << "python3-docx is missing (scripts/deps.sh installs it)";
  test::TempDir dir;
  const auto file = dir / "relatório.docx";
  const ExportStatus status = WriteExportSheet(Fixture(), file, 4);
  ASSERT_TRUE(status.ok()) << status.Text;
  const std::string out = RunReader("read_docx.py", file);
  // Unlike the workbook, the document holds shown texts, in Brazilian form: 1234.5 under
  // "#,##0.00" reads 1.234,50 and 0.0523 under "0.0%" reads 5,2%.
  for (const char* line : {
           "paragraph 'Faturamento: ação'",
           "row 0 ['Descrição', 'Valor', 'Parcela', 'Data']",
           "row 1 ['Ação é ótima', '1.234,50', '5,2%', '31/12/2020 23:59']",
           "row 2 ['&<>\" tags <b>', '-3,00', '', '=1+1']",
           "row 3 ['a;b', 'tab\\there', 'linha 1\\nlinha 2', 'bad \xEF\xBF\xBD\xEF\xBF\xBD( end']",
           "row 4 ['', '0,25', '-2', '@x']",
           "font Arial 10.0 None",
           "page 210 297",
           "margins 25 15 25 25",
       })
    EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line << "\n in:\n" << out;
}

TEST(ExportSheet, EveryFormatReplacesAReadOnlyFileAndKeepsAFolder) {
  test::TempDir dir;
  for (std::int32_t code = 0; code <= 4; ++code) {
    SCOPED_TRACE(code);
    const auto file = dir / ("file" + std::to_string(code));
    { std::ofstream(file) << "old"; }
    // With mode 0400 an ordinary user cannot write into the file, so success means that a new file
    // took its place; the mode 0644 below is that of the new file.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EXPECT_TRUE(WriteExportSheet(Fixture(), file, code).ok());
    EXPECT_NE(ReadFile(file), "old");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    const auto folder = dir / ("folder" + std::to_string(code));
    std::filesystem::create_directory(folder);
    { std::ofstream(folder / "inside") << "kept"; }
    const ExportStatus status = WriteExportSheet(Fixture(), folder, code);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.Text, kExportTargetFailed);
    EXPECT_EQ(ReadFile(folder / "inside"), "kept");
  }
  // Nothing temporary is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".XXXXXX"), std::string::npos);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  // Five files and five folders, one of each per format code. A leftover under any other name
  // would raise the count, which the name search above would not notice.
  EXPECT_EQ(files, 10u);
  EXPECT_FALSE(WriteExportSheet(Fixture(), dir / "x", 5).ok());
}

}  // namespace
}  // namespace vexor
