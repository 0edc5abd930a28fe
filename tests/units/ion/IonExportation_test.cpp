// The ION meter's exports over records the test writes: the interval table
// (grid, formulas, inserted intervals, text and workbook, failures) and the
// CCEE files (periods, layouts, compositions, residuals, names, the
// maintenance's writers), read back by xmllint and openpyxl.
#include "units/ion/IonExportation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/AppSettings.h"
#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/CommandOutput.h"
#include "support/DataHome.h"
#include "support/GoldenText.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "support/UnitFileCut.h"
#include "support/UnitTypesRegistered.h"
#include "support/UnreadWords.h"
#include "units/framework/UnitTypes.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/ion/ion_fixture.h"

namespace vexor::ion {
namespace {

namespace fs = std::filesystem;
// Names the unit's database and comes back as the serial number in the CCEE XML.
constexpr const char* kId = "00004321";

// "Ep+", "Ep-", "Eq+", "Eq-", "Vf1", "Vf2", "Vf3", "I1", "I2", "I3".
using Values = std::array<float, 10>;

// Gives each test its own temporary data home with a fresh ION database and two empty folders for
// the CCEE files. Tests fill the table through `Records`, export, and read the result back through
// `Read`, `Lines` and `Fields`.
class IonExports : public ::testing::Test {
 protected:
  void SetUp() override {
    // These settings live outside the fixture, so they are set again for each test rather than
    // inherited from an earlier one.
    DateFormatLong = "dd.mm.yyyy";
    DateFormatShort = "dd.mm.yy";
    ASSERT_TRUE(home.ready);
    // Its data synchronised with the server: a loss waits for the server's copy.
    ASSERT_TRUE(test::CreateIonDatabase(kId, {{"Auto-sincronismo - dados", DaoValue(true)}}).ok());
    // The CCEE writers take an opened folder, so both must exist before `XmlDir` or `TxtDir` is
    // called.
    fs::create_directories(xml);
    fs::create_directories(txt);
  }
  static std::string Db() { return test::IonDatabasePath(kId); }
  std::string Xml() const { return xml.string() + "/"; }
  std::string Txt() const { return txt.string() + "/"; }
  OpenFolder XmlDir() const { return OpenFolder::Open(Xml()); }
  // The folder is opened anew at each call, so a test that deletes and recreates it gets the new
  // one.
  OpenFolder TxtDir() const { return OpenFolder::Open(Txt()); }
  // Appends the records in one transaction. An assertion that fails here returns from this helper
  // alone; the calling test goes on.
  static void Records(const std::vector<std::pair<double, Values>>& records) {
    static const char* kFields[10] = {"Ep+", "Ep-", "Eq+", "Eq-", "Vf1", "Vf2", "Vf3", "I1", "I2", "I3"};
    auto db = DaoDatabase::Open(Db());
    ASSERT_TRUE(db);
    DaoTransaction tx(*db);
    ASSERT_TRUE(tx.Begin().ok());
    auto rs = db->OpenRecordset("Medições");
    ASSERT_TRUE(rs);
    for (const auto& [t, v] : records) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(t)).ok());
      // The floats are widened as they are: 0.1f is stored as about 0.1000000015, a difference the
      // XML residuals bring out. `kFields` must keep the order of `Values`.
      for (int k = 0; k < 10; ++k) ASSERT_TRUE(rs->SetField(kFields[k], DaoValue(double(v[k]))).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    ASSERT_TRUE(tx.Commit().ok());
  }
  // Binary mode keeps the CR LF pairs, and the conversion lets the text be compared with the UTF-8
  // literals here. A file that cannot be opened reads as an empty string.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return Win1252ToUtf8(ss.str());
  }
  // Splits at CR LF and keeps what follows the last one, so a text ending in CR LF yields a final
  // empty entry. The line counts in the tests therefore also show that the table does not end in a
  // line break.
  static std::vector<std::string> Lines(const fs::path& path) {
    const std::string text = Read(path);
    std::vector<std::string> out;
    for (std::size_t at = 0;;) {
      const std::size_t end = text.find("\r\n", at);
      out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 2;
    }
    return out;
  }
  // Empty fields between tabs are kept, but a trailing tab adds no empty field at the end.
  static std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, '\t');) out.push_back(f);
    return out;
  }
  // Type 0 writes the workbook and 1 the text; 0 is returned on success. `merge` puts date and
  // time in one column, which moves the values one field to the left: the first energy is field 1
  // instead of 2.
  std::int32_t Export(const std::string& name, std::int32_t type, bool merge, bool insert, std::int32_t interval,
                      double start, double end) {
    return ExportRecords(Db(), (dir / name).string(), type, start, end,
                         BuildExportationOptions(kExportOptions, {merge, false, false, insert, interval}), error);
  }
  // Directory iteration has no defined order, so the names are sorted; their timestamps then put
  // the oldest day first.
  std::vector<std::string> Listing(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Every 5 minutes from 14 October 2020 00:05 to 5 November 10:00: 100 Wh
  // consumed, 20 Wh generated, 30 varh and 4 varh.
  static void MonthOfRecords() {
    std::vector<std::pair<double, Values>> records;
    const double first = DateSerial(2020, 10, 14), last = DateTimeSerial(2020, 11, 5, 10, 0, 0);
    for (int i = 1;; ++i) {
      // Each time is computed from the start rather than from the previous one, so rounding does
      // not build up. Counting from 1 leaves out midnight of the 14th, a reading that belongs to
      // the day before.
      const double t = AddSeconds(first, std::int64_t{300} * i);
      // The last time is itself included, giving 22 × 288 + 120 = 6456 records.
      if (CompareSeconds(t, last) > 0) break;
      records.push_back({t, Values{100, 20, 30, 4, 0, 0, 0, 0, 0, 0}});
    }
    Records(records);
  }
  static fs::path Golden(const std::string& name) { return test::TestSourceDir(__FILE__) / "golden" / name; }

  // Declared first because the data home and both folders are built from its path, and so removed
  // last.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  fs::path xml = dir.path() / "x", txt = dir.path() / "t";
  std::string error;
};

const double kDay = DateSerial(2020, 10, 14);
// Minutes may run past the day: 1440 is the next midnight and 1445 is 00:05 of the following day.
double At(double day, int minutes) { return AddSeconds(day, std::int64_t{60} * minutes); }

// An interval is stamped with its end and includes it: the record of 00:45 counts in the third.
// Energies are summed, voltages averaged, and powers scaled by the number of records present.
TEST_F(IonExports, FifteenMinuteIntervalsWithMissingRecords) {
  // 00:05 and 00:10 of the first interval, 00:20 alone in the second, the
  // third complete, the fourth empty.
  Records({{At(kDay, 5), {100, 10, 50, 5, 220, 221, 222, 10, 11, 12}},
           {At(kDay, 10), {200, 20, 70, 15, 224, 225, 226, 12, 13, 14}},
           {At(kDay, 20), {300, 0, 30, 0, 230, 230, 230, 20, 20, 20}},
           {At(kDay, 35), {50, 0, 0, 0, 200, 200, 200, 1, 1, 1}},
           {At(kDay, 40), {50, 0, 0, 0, 200, 200, 200, 1, 1, 1}},
           {At(kDay, 45), {50, 0, 0, 0, 200, 200, 200, 1, 1, 1}}});
  ASSERT_EQ(Export("i.txt", 1, false, true, 15, kDay, At(kDay, 60)), 0) << error;
  test::ExpectGoldenFile(Golden("interval_15_inserted.txt"), Read(dir / "i.txt"));
  const std::vector<std::string> lines = Lines(dir / "i.txt");
  // Two heading lines, then the four quarter hours; the data starts at index 2.
  ASSERT_EQ(lines.size(), 2u + 4u);
  const std::vector<std::string> first = Fields(lines[2]);
  EXPECT_EQ(first[1], "00:15:00");
  EXPECT_EQ(first[2], "0,3");   // 100 + 200 Wh
  // Dividing by the records present keeps a gap from lowering the power: the complete third
  // interval gives 12 / 3 × 0,15 = 0,6 by the same rule.
  EXPECT_EQ(first[6], "1,8");   // the mean power of the two records: 12 / 2 × 0.3
  EXPECT_EQ(first[10], "222");  // (220 + 224) / 2
  const std::vector<std::string> empty = Fields(lines[5]);
  EXPECT_EQ(empty[1], "01:00:00");
  // An inserted interval carries zeros in its fourteen values, not blanks.
  EXPECT_EQ(std::count(empty.begin() + 2, empty.end(), "0"), 14);
  // Without inserting, the empty interval has no line.
  ASSERT_EQ(Export("n.txt", 1, true, false, 15, kDay, At(kDay, 60)), 0) << error;
  EXPECT_EQ(Lines(dir / "n.txt").size(), 2u + 3u);
  EXPECT_EQ(Fields(Lines(dir / "n.txt")[2])[0], "14/10/2020 00:15:00");
}

// Five records of 10 Wh at 10:05, 10:10, 10:15, 10:30 and 10:35 show which side of each limit a
// record falls on.
TEST_F(IonExports, PeriodEdgesAndIntervalGrids) {
  const Values v{10, 0, 0, 0, 220, 220, 220, 5, 5, 5};
  Records({{At(kDay, 605), v}, {At(kDay, 610), v}, {At(kDay, 615), v}, {At(kDay, 630), v}, {At(kDay, 635), v}});
  // From 10:07 at 15 minutes: the first interval is 10:00 to 10:15 with the
  // records after 10:07; the one at the end is in, the one after it out.
  ASSERT_EQ(Export("a.txt", 1, true, false, 15, At(kDay, 607), At(kDay, 630)), 0) << error;
  std::vector<std::string> lines = Lines(dir / "a.txt");
  ASSERT_EQ(lines.size(), 2u + 2u);
  EXPECT_EQ(Fields(lines[2])[0], "14/10/2020 10:15:00");
  // 10:10 and 10:15 add up to 20 Wh. 10:05 is inside the interval but before the start asked for,
  // so it does not count.
  EXPECT_EQ(Fields(lines[2])[1], "0,02");
  EXPECT_EQ(Fields(lines[3])[0], "14/10/2020 10:30:00");
  EXPECT_EQ(Fields(lines[3])[1], "0,01");
  // At 5 minutes every record is its own line, its powers 12 times its energies.
  ASSERT_EQ(Export("b.txt", 1, false, false, 5, At(kDay, 600), At(kDay, 635)), 0) << error;
  lines = Lines(dir / "b.txt");
  // Nothing is inserted here, so the gap between 10:15 and 10:30 adds no lines.
  ASSERT_EQ(lines.size(), 2u + 5u);
  EXPECT_EQ(Fields(lines[2])[1], "10:05:00");
  EXPECT_EQ(Fields(lines[2])[6], "0,12");
  // A day at 1440 minutes: one line, stamped the next midnight.
  ASSERT_EQ(Export("c.txt", 1, false, false, 1440, kDay, kDay + 1), 0) << error;
  lines = Lines(dir / "c.txt");
  ASSERT_EQ(lines.size(), 2u + 1u);
  EXPECT_EQ(Fields(lines[2])[0], "15/10/2020");
  EXPECT_EQ(Fields(lines[2])[1], "00:00:00");
  // All five records, 50 Wh, fall into the single line.
  EXPECT_EQ(Fields(lines[2])[2], "0,05");
}

// Five records make one complete quarter hour, one with two records and one with none, which is
// inserted. The workbook is checked through the text a separate reader prints.
TEST_F(IonExports, WorkbookReadBackWithRedIncompleteIntervals) {
  const Values v{1500, 0, 0, 0, 220, 220, 220, 5, 5, 5};
  Records({{At(kDay, 5), v}, {At(kDay, 10), v}, {At(kDay, 15), v}, {At(kDay, 20), v}, {At(kDay, 25), v}});
  ASSERT_EQ(Export("w.xlsx", 0, false, true, 15, kDay, At(kDay, 45)), 0) << error;
  // Standard error is merged in, so a reader that fails shows its message in the assertion.
  const test::CommandOutput r = test::RunCommand(
      "/usr/bin/python3 '" + (fs::path(VEXOR_TEST_SOURCE_ROOT) / "tests/support/interval_xlsx_reader.py").string() +
      "' '" + (dir / "w.xlsx").string() + "' 2>&1");
  ASSERT_TRUE(r.Ok()) << r.Text;
  EXPECT_NE(r.Text.find("sheet 14-10-20 00.00 - 14-10-20 00.45\n"), std::string::npos) << r.Text;
  EXPECT_NE(r.Text.find("second True\nrows 3\n"), std::string::npos) << r.Text;
  // Complete: black; two records and none: red over C to P.
  EXPECT_NE(r.Text.find("3 2020-10-14 00:00:00 [datetime.time(0, 15), 4.5, 0, 0, 0, 18,"), std::string::npos) << r.Text;
  // The dash means no red range on row 3, the first data row after the two heading rows.
  EXPECT_NE(r.Text.find("#,###,##0 -\n4 "), std::string::npos) << r.Text;
  // Two records give 3 kWh, yet the power is still 12 / 2 × 3 = 18, the same as 12 / 3 × 4,5 in
  // the complete interval.
  EXPECT_NE(r.Text.find("[datetime.time(0, 30), 3, 0, 0, 0, 18,"), std::string::npos) << r.Text;
  EXPECT_NE(r.Text.find("#,###,##0 C:P\n5 "), std::string::npos) << r.Text;
  // A first and a last occurrence at different places prove that the red range is printed at least
  // twice, for rows 4 and 5.
  EXPECT_NE(r.Text.find("#,###,##0 C:P\n"), r.Text.rfind("#,###,##0 C:P\n")) << "both incomplete lines";
}

// A refusal must come before the target is opened for writing, or the older export would be lost.
TEST_F(IonExports, RefusedAsksLeaveTheTargetAsItWas) {
  Records({{At(kDay, 5), Values{}}});
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // export runs.
  std::ofstream(dir / "old.txt") << "old";
  for (const std::int32_t type : {2, -1, 7}) {
    // Cleared so that the message from the previous type cannot satisfy the check.
    error.clear();
    EXPECT_EQ(Export("old.txt", type, false, false, 15, kDay, kDay + 1), ExportationStatus::Failed) << type;
    EXPECT_EQ(error, "Tipo de arquivo desconhecido.");
    EXPECT_EQ(Read(dir / "old.txt"), "old");
  }
  EXPECT_EQ(ExportRecords(Db() + ".none", (dir / "old.txt").string(), 1, kDay, kDay + 1,
                          BuildExportationOptions(kExportOptions, {false, false, false, false, 15}), error),
            ExportationStatus::Failed);
  EXPECT_NE(error, "");
  EXPECT_EQ(Read(dir / "old.txt"), "old");
}

// With start and end at zero the export picks the period itself: whole months for the text, whole
// days for the XML, leaving out what it has already written.
TEST_F(IonExports, CceeFilesOfWholeMonthsAndDays) {
  MonthOfRecords();
  const exports::CceeWriteResult t = ExportCCEETxt_PM_ION(Db(), TxtDir(), 0, 0, "", "", "", "", false);
  ASSERT_EQ(t.Error, "");
  ASSERT_EQ(t.Files.size(), 1u) << "October only: November's last record is not stored yet";
  EXPECT_EQ(t.Files[0].Result, 0);
  test::ExpectGoldenFile(Golden("ccee_2020_10.txt"), Read(txt / "Agente-Ativo (2020.10).txt"));

  const exports::CceeWriteResult x = ExportCCEEXml_PM_ION(Db(), XmlDir(), 0, 0, "", "", false);
  ASSERT_EQ(x.Error, "");
  // 18 days of October and 4 of November; the 5th stops at 10:00 and is not yet whole.
  ASSERT_EQ(x.Files.size(), 22u) << "14 October to 4 November";
  const std::vector<std::string> names = Listing(xml);
  // A file is stamped with the midnight that ends its day, so 14 October is named 20201015. The
  // word in the middle stands in when no name is given.
  EXPECT_EQ(names.front(), "SCDE_Identificação_ME_20201015000000.xml");
  EXPECT_EQ(names.back(), "SCDE_Identificação_ME_20201105000000.xml");
  std::string all;
  for (const std::string& n : names) all += " '" + (xml / n).string() + "'";
  const test::CommandOutput lint = test::RunCommand("xmllint --noout" + all + " 2>&1");
  EXPECT_TRUE(lint.Ok()) << lint.Text;
  const std::string day = Read(xml / names.front());
  EXPECT_NE(day.find("<nmro_serie>00004321</nmro_serie>"), std::string::npos);
  // 288 five-minute readings of six lines each, plus ten lines around them: 1738 line breaks.
  EXPECT_EQ(std::count(day.begin(), day.end(), '\n'), 10 + 288 * 6);
  // The complete day ends with the next midnight's reading.
  EXPECT_NE(day.find("<leitura_energ data=\"2020-10-15\" hora=\"00:00:00\">\r\n<e_atv_in>0.100</e_atv_in>\r\n"
                     "<e_atv_out>0.020</e_atv_out>\r\n<e_rtv_in>0.030</e_rtv_in>\r\n<e_rtv_out>0.004</e_rtv_out>"),
            std::string::npos);
  // First and last occurrence coincide, so midnight appears once: the reading at 00:00 of the 14th
  // would belong to the file of the 13th.
  EXPECT_EQ(day.find("hora=\"00:00:00\""), day.rfind("hora=\"00:00:00\"")) << "not the day's own midnight";

  // A second run writes nothing.
  EXPECT_TRUE(ExportCCEETxt_PM_ION(Db(), TxtDir(), 0, 0, "", "", "", "", false).Files.empty());
  EXPECT_TRUE(ExportCCEEXml_PM_ION(Db(), XmlDir(), 0, 0, "", "", false).Files.empty());
}

// A folder swapped for a link to an outside folder after it was opened and
// before the writer writes: every file lands in the folder opened (moved
// aside), none outside, each named by the path the folder was opened at.
TEST_F(IonExports, CceeFilesGoIntoTheFolderOpenedWhateverTakesItsPlace) {
  // Both kinds export the same stored month; writing the XML first does not mark the text as done.
  MonthOfRecords();
  const fs::path outside = dir / "fora";
  fs::create_directories(outside);
  for (const bool isXml : {true, false}) {
    const fs::path folder = isXml ? xml : txt, moved = folder.string() + " (movida)";
    SCOPED_TRACE(folder);
    const OpenFolder open = OpenFolder::Open(folder.string());
    // The rename leaves the opened directory itself unchanged. A writer that looked the path up
    // again would follow the link and leave its files in `outside`.
    fs::rename(folder, moved);
    fs::create_directory_symlink(outside, folder);
    const exports::CceeWriteResult r = isXml ? ExportCCEEXml_PM_ION(Db(), open, 0, 0, "", "", false)
                                             : ExportCCEETxt_PM_ION(Db(), open, 0, 0, "", "", "", "", false);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.Files.size(), isXml ? 22u : 1u);
    for (const ExportedFile& f : r.Files) {
      EXPECT_EQ(f.Result, 0);
      // The reported name keeps the path given at opening, though the file now lies under `moved`,
      // where the next check looks for it.
      EXPECT_EQ(f.FileName.rfind(folder.string() + "/", 0), 0u) << f.FileName;
      EXPECT_TRUE(fs::is_regular_file(moved / fs::path(f.FileName).filename())) << f.FileName;
    }
    EXPECT_TRUE(fs::is_empty(outside));
    // Removes the link, not the folder it points to, so the real folder can take its name back.
    fs::remove(folder);
    fs::rename(moved, folder);
  }
}

// Composition 0 writes the consumed energy, 1 the generated, 2 consumed minus generated and 3 the
// reverse. The first hour, with 1,0 and 1,5 kWh, tells them apart.
TEST_F(IonExports, CceeCompositionsAndResiduals) {
  const double jan = DateSerial(2021, 1, 1);
  // One record in each of the first five hours, so each line of the text comes from a single
  // reading.
  Records({{At(jan, 5), {1000, 1500, 0, 0, 0, 0, 0, 0, 0, 0}},
           {At(jan, 65), {0.4f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
           {At(jan, 125), {0.4f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
           {At(jan, 185), {0.4f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
           {At(jan, 245), {0.4f, 0, 0, 0, 0, 0, 0, 0, 0, 0}}});
  const double feb = DateSerial(2021, 2, 1);
  // Exports January into an emptied folder and returns hours 1 to 5, which follow four heading
  // lines. An explicit period can be exported again, unlike one left at zero.
  const auto hours = [&](const std::string& composition, bool propagate) {
    fs::remove_all(txt);
    fs::create_directories(txt);
    const exports::CceeWriteResult r =
        ExportCCEETxt_PM_ION(Db(), TxtDir(), jan, feb, "A", "B", "T", composition, propagate);
    EXPECT_EQ(r.Files.size(), 1u) << composition;
    const std::vector<std::string> lines = Lines(txt / "A-B (2021.01).txt");
    // A text that is too short gives an empty list, so the comparison fails instead of reading
    // past the end.
    if (lines.size() < 9) return std::vector<std::string>{};
    return std::vector<std::string>(lines.begin() + 4, lines.begin() + 9);
  };
  EXPECT_EQ(hours("2", false), (std::vector<std::string>{"1;-0,500", "2;0,000", "3;0,000", "4;0,000", "5;0,000"}));
  EXPECT_EQ(hours("3", false), (std::vector<std::string>{"1;0,500", "2;0,000", "3;0,000", "4;0,000", "5;0,000"}));
  // 0.0004 kWh an hour: the residue after three hours is 0.0002, so the
  // fourth gives 0.001.
  EXPECT_EQ(hours("0", true), (std::vector<std::string>{"1;1,000", "2;0,000", "3;0,001", "4;0,000", "5;0,001"}));
  // Without carrying, each hour is rounded alone: 0,0004 gives 0,000 four times and nothing adds
  // up.
  hours("0", false);
  const std::string plain = Read(txt / "A-B (2021.01).txt");
  // Hour 6 has no record and is left blank, which keeps it distinct from an hour measured as zero.
  EXPECT_NE(plain.find("2;0,000\r\n3;0,000\r\n4;0,000\r\n5;0,000\r\n6;\r\n"), std::string::npos);
  // An unknown composition and an empty one both fall back to composition 0.
  for (const char* same : {"5", ""}) {
    hours(same, false);
    EXPECT_EQ(Read(txt / "A-B (2021.01).txt"), plain) << same;
  }
  EXPECT_EQ(hours("1", false)[0], "1;1,500");
}

// Readings at 00:05, 12:00 and the next midnight make up 1 January in spite of the gaps. The one
// at 00:05 on the 2nd shows that the day is over and must not appear in its file.
TEST_F(IonExports, CceeXmlOfTheReadingsPresent) {
  const double jan = DateSerial(2021, 1, 1);
  Records({{At(jan, 5), {1000.5f, 1.4f, 2, 3, 0, 0, 0, 0, 0, 0}},
           {At(jan, 720), {0.4f, 0.6f, 0, 0, 0, 0, 0, 0, 0, 0}},
           {At(jan, 1440), {0.4f, 0.6f, 0, 0, 0, 0, 0, 0, 0, 0}},
           {At(jan, 1445), {7, 7, 7, 7, 0, 0, 0, 0, 0, 0}}});
  // The generator's view, residuals carried, a name with a character XML escapes.
  const exports::CceeWriteResult r = ExportCCEEXml_PM_ION(Db(), XmlDir(), 0, 0, "PONTO&1", "1", true);
  ASSERT_EQ(r.Error, "");
  ASSERT_EQ(r.Files.size(), 1u);
  // The file name keeps the ampersand as typed; inside the XML it has to be escaped, or xmllint
  // would reject the file.
  const fs::path file = xml / "SCDE_PONTO&1_ME_20210102000000.xml";
  test::ExpectGoldenFile(Golden("ccee_20210101.xml"), Read(file));
  // The single quotes also keep the shell from taking the ampersand as an operator.
  const test::CommandOutput lint = test::RunCommand("xmllint --noout '" + file.string() + "' 2>&1");
  EXPECT_TRUE(lint.Ok()) << lint.Text;
}

// The XML carries each field's own value divided by 1000, not the seven-digit
// decimal the TXT writer adds: five residues of 0.1 Wh are then a hair above
// 0.0005 kWh and the fifth reading writes 0.001, where the decimal's exact
// 0.0005 would round to 0.000.
TEST_F(IonExports, CceeXmlCarriesTheFieldsOwnValue) {
  const double jan = DateSerial(2021, 1, 1);
  std::vector<std::pair<double, Values>> records;
  // The float nearest 0.1 is slightly larger, so five of them over 1000 give about
  // 0.0005000000075, just past the rounding limit.
  for (int k = 1; k <= 5; ++k) records.push_back({At(jan, 5 * k), {0.1f, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
  records.push_back({At(jan, 1445), {}});  // the day is then whole
  Records(records);
  const exports::CceeWriteResult r = ExportCCEEXml_PM_ION(Db(), XmlDir(), 0, 0, "PONTO", "0", true);
  ASSERT_EQ(r.Error, "");
  std::vector<std::string> in;
  for (const std::string& line : Lines(xml / "SCDE_PONTO_ME_20210102000000.xml"))
    if (line.starts_with("<e_atv_in>")) in.push_back(line);
  // Guards the `begin() + 5` below, since the day's file could hold fewer readings.
  ASSERT_GE(in.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(in.begin(), in.begin() + 5),
            (std::vector<std::string>{"<e_atv_in>0.000</e_atv_in>", "<e_atv_in>0.000</e_atv_in>",
                                      "<e_atv_in>0.000</e_atv_in>", "<e_atv_in>0.000</e_atv_in>",
                                      "<e_atv_in>0.001</e_atv_in>"}));
}

// A name with a path separator could lead out of the folder, so it is refused. Each file that
// would have been written is still reported, with -1: one month, 22 days.
TEST_F(IonExports, RefusedNamesWriteNothingAndTheMaintenanceSeesIt) {
  MonthOfRecords();
  const exports::CceeWriteResult t = ExportCCEETxt_PM_ION(Db(), TxtDir(), 0, 0, "../a", "", "", "", false);
  ASSERT_EQ(t.Files.size(), 1u);
  EXPECT_EQ(t.Files[0].Result, -1);
  EXPECT_NE(t.Error, "");
  const exports::CceeWriteResult x = ExportCCEEXml_PM_ION(Db(), XmlDir(), 0, 0, "a/b", "", false);
  EXPECT_EQ(x.Files.size(), 22u);
  EXPECT_TRUE(std::all_of(x.Files.begin(), x.Files.end(), [](const ExportedFile& f) { return f.Result == -1; }));
  EXPECT_TRUE(Listing(xml).empty());
  EXPECT_TRUE(Listing(txt).empty());

  // The type's writers, as the maintenance calls them.
  const UnitTypeDescriptor* type = FindUnitType(200);
  ASSERT_NE(type, nullptr);
  ASSERT_TRUE(type->exportWriters.CCEEXml && type->exportWriters.CCEETxt);
  // The type's writers return a list of files and no error text, so a database that cannot be
  // opened shows up as one entry with -1.
  const std::vector<ExportedFile> broken =
      type->exportWriters.CCEETxt(Db() + ".none", TxtDir(), 0, 0, "", "", "", "", false);
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].Result, -1);
  // All 22 days are still due: the refused run above did not count them as exported.
  EXPECT_EQ(type->exportWriters.CCEEXml(Db(), XmlDir(), 0, 0, "", "", false).size(), 22u);
}

// The unit as the source never writes a period it cannot show whole: a read
// that fails names the period and why, and the days a repair lost are named
// while the server's copy is on its way back.
TEST_F(IonExports, TheUnitAsTheSourceNamesWhatItCannotShowAndWritesNothing) {
  const fs::path file = dir.path() / "ion.txt";
  // Inserting is switched on, so a failed read taken for an empty period would come out as lines
  // of zeros.
  const ExportationOptions options = BuildExportationOptions(kExportOptions, {true, false, false, true, 15});
  Unit_PM_ION unreadable;
  // No settings are loaded; the unit is pointed straight at a file that does not exist.
  unreadable.MemMassName((dir.path() / "nada.mdb").string());
  EXPECT_EQ(IonExportationSource(unreadable).Export(file.string(), 1, kDay, kDay + 1, options, error),
            ExportationStatus::Failed);
  EXPECT_NE(error.find(test::UnreadPeriodWords(kDay, kDay + 1)), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(file));

  // Forty days of quarter hours, the page of the oldest zeroed after the load as a failing disk leaves it.
  ASSERT_TRUE(test::RunCommand("/usr/bin/sqlite3 '" + Db() +
                               "' \"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3840) "
                               "INSERT INTO \\\"Medições\\\"(\\\"Data\\\") SELECT " +
                               std::to_string(kDay) + " + i / 96.0 FROM n\"")
                  .Ok());
  Unit_PM_ION unit;
  // Loaded while the file is still sound, so the damage is first met by the export's own read.
  ASSERT_TRUE(unit.LoadSettings(kId, "", 0));
  // The helper's assertions would only end the helper; this form stops the test as well.
  ASSERT_NO_FATAL_FAILURE(test::ZeroTablePage(Db(), "Medições", test::ZeroedPage::FirstLeaf));
  // The ten days asked for are the oldest, where the zeroed page lies.
  EXPECT_EQ(IonExportationSource(unit).Export(file.string(), 1, kDay, kDay + 10, options, error),
            ExportationStatus::Failed);
  // The repair starts the restore because the fixture's database has the automatic synchronisation
  // of data switched on.
  EXPECT_TRUE(unit.ServerRestoreRunning()) << "the read repaired the file";
  EXPECT_NE(error.find("\"" + std::string(kId) + "\": faltam as medições de " + FormatGeneralDate(kDay)),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("restauração em andamento"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(file));
  // The restore is still running at this point, so the unit is stopped before it goes out of
  // scope.
  unit.Terminate();
}

}  // namespace
}  // namespace vexor::ion
