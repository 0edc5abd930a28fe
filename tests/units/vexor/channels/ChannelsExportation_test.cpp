// The measurement exportation of the flow and quantities registrars over
// small unit databases: the lines of the text, the workbook read back by an
// independent reader, the refusals that leave the old file, and the unit as
// the panel's source.
#include "units/vexor/channels/ChannelsExportation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "support/CommandOutput.h"
#include "support/GoldenText.h"
#include "support/SourcePath.h"
#include "support/UnitFileCut.h"
#include "support/UnreadWords.h"
#include "units/vexor/channels/channels_unit_fixture.h"

namespace vexor {
namespace {

const double kDay = DateSerial(2024, 3, 1);

double At(int minutes) { return kDay + minutes / 1440.0; }

std::vector<std::string> Split(const std::string& text, const std::string& by) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = text.find(by, at);
    out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return out;
    at = next + by.size();
  }
}

std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ChannelsExport : public ::testing::Test {
 protected:
  void SetUp() override {
    DateFormatLong = "dd.mm.yyyy";
    DateFormatShort = "dd.mm.yy";
  }
  // The unit database of a type with its settings row and `rows` of
  // "Medições" (the stamp first, then the fields in the schema's order).
  DaoDatabase& Database(std::int32_t type, const std::vector<std::vector<double>>& rows,
                        const test::SettingsValues& settings = {}) {
    EXPECT_TRUE(test::CreateChannelsDatabase(type, "000042", settings).ok());
    auto db = DaoDatabase::Open(DataFolder() + "000042.mdb");
    EXPECT_TRUE(db.ok());
    db_ = std::move(*db);
    EXPECT_TRUE(db_.BeginTrans().ok());
    auto rs = db_.OpenRecordset("Medições");
    EXPECT_TRUE(rs.ok());
    std::vector<std::string> names{"Data"};
    for (int n = 1; n <= 4; ++n) {
      const std::string c = std::to_string(n);
      for (const std::string& f :
           type == 4 ? std::vector<std::string>{"Tot+ " + c, "Tot- " + c}
                     : std::vector<std::string>{"Canal " + c, "Canal " + c + " min", "Canal " + c + " max"})
        names.push_back(f);
    }
    for (const std::vector<double>& row : rows) {
      EXPECT_TRUE(rs->AddNew().ok());
      for (std::size_t i = 0; i < row.size(); ++i)
        EXPECT_TRUE(rs->SetField(names[i], i == 0 ? DaoValue(row[i]) : DaoValue(row[i])).ok());
      EXPECT_TRUE(rs->Update().ok());
    }
    EXPECT_TRUE(db_.CommitTrans().ok());
    return db_;
  }
  std::int32_t Export(std::int32_t type, const std::filesystem::path& file, std::int32_t fileType, double start,
                      double end, std::int32_t interval, bool insert, bool merge) {
    const ExportationOptions o = BuildExportationOptions(43, {merge, false, false, insert, interval});
    return type == 4 ? modUnit_Vexor_HX::ExportMeasurements(file.string(), fileType, db_, start, end, o, error_)
                     : modUnit_Vexor_HY::ExportMeasurements(file.string(), fileType, db_, start, end, o, error_);
  }
  std::string Python(const std::string& script, const std::filesystem::path& file) {
    std::ofstream(dir_ / "read.py") << script;
    return test::RunCommand("/usr/bin/python3 '" + (dir_ / "read.py").string() + "' '" + file.string() + "'").Text;
  }

  test::TempDir dir_;
  test::DataHome home_{dir_.path()};
  DaoDatabase db_;
  std::string error_;
};

// A flow row: channel 1 forward counts, channel 2 reverse counts.
std::vector<double> FlowRow(int minutes, double forward, double reverse) {
  return {At(minutes), forward, 0, 0, reverse, 0, 0, 0, 0};
}

TEST_F(ChannelsExport, FlowDayOfQuarterHours) {
  std::vector<std::vector<double>> rows;
  // A quarter hour missing inside the data: 12:30.
  for (int q = 0; q <= 96; ++q)
    if (q != 50) rows.push_back(FlowRow(15 * q, 10 + q, q));
  Database(4, rows, {{"Canal 2 - K", 0.0005}});
  const auto txt = dir_ / "hx.txt";
  ASSERT_EQ(Export(4, txt, 1, kDay, kDay + 1, 15, false, false), 0) << error_;
  const std::string text = Read(txt);
  test::ExpectGoldenFile(test::TestSourceDir(__FILE__) / "golden" / "hx_quarter_hours.txt", text);
  const std::vector<std::string> lines = Split(text, "\r\n");
  ASSERT_EQ(lines.size(), 2u + 96);
  EXPECT_EQ(lines[0],
            "Data\tHor\xE1rio\tTot+ 1 [l]\tTot- 1 [l]\tVol+ 1 [l]\tVol- 1 [l]\tTot+ 2 [l]\tTot- 2 [l]\tVol+ 2 [l]\t"
            "Vol- 2 [l]\tTot+ 3 [l]\tTot- 3 [l]\tVol+ 3 [l]\tVol- 3 [l]\tTot+ 4 [l]\tTot- 4 [l]\tVol+ 4 [l]\t"
            "Vol- 4 [l]");
  EXPECT_EQ(lines[1], "");
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(Split(lines[i], "\t").size(), 18u) << i;
  // The first interval from the reading at the start; the last at midnight.
  EXPECT_EQ(lines[2], "01/03/2024\t00:15:00\t11000\t0\t1000\t0\t0\t0,5\t0\t0,5\t0\t0\t0\t0\t0\t0\t0\t0");
  EXPECT_EQ(Split(lines[97], "\t")[0], "02/03/2024");
  EXPECT_EQ(Split(lines[97], "\t")[1], "00:00:00");
  // The missing row repeats the totals before it with no volume.
  EXPECT_EQ(Split(lines[51], "\t")[2], "59000");
  EXPECT_EQ(Split(lines[51], "\t")[4], "0");
  EXPECT_EQ(Split(lines[52], "\t")[4], "2000");
  EXPECT_EQ(Split(lines[3], "\t")[7], "1");
  EXPECT_EQ(Split(lines[4], "\t")[9], "0,5");

  ASSERT_EQ(Export(4, txt, 1, kDay, kDay + 1, 60, false, true), 0) << error_;
  const std::vector<std::string> hours = Split(Read(txt), "\r\n");
  ASSERT_EQ(hours.size(), 2u + 24);
  EXPECT_EQ(Split(hours[2], "\t")[0], "01/03/2024 01:00:00");
  EXPECT_EQ(Split(hours[2], "\t").size(), 17u);
  EXPECT_EQ(Split(hours[2], "\t")[1], "14000");
  EXPECT_EQ(Split(hours[2], "\t")[3], "4000");
  EXPECT_EQ(Split(hours[25], "\t")[0], "02/03/2024 00:00:00");
}

TEST_F(ChannelsExport, FlowWorkbookReadBack) {
  // Data beginning inside the period: the hours before it inserted, red.
  std::vector<std::vector<double>> rows;
  for (int q = 8; q <= 16; ++q) rows.push_back(FlowRow(15 * q, 1000 + q, 0));
  Database(4, rows);
  const auto xlsx = dir_ / "hx.xlsx";
  ASSERT_EQ(Export(4, xlsx, 0, kDay, kDay + 1.0 / 6, 60, true, false), 0) << error_;
  const std::string out = Python(
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "ws = wb.worksheets[0]\n"
      "print(ws.title, ws.max_row, ws.max_column)\n"
      "print(ws['A1'].value, ws['B1'].value, ws['C1'].value, ws['R1'].value, ws['A1'].font.b, ws['C1'].alignment.horizontal)\n"
      "print(ws['A3'].value, ws['A3'].number_format, ws['B3'].value, ws['B3'].number_format)\n"
      "print(ws['C3'].value, ws['C5'].value, ws['E5'].value, ws['C5'].number_format, ws['C5'].alignment.horizontal)\n"
      "red = lambda c: c.font.color is not None and c.font.color.rgb == 'FFFF0000'\n"
      "print([r for r in range(3, ws.max_row + 1) if red(ws.cell(r, 3))], red(ws['B3']), red(ws['R3']), red(ws['R4']))\n",
      xlsx);
  EXPECT_EQ(out,
            "01-03-24 00.00 - 01-03-24 04.00 6 18\n"
            "Data Horário Tot+ 1 [l] Vol- 4 [l] True center\n"
            "2024-03-01 00:00:00 dd/mm/yy 01:00:00 hh:mm\n"
            "0 1012000 4000 #,###,##0 center\n"
            "[3] False True False\n")
      << out;
}

TEST_F(ChannelsExport, FlowRefusalsKeepTheOldFile) {
  Database(4, {FlowRow(15, 1, 0)});
  const auto txt = dir_ / "hx.txt";
  std::ofstream(txt) << "antes";
  EXPECT_EQ(Export(4, txt, 2, kDay, kDay + 1, 15, false, false), -4);
  EXPECT_EQ(error_, "Tipo de arquivo desconhecido.");
  EXPECT_EQ(Read(txt), "antes");
  EXPECT_EQ(Export(4, dir_ / "hx.xls", 0, kDay, kDay + 1, 15, false, false), -4);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "hx.xls"));
  // A folder where the file should go, and a folder that takes no file.
  std::filesystem::create_directory(dir_ / "pasta.txt");
  EXPECT_EQ(Export(4, dir_ / "pasta.txt", 1, kDay, kDay + 1, 15, false, false), -1);
  if (geteuid() != 0) {
    std::filesystem::create_directory(dir_ / "ro");
    std::ofstream(dir_ / "ro" / "hx.txt") << "antes";
    std::filesystem::permissions(dir_ / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(Export(4, dir_ / "ro" / "hx.txt", 1, kDay, kDay + 1, 15, false, false), -1);
    std::filesystem::permissions(dir_ / "ro", std::filesystem::perms::owner_all);
    EXPECT_EQ(Read(dir_ / "ro" / "hx.txt"), "antes");
  }
  // A read-only file is replaced.
  std::filesystem::permissions(txt, std::filesystem::perms::owner_read);
  EXPECT_EQ(Export(4, txt, 1, kDay, kDay + 1, 15, false, false), 0) << error_;
  EXPECT_NE(Read(txt), "antes");
}

// A quantities row: the mean, minimum and maximum of channel 1, then the
// other channels missing.
std::vector<double> TemperatureRow(int minutes, double mean, double low, double high) {
  return {At(minutes), mean, low, high, -1, -1, -1, 22, 21, 23, 0, 0, 0};
}

TEST_F(ChannelsExport, QuantitiesHoursMeansAndMarks) {
  Database(5,
           {// At the start: the interval before the period.
            TemperatureRow(0, 900, 900, 900),
            // First hour complete, channel 1 missing once (left out of its mean).
            TemperatureRow(15, 200, 190, 210), TemperatureRow(30, -1, -1, -1), TemperatureRow(45, 220, 150, 230),
            TemperatureRow(60, 240, 200, 260),
            // Second hour: three readings, all below zero.
            TemperatureRow(75, -50, -60, -40), TemperatureRow(90, -30, -35, -20), TemperatureRow(120, -10, -12, -5)},
           {{"Canal 1 - K1", 0.1}, {"Canal 1 - K2", 0.0}, {"Canal 4 - K2", -3.5}});
  const auto txt = dir_ / "hy.txt";
  ASSERT_EQ(Export(5, txt, 1, kDay, kDay + 0.125, 60, true, true), 0) << error_;
  const std::string text = Read(txt);
  test::ExpectGoldenFile(test::TestSourceDir(__FILE__) / "golden" / "hy_hours.txt", text);
  const std::vector<std::string> lines = Split(text, "\r\n");
  ASSERT_EQ(lines.size(), 2u + 3);
  EXPECT_EQ(lines[0],
            "Data\tT1 [\xB0"
            "C]\tT1 min [\xB0"
            "C]\tT1 max [\xB0"
            "C]\tT2 [\xB0"
            "C]\tT2 min [\xB0"
            "C]\tT2 max [\xB0"
            "C]\tT3 [\xB0"
            "C]\tT3 min [\xB0"
            "C]\tT3 max [\xB0"
            "C]\tT4 [\xB0"
            "C]\tT4 min [\xB0"
            "C]\tT4 max [\xB0"
            "C]");
  // Channel 1 over its three valid readings; channel 2 never valid; channel
  // 4 raw 0 shows K2.
  EXPECT_EQ(lines[2], "01/03/2024 01:00:00\t22\t15\t26\t0\t0\t0\t22\t21\t23\t-3,5\t-3,5\t-3,5");
  EXPECT_EQ(lines[3], "01/03/2024 02:00:00\t-3\t-6\t-0,5\t0\t0\t0\t22\t21\t23\t-3,5\t-3,5\t-3,5");
  // The third hour has no reading: zeros.
  EXPECT_EQ(lines[4], "01/03/2024 03:00:00\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0");

  const auto xlsx = dir_ / "hy.xlsx";
  ASSERT_EQ(Export(5, xlsx, 0, kDay, kDay + 0.125, 60, true, true), 0) << error_;
  const std::string out = Python(
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "ws = wb.worksheets[0]\n"
      "print(ws['B1'].value, ws['A3'].number_format, ws['B3'].value, ws['B3'].number_format, ws['M3'].value)\n"
      "red = lambda c: c.font.color is not None and c.font.color.rgb == 'FFFF0000'\n"
      "print([r for r in range(3, ws.max_row + 1) if red(ws.cell(r, 2))], red(ws['A4']))\n",
      xlsx);
  EXPECT_EQ(out, "T1 [°C] dd/mm/yy hh:mm 22 #,###,#0.0 -3.5\n[4, 5] False\n") << out;

  // Without inserting: the hour without readings has no line, and nothing
  // after EndDate or at StartDate counts.
  ASSERT_EQ(Export(5, txt, 1, kDay, kDay + 1.0 / 24, 15, false, true), 0) << error_;
  const std::vector<std::string> quarters = Split(Read(txt), "\r\n");
  ASSERT_EQ(quarters.size(), 2u + 4);
  EXPECT_EQ(Split(quarters[2], "\t")[0], "01/03/2024 00:15:00");
  EXPECT_EQ(Split(quarters[2], "\t")[1], "20");
  // A missing reading of channel 1: its figures 0, the line still written.
  EXPECT_EQ(Split(quarters[3], "\t")[1], "0");
}

TEST_F(ChannelsExport, UnitAsTheSource) {
  ASSERT_TRUE(test::CreateChannelsDatabase(5, "000042", {}).ok());
  {
    auto db = DaoDatabase::Open(DataFolder() + "000042.mdb");
    ASSERT_TRUE(db.ok());
    auto rs = db->OpenRecordset("Medições");
    ASSERT_TRUE(rs.ok());
    for (int m : {15, 60 * 24 * 40}) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(At(m))).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
  }
  Unit_Vexor_HY unit;
  ASSERT_TRUE(unit.LoadSettings("000042", "", 0));
  IExportation_& source = unit.ExportationSource();
  EXPECT_EQ(source.Id(), "Vexor-HY-000042");
  EXPECT_EQ(source.GetExportationOptions(), 43);
  EXPECT_EQ(source.GetIntervals(), (std::vector<std::int32_t>{15, 30, 60, 180, 360, 720, 1440}));
  const std::vector<ReportPeriod> periods = source.GetPeriodDates(0);
  ASSERT_EQ(periods.size(), 2u);
  EXPECT_EQ(periods[0].StartDate, unit.MemMassStartDate());
  EXPECT_EQ(periods[1].EndDate, unit.MemMassEndDate());
  EXPECT_EQ(periods[1].StartDate, DateSerial(2024, 4, 1));
  const auto txt = dir_ / "hy.txt";
  std::string error;
  ASSERT_EQ(source.Export(txt.string(), 1, kDay, kDay + 1, BuildExportationOptions(43, {true, false, false, false, 15}),
                          error),
            0)
      << error;
  EXPECT_EQ(Split(Read(txt), "\r\n").size(), 3u);
  // Events through the source reach the unit's listeners.
  test::EventLog log;
  source.EventHandlerAdd(log.handler, ExportationEventGroup);
  unit.Terminate();
  EXPECT_EQ(log.Codes(), std::vector<std::int32_t>{-1});
  source.EventHandlerRemove(log.handler, ExportationEventGroup);
  // A database that cannot be read: Failed with its reason.
  Unit_Vexor_HX missing;
  missing.MemMassName((dir_ / "nada.mdb").string());
  EXPECT_EQ(missing.ExportationSource().Export(txt.string(), 1, kDay, kDay + 1,
                                               BuildExportationOptions(43, {true, false, false, false, 15}), error),
            -4);
  EXPECT_FALSE(error.empty());
}

// The unit as the source never writes a period it cannot show whole: a read
// that fails names the period and why, and the days a repair lost are named
// while the server's copy is on its way back, for both kinds.
TEST_F(ChannelsExport, TheSourceNamesWhatItCannotShowAndWritesNothing) {
  const auto txt = dir_ / "canais.txt";
  const ExportationOptions options = BuildExportationOptions(43, {true, false, false, true, 15});
  for (const std::int32_t type : {4, 5}) {
    SCOPED_TRACE(type);
    const auto make = [type]() -> std::unique_ptr<Unit_Vexor_Channels> {
      if (type == 4) return std::make_unique<Unit_Vexor_HX>();
      return std::make_unique<Unit_Vexor_HY>();
    };
    std::string error;

    const std::unique_ptr<Unit_Vexor_Channels> unreadable = make();
    unreadable->MemMassName((dir_ / "nada.mdb").string());
    EXPECT_EQ(unreadable->ExportationSource().Export(txt.string(), 1, kDay, kDay + 1, options, error),
              ExportationStatus::Failed);
    EXPECT_NE(error.find(test::UnreadPeriodWords(kDay, kDay + 1)), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(txt));

    // Forty days of quarter hours, the page of the oldest zeroed after the load as a failing disk leaves it;
    // its data synchronised with the server, so that the loss waits for the server's copy.
    ASSERT_TRUE(test::CreateChannelsDatabase(type, "000042", {{"Auto-sincronismo - dados", DaoValue(true)}}).ok());
    const std::string path = DataFolder() + "000042.mdb";
    ASSERT_TRUE(test::RunCommand("/usr/bin/sqlite3 '" + path +
                                 "' \"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3840) "
                                 "INSERT INTO \\\"Medições\\\"(\\\"Data\\\") SELECT " +
                                 std::to_string(kDay) + " + i / 96.0 FROM n\"")
                    .Ok());
    const std::unique_ptr<Unit_Vexor_Channels> unit = make();
    ASSERT_TRUE(unit->LoadSettings("000042", "", 0));
    ASSERT_NO_FATAL_FAILURE(test::ZeroTablePage(path, "Medições", test::ZeroedPage::FirstLeaf));
    EXPECT_EQ(unit->ExportationSource().Export(txt.string(), 1, kDay, kDay + 10, options, error),
              ExportationStatus::Failed);
    EXPECT_TRUE(unit->ServerRestoreRunning()) << "the read repaired the file";
    EXPECT_NE(error.find("\"000042\": faltam as medições de " + FormatGeneralDate(kDay)), std::string::npos) << error;
    EXPECT_NE(error.find("restauração em andamento"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(txt));
    unit->Terminate();
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace vexor
