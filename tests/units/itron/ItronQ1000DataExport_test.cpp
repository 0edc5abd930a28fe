// The Itron Q1000 records of a period as an interval table: the grid, the
// 22 value columns and their formulas, text and workbook, and the failures.
#include "units/itron/ItronQ1000DataExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/AppSettings.h"
#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/CommandOutput.h"
#include "support/DataHome.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "support/UnreadWords.h"
#include "units/itron/ItronQ1000Exportation.h"
#include "units/itron/Unit_Itron_Q1000.h"
#include "units/itron/itron_fixture.h"

namespace vexor::itron {
namespace {

namespace fs = std::filesystem;
constexpr const char* kItronQ1000DataExportId = "00012345";
// Day serials count in days, so kDay + 1 is the next midnight and At adds a minute as 1/1440.
const double kDay = DateSerial(2020, 3, 15);

// The five settings go by position: merge is the first, insert the fourth and the interval in
// minutes the fifth. The two between stay off in these tests.
ExportationOptions Options(bool merge, bool insert, std::int32_t interval) {
  return BuildExportationOptions(kExportOptions, {merge, false, false, insert, interval});
}

// Gives each test an empty database of one meter in its own folder and keeps the reason of the
// last failure in `error`.
class ItronDataExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // These settings lie outside the fixture and outlast a test, so they are set again before each
    // one.
    DateFormatLong = "dd.mm.yyyy";
    DateFormatShort = "dd.mm.yy";
    ASSERT_TRUE(home.ready);
    // No constants are stored: ExportRecords is handed them as an argument.
    ASSERT_TRUE(test::CreateItronDatabase(kItronQ1000DataExportId, {}).ok());
  }
  std::string Db() const { return DataFolder() + "Itron-Q1000-" + kItronQ1000DataExportId + ".mdb"; }
  // One record at each stamp; channel c of record i is 10 × c + i (Wh + is channel 1).
  void Records(const std::vector<double>& stamps) {
    auto db = DaoDatabase::Open(Db());
    DaoTransaction tx(*db);
    ASSERT_TRUE(tx.Begin().ok());
    auto rs = db->OpenRecordset("Medições");
    int i = 0;
    for (const double t : stamps) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(t)).ok());
      // The channel number is in the tens, so sums can be worked out by hand: the channel counted
      // as 5 holds 50, 51 and 52 in records 0, 1 and 2.
      for (std::size_t c = 0; c < kRecordCounters; ++c)
        ASSERT_TRUE(rs->SetField(RecordCounterFields()[c], DaoValue(std::int32_t(10 * (c + 1) + i))).ok());
      ASSERT_TRUE(rs->Update().ok());
      ++i;
    }
    ASSERT_TRUE(tx.Commit().ok());
  }
  static double At(int minutes) { return kDay + minutes / 1440.0; }
  // Type 1 writes text and 0 a workbook; 0 is returned on success. The default constants give the
  // energies a factor of 10.
  std::int32_t Export(const std::string& name, std::int32_t type, bool merge, bool insert, std::int32_t interval,
                      double start = kDay, double end = kDay + 1, std::array<double, 3> k = {100, 2, 5}) {
    return ExportRecords(Db(), k, (dir / name).string(), type, start, end, Options(merge, insert, interval), error);
  }
  // Keeps what follows the last CR LF, even when it is empty, so a file that ends with a line
  // break has one more, empty entry: a header and its break give 2.
  std::vector<std::string> Lines(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = Win1252ToUtf8(ss.str());
    std::vector<std::string> out;
    for (std::size_t at = 0;;) {
      const std::size_t end = text.find("\r\n", at);
      out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 2;
    }
    return out;
  }
  static std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, '\t');) out.push_back(f);
    // getline reports no field after a closing tab, so an empty last column is added here;
    // otherwise such a row would come out one column short.
    if (!line.empty() && line.back() == '\t') out.emplace_back();
    return out;
  }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  std::string error;
};

TEST_F(ItronDataExport, ADayOf15MinuteRowsWithEveryFormula) {
  std::vector<double> stamps;
  // 288 records, from 00:05 to the midnight that ends the day.
  for (int m = 5; m <= 1440; m += 5) stamps.push_back(At(m));
  Records(stamps);
  ASSERT_EQ(Export("d.txt", 1, false, false, 15), 0) << error;
  const std::vector<std::string> lines = Lines("d.txt");
  // Header, blank line and 1440 ÷ 15 = 96 rows. The last row has no line break after it, or there
  // would be one more entry.
  ASSERT_EQ(lines.size(), 2u + 96u);
  EXPECT_EQ(lines[0],
            "Data\tHorário\tEp d [kWh]\tEp r [kWh]\tEq d [kvarh]\tEq r [kvarh]\tP d [kW]\tP r [kW]\tQ d [kvar]\t"
            "Q r [kvar]\tVf 1 [V]\tVf 2 [V]\tVf 3 [V]\tI 1 [A]\tI 2 [A]\tI 3 [A]\tSLC Ep d [kWh]\tSLC Ep r [kWh]\t"
            "SLC Eq d [kvarh]\tSLC Eq r [kvarh]\tSLC P d [kW]\tSLC P r [kW]\tSLC Q d [kvar]\tSLC Q r [kvar]");
  EXPECT_EQ(lines[1], "");
  // Row 0: records 0, 1, 2 (00:05, 00:10, 00:15); F = 100 × 2 × 5 × 0.01 = 10.
  const std::vector<std::string> row0 = Fields(lines[2]);
  ASSERT_EQ(row0.size(), 24u);
  EXPECT_EQ(row0[0], "15/03/2020");
  // A row carries the time its interval ends: 00:15 stands for the records at 00:05, 00:10 and
  // 00:15.
  EXPECT_EQ(row0[1], "00:15:00");
  EXPECT_EQ(row0[2], "0,33");                  // Wh + 10+11+12 = 33 × 10 ÷ 1000
  // Twelve five-minute records make an hour, so the sum times 12 ÷ 3 is the hourly rate: 0.33 kWh
  // in a quarter of an hour is 1.32 kW.
  EXPECT_EQ(row0[6], "1,32");                  // 12 ÷ 3 × 33 × 10 ÷ 1000
  EXPECT_EQ(row0[10], "0,612");                // Vh a: 12 ÷ 3 × (50+51+52) × 2 ÷ 2000
  EXPECT_EQ(row0[13], "2,43");                 // Ah a: 12 ÷ 3 × (80+81+82) × 5 ÷ 2000
  EXPECT_EQ(row0[16], "3,33");                 // SLC Wh +: (110+111+112) × 10 ÷ 1000
  EXPECT_EQ(row0[20], "13,32");                // SLC P d: 12 ÷ 3 × 333 × 10 ÷ 1000
  EXPECT_EQ(Fields(lines[3])[1], "00:30:00");  // the record at 00:20 opens interval 1
  // The last interval ends at midnight and so bears the next day's date.
  EXPECT_EQ(Fields(lines.back())[1], "00:00:00");
  EXPECT_EQ(Fields(lines.back())[0], "16/03/2020");
}

TEST_F(ItronDataExport, PeriodEdgesInsertedIntervalsAndColumns) {
  Records({At(0), At(5), At(10), At(60)});
  // The record at the start is left out, the one at the end is in.
  ASSERT_EQ(Export("a.txt", 1, true, false, 5, At(0), At(60)), 0) << error;
  std::vector<std::string> lines = Lines("a.txt");
  ASSERT_EQ(lines.size(), 2u + 3u);
  // Merging puts date and time into one column: 23 columns instead of 24.
  EXPECT_EQ(Fields(lines[0]).size(), 23u);
  EXPECT_EQ(Fields(lines[2])[0], "15/03/2020 00:05:00");
  EXPECT_EQ(Fields(lines[4])[0], "15/03/2020 01:00:00");
  // Inserted: every 5-minute interval of the hour, the empty ones all zero.
  ASSERT_EQ(Export("b.txt", 1, false, true, 5, At(0), At(60)), 0) << error;
  lines = Lines("b.txt");
  ASSERT_EQ(lines.size(), 2u + 12u);
  // The third row ends at 00:15, where there is no record.
  const std::vector<std::string> empty = Fields(lines[4]);
  EXPECT_EQ(empty[1], "00:15:00");
  // The 22 value columns, each a plain 0 and not blank.
  EXPECT_EQ(std::count(empty.begin() + 2, empty.end(), "0"), 22);
  // No records and nothing inserted: the header and its line break only.
  ASSERT_EQ(Export("c.txt", 1, false, false, 15, At(100), At(200)), 0) << error;
  EXPECT_EQ(Lines("c.txt").size(), 2u);
}

TEST_F(ItronDataExport, KZeroLeavesVoltagesAndCurrents) {
  Records({At(5)});
  // K is part of the factor for energy and power only; voltages are scaled by Kv and currents by
  // Ki, so they survive K = 0.
  ASSERT_EQ(Export("k.txt", 1, false, false, 15, kDay, At(15), {0, 2, 5}), 0) << error;
  const std::vector<std::string> row = Fields(Lines("k.txt")[2]);
  for (const std::size_t c : {2u, 3u, 6u, 9u, 16u, 23u}) EXPECT_EQ(row[c], "0") << c;
  // The mean is taken over the records present: one record of three gives 12 ÷ 1, so a gap does
  // not pull the voltage down.
  EXPECT_EQ(row[10], "0,6");  // 12 ÷ 1 × 50 × 2 ÷ 2000
  EXPECT_EQ(row[13], "2,4");  // 12 ÷ 1 × 80 × 5 ÷ 2000
}

TEST_F(ItronDataExport, WorkbookReadBackWithRedIncompleteHours) {
  // Hour 1 complete, hour 2 with eleven records, hour 3 empty.
  std::vector<double> stamps;
  for (int m = 5; m <= 60; m += 5) stamps.push_back(At(m));
  // Ends at 01:55; the record at 02:00 is left out, which makes hour 2 incomplete.
  for (int m = 65; m <= 115; m += 5) stamps.push_back(At(m));
  Records(stamps);
  ASSERT_EQ(Export("w.xlsx", 0, false, true, 60, kDay, At(180), {150, 1, 1}), 0) << error;
  const test::CommandOutput r = test::RunCommand(
      "/usr/bin/python3 '" + (fs::path(VEXOR_TEST_SOURCE_ROOT) / "tests/support/interval_xlsx_reader.py").string() +
      "' '" + (dir / "w.xlsx").string() + "' 2>&1");
  ASSERT_TRUE(r.Ok()) << r.Text;
  // The sheet is named after its period, with the times written with a dot.
  EXPECT_NE(r.Text.find("sheet 15-03-20 00.00 - 15-03-20 03.00\n"), std::string::npos) << r.Text;
  EXPECT_NE(r.Text.find("bold True\nheader Data|Horário|Ep d [kWh]|"), std::string::npos) << r.Text;
  EXPECT_NE(r.Text.find("second True\nrows 3\n"), std::string::npos) << r.Text;
  // F = 1.5: Wh + of the first hour 10+…+21 = 186 → 0.279 kWh; 1.5 in the
  // sheet where the text has "1,5" (12 ÷ 12 × 100 × 1.5 ÷ 1000 = 0.15…).
  EXPECT_NE(r.Text.find("3 "), std::string::npos);
  EXPECT_NE(r.Text.find("[datetime.time(1, 0), 0.279,"), std::string::npos) << r.Text;
  // Sheet row 3 is the first hour, after the header and the blank row; it is complete and has no
  // columns marked.
  EXPECT_NE(r.Text.find("#,###,##0 -\n4 "), std::string::npos) << r.Text;
  // Row 4 is the hour with eleven records; C to X are its 22 value columns, beside date and time.
  EXPECT_NE(r.Text.find("#,###,##0 C:X\n5 "), std::string::npos) << r.Text;
  EXPECT_NE(r.Text.find("[datetime.time(3, 0), 0, 0,"), std::string::npos) << r.Text;
  // The same export as text must agree with the sheet, only with a decimal comma.
  ASSERT_EQ(Export("w.txt", 1, false, true, 60, kDay, At(180), {150, 1, 1}), 0) << error;
  EXPECT_EQ(Fields(Lines("w.txt")[2])[2], "0,279");
}

TEST_F(ItronDataExport, FailuresGiveTheirReason) {
  Records({At(5)});
  struct Case {
    const char* what;
    std::string db;
    double start, end;
    ExportationOptions options;
  };
  const std::vector<Case> cases{
      {"interval 0", Db(), kDay, kDay + 1, Options(false, false, 0)},
      {"end before start", Db(), kDay + 1, kDay, Options(false, false, 15)},
      {"fewer options", Db(), kDay, kDay + 1, ExportationOptions{}},
      {"unreadable database", Db() + ".none", kDay, kDay + 1, Options(false, false, 15)},
      // A start just before a mark: the record at it has no interval.
      {"record outside", Db(), At(5) - 10.0 / 86400, At(30), Options(false, false, 5)},
  };
  for (const Case& c : cases) {
    // Cleared so that the reason from the case before cannot stand in for a missing one.
    error.clear();
    EXPECT_EQ(ExportRecords(c.db, {1, 1, 1}, (dir / "f.txt").string(), 1, c.start, c.end, c.options, error),
              ExportationStatus::Failed)
        << c.what;
    EXPECT_NE(error, "") << c.what;
    // The cases share one target name, so a file left by any of them would show here.
    EXPECT_FALSE(fs::exists(dir / "f.txt")) << c.what;
  }
  // An existing target is replaced whole.
  std::ofstream(dir / "r.txt") << "old";
  ASSERT_EQ(Export("r.txt", 1, false, false, 15), 0) << error;
  // The header is at the very start, so nothing of the old content stands before it.
  EXPECT_EQ(Lines("r.txt")[0].rfind("Data\t", 0), 0u);
}

// The unit as the source: a file it cannot read names the period and why.
TEST_F(ItronDataExport, TheUnitAsTheSourceNamesAPeriodItCouldNotRead) {
  Unit_Itron_Q1000 unit;
  // Points the unit at a database that does not exist, so the failure comes from reading and not
  // from the options or the target.
  unit.MemMassName(Db() + ".none");
  EXPECT_EQ(ItronQ1000ExportationSource(unit).Export((dir / "f.txt").string(), 1, kDay, kDay + 1,
                                                     Options(false, true, 15), error),
            ExportationStatus::Failed);
  // The message must contain the wording for exactly the period asked for, so the user knows which
  // records are missing.
  EXPECT_NE(error.find(test::UnreadPeriodWords(kDay, kDay + 1)), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir / "f.txt"));
}

}  // namespace
}  // namespace vexor::itron
