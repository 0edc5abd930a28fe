// The registrar's interval data exportation: the aggregation and the text of
// the examples, the workbook read back by an independent reader, and the
// unit's Export over a real database with its refusals.
#include "units/vexor/VexorExportation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/AppSettings.h"
#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "simulation/simulation_fixture.h"
#include "support/CommandOutput.h"
#include "support/TempDir.h"
#include "units/framework/ServerRestore.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/VexorReportSource.h"
#include "units/vexor/simulation/SimulationPars.h"
#include "units/vexor/simulation/SimulationUnit.h"
#include "units/vexor/simulation/SimulationVars0.h"

namespace vexor {
namespace {

const double kStart = DateSerial(2023, 9, 1);
const double kEnd = DateSerial(2023, 10, 1);

// A record of 4000 W and 3000 var: power factor 0.8 in the interval and its hour.
SimulationVars0 Record(double end, double p = 4000, double q = 3000) {
  SimulationVars0 v;
  v.IntervalDate = end;
  v.Post = 2;
  v.ActiveDemand = p;
  v.ReactiveDemand = q;
  v.ApparentDemand = std::sqrt(p * p + q * q);
  v.PowerFactor = v.HourlyPowerFactor = p / v.ApparentDemand;
  v.CapacitiveCorrection = v.HourlyCapacitiveCorrection = q - p * std::tan(std::acos(0.92));
  v.CorrectedDemand = p * 0.92 / v.PowerFactor;
  v.ExcessReactiveEnergy = p * (0.92 / v.PowerFactor - 1) / 4;
  return v;
}

IntervalExport Build(const std::vector<SimulationVars0>& records, std::int32_t interval, bool insert,
                     bool merge = false, double start = kStart, double end = kEnd) {
  IntervalExport e;
  e.Interval = interval;
  e.InsertUnrecorded = insert;
  e.MergeDateTime = merge;
  e.Intervals = IntegrationIntervalsOf(start, end, interval);
  e.Table = IntervalTable(records, e.Intervals, interval);
  return e;
}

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

class Exportation : public ::testing::Test {
 protected:
  void SetUp() override {
    DateFormatLong = "dd.mm.yyyy";
    DateFormatShort = "dd.mm.yy";
    DateFormatDayMonth = "dd.mm";
  }
};

TEST_F(Exportation, FifteenMinuteLineOfTheExample) {
  const IntervalExport e = Build({Record(kStart + 1.0 / 96)}, 15, false, false, kStart, kStart + 1);
  const std::vector<std::string> lines = Split(IntervalExportText(e), "\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "Data\tHorário\tReposição de demanda\tIntervalo reativo\tPosto\tEp [kWh]\tEq [kvarh]\tP [kW]\tQ [kvar]\t"
            "S [kVA]\tFP\tFPh\tCorr [kvar]\tCorrh [kvar]\tQx [kvar]\tEqx [kvarh]");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2],
            "01/09/2023\t00:15:00\t0\t0\tFPU-I\t1\t0,75\t4\t3\t5\t0,8\t0,8\t1,29600713545518\t1,29600713545518\t4,6\t"
            "0,15");
}

// The post's label from its nearest whole number, halves up; "!" outside 0 to 7.
TEST_F(Exportation, PostLabels) {
  const struct {
    double post;
    const char* label;
  } cases[] = {{0, "!"},     {0.49, "!"}, {0.5, "PU"},    {1.49, "PU"},    {1.5, "FPU-I"},
               {3, "FPU-C"}, {4, "!"},    {4.5, "PS"},    {6.5, "FPS-C"},  {7, "FPS-C"},
               {7.01, "!"},  {-0.1, "!"}, {2.5, "FPU-C"}, {5.49999, "PS"}, {std::nan(""), "!"}};
  for (const auto& c : cases) {
    SimulationVars0 r = Record(kStart + 1.0 / 96);
    r.Post = c.post;
    const std::vector<std::string> lines =
        Split(IntervalExportText(Build({r}, 15, false, false, kStart, kStart + 1)), "\r\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Split(lines[2], "\t")[4], c.label) << c.post;
  }
}

TEST_F(Exportation, HourlyIntervalsMeansAndUnrecordedLines) {
  // The first hour complete, the second with three records, none after.
  std::vector<SimulationVars0> records;
  for (int k = 1; k <= 7; ++k) records.push_back(Record(kStart + k / 96.0, k == 5 ? 2000 : 4000));
  const IntervalExport without = Build(records, 60, false, true, kStart, kStart + 0.25);
  const std::vector<std::string> lines = Split(IntervalExportText(without), "\r\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("FP min\tFPh min\tCorr max [kvar]\tCorrh max [kvar]\tQx max [kvar]"), std::string::npos);
  const std::vector<std::string> first = Split(lines[2], "\t");
  EXPECT_EQ(first[0], "01/09/2023 01:00:00");
  EXPECT_EQ(first[4], "4");  // Ep: four records of 4000 W
  EXPECT_EQ(first[6], "4");  // P: their mean
  const std::vector<std::string> second = Split(lines[3], "\t");
  EXPECT_EQ(second[0], "01/09/2023 02:00:00");
  EXPECT_EQ(second[6], FormatGeneralNumber((2000.0 + 4000 + 4000) / 3 / 1000));

  // Inserting: every hour of the period has its line, "!" where nothing was stored.
  const IntervalExport with = Build(records, 60, true, true, kStart, kStart + 0.25);
  const std::vector<std::string> all = Split(IntervalExportText(with), "\r\n");
  ASSERT_EQ(all.size(), 2u + 6);
  EXPECT_EQ(Split(all[7], "\t")[3], "!");
  EXPECT_EQ(Split(all[7], "\t")[4], "0");

  // Red exactly on the incomplete run (hours 2 to 6), from the first value column.
  const ExportSheet sheet = IntervalExportSheet(with, kStart, kStart + 0.25);
  ASSERT_EQ(sheet.Rows.size(), 2u + 6);
  EXPECT_TRUE(sheet.Rows[1].empty());
  EXPECT_EQ(sheet.Rows[2][1].style.Color, 0);
  for (std::size_t r = 3; r < 8; ++r) {
    EXPECT_EQ(sheet.Rows[r][0].style.Color, 0);
    for (std::size_t c = 1; c < sheet.Rows[r].size(); ++c) EXPECT_EQ(sheet.Rows[r][c].style.Color, 255) << r;
  }
}

TEST_F(Exportation, RecordsOutsideTheColumnsAreLeftOut) {
  const IntegrationIntervals ii = IntegrationIntervalsOf(kStart, kStart + 1, 15);
  EXPECT_EQ(ii.N, 95);
  const std::vector<IntervalColumn> table =
      IntervalTable({Record(kStart), Record(kStart + 2), Record(std::nan("")), Record(1e300)}, ii, 15);
  ASSERT_EQ(table.size(), 96u);
  for (const IntervalColumn& c : table) EXPECT_EQ(c[0], 0);
  EXPECT_TRUE(IntervalTable({}, IntegrationIntervalsOf(kStart, kStart, 15), 15).empty());
}

// A stamp belongs to its nearest minute: seconds early or late of an
// interval's end keep it there, more than half a minute early moves it back.
TEST_F(Exportation, StampsGoToTheirNearestMinute) {
  const IntegrationIntervals ii = IntegrationIntervalsOf(kStart, kStart + 1, 15);
  const struct {
    int seconds;  // from the end of the second interval
    int column;   // -1: before the first
  } cases[] = {
      {0, 1},           {-29, 1}, {29, 1}, {-31, 0}, {-15 * 60 - 29, 0}, {-15 * 60 - 31, -1}, {15 * 60 - 31, 1},
      {15 * 60 + 29, 2}};
  for (const auto& c : cases) {
    const double stamp = kStart + (30.0 * 60 + c.seconds) / 86400;
    const std::vector<IntervalColumn> table = IntervalTable({Record(stamp)}, ii, 15);
    ASSERT_EQ(table.size(), 96u);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(table[static_cast<std::size_t>(k)][0], k == c.column ? 1 : 0) << c.seconds << " s, column " << k;
  }
}

TEST_F(Exportation, SheetNameAndCells) {
  const IntervalExport e = Build({Record(kStart + 1.0 / 96)}, 15, false, false);
  const ExportSheet s = IntervalExportSheet(e, kStart, kEnd);
  EXPECT_EQ(s.Title, "01-09-23 00.00 - 01-10-23 00.00");
  EXPECT_EQ(s.Title.size(), 31u);
  ASSERT_EQ(s.Rows.size(), 3u);
  EXPECT_TRUE(s.Rows[0][0].style.Bold);
  EXPECT_EQ(s.Rows[2][0].kind, ExportCell::Kind::Date);
  EXPECT_EQ(s.Rows[2][0].number, kStart);
  EXPECT_EQ(s.Rows[2][1].kind, ExportCell::Kind::Date);
  EXPECT_NEAR(s.Rows[2][1].number, 1.0 / 96, 1e-12);
  EXPECT_EQ(s.Rows[2][4].kind, ExportCell::Kind::Text);
  EXPECT_EQ(s.Rows[2][11].style.Pattern, "#,###,##0.000");
  EXPECT_EQ(s.Rows[2][13].number, (3000 - 4000 * std::tan(std::acos(0.92))) / 1000);
}

// The unit over a real database.
class UnitExport : public Exportation {
 protected:
  void SetUp() override {
    Exportation::SetUp();
    db_.AddSettings(1, DateSerial(2023, 1, 1), test::SettingsText({{"K", " 1"}}));
    // The first day complete, the second with one hour missing.
    std::vector<test::IntervalRow> rows = test::QuarterHourRows(kStart + 1.0 / 96, kStart + 2, test::PulseOctets(100, 50));
    rows.erase(rows.begin() + 100, rows.begin() + 104);
    db_.AddIntervals(1, rows);
    ASSERT_TRUE(unit_.LoadSettingsFrom("000001-1", VexorSettingsRow{}, {}, {}, dir_.path().string() + "/"));
  }
  std::int32_t Export(const std::string& file, std::int32_t type, std::int32_t interval = 60, bool insert = true,
                      bool merge = true) {
    return unit_.ExportationSource().Export(
        file, type, kStart, kStart + 2,
        BuildExportationOptions(43, {merge, false, false, insert, interval}), error_);
  }
  test::TempDir dir_;
  test::SimulationDb db_{(dir_ / "000001.mdb").string()};
  Unit_Vexor unit_;
  std::string error_;
};

TEST_F(UnitExport, TextAndWorkbookReadBackByIndependentReaders) {
  const std::string txt = (dir_ / "intervalos.txt").string();
  ASSERT_EQ(Export(txt, 1, 60, true, false), 0) << error_;
  const std::string script =
      "import sys\n"
      "raw = open(sys.argv[1], 'rb').read()\n"
      "text = raw.decode('cp1252')\n"
      "lines = text.split('\\r\\n')\n"
      "print(len(lines), lines[1] == '', raw.endswith(b'\\r\\n'), lines[0].split('\\t')[2])\n"
      "print(lines[2].split('\\t')[0:2], lines[26].split('\\t')[5], lines[27].split('\\t')[3:6])\n";
  std::ofstream(dir_ / "read_txt.py") << script;
  const std::string out =
      test::RunCommand("/usr/bin/python3 '" + (dir_ / "read_txt.py").string() + "' '" + txt + "'").Text;
  // The missing hour, 01:00 to 02:00 of the second day, is line 25 after the empty one.
  EXPECT_EQ(out, "50 True False Reposição de demanda\n['01/09/2023', '01:00:00'] 0,4 ['0', '!', '0']\n") << out;

  const std::string xlsx = (dir_ / "intervalos.xlsx").string();
  ASSERT_EQ(Export(xlsx, 0), 0) << error_;
  const std::string book =
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "ws = wb.worksheets[0]\n"
      "print(len(wb.worksheets), ws.title)\n"
      "print(ws['A1'].value, ws['A1'].font.b, ws['A1'].alignment.horizontal)\n"
      "print(ws['A3'].value, ws['A3'].number_format, ws['E3'].value, ws['E3'].number_format)\n"
      "red = [r for r in range(3, ws.max_row + 1) if ws.cell(r, 2).font.color is not None and "
      "ws.cell(r, 2).font.color.rgb == 'FFFF0000']\n"
      "print(red, ws.cell(28, 1).value)\n";
  std::ofstream(dir_ / "read_xlsx.py") << book;
  const std::string read =
      test::RunCommand("/usr/bin/python3 '" + (dir_ / "read_xlsx.py").string() + "' '" + xlsx + "'").Text;
  // The missing hour's line is sheet row 25 + 3.
  EXPECT_EQ(read,
            "1 01-09-23 00.00 - 03-09-23 00.00\n"
            "Data True center\n"
            "2023-09-01 01:00:00 dd/mm/yy hh:mm 0.4 #,###,##0\n"
            "[28] 2023-09-02 02:00:00\n")
      << read;
}

// The file is written line by line from the records as they are read; it
// holds the bytes of the whole table built from the same records.
TEST_F(UnitExport, TextIsTheTableOfTheSameRecords) {
  std::vector<SimulationPars> pars;
  std::vector<SimulationVars0> records;
  ASSERT_TRUE(SimulationGetPars(unit_, 0, kStart, kStart + 2, pars).ok());
  ASSERT_TRUE(
      SimulationGetVars0(unit_, kStart, kStart + 2, pars, records, RegistrarHolidays(kStart, kStart + 2), false).ok());
  ASSERT_FALSE(records.empty());
  const std::string txt = (dir_ / "linhas.txt").string();
  for (const std::int32_t interval : {15, 60, 1440})
    for (const bool insert : {false, true})
      for (const bool merge : {false, true}) {
        ASSERT_EQ(Export(txt, 1, interval, insert, merge), 0) << error_;
        IntervalExport e;
        e.Interval = interval;
        e.InsertUnrecorded = insert;
        e.MergeDateTime = merge;
        e.Intervals = IntegrationIntervalsOf(kStart, kStart + 2, interval);
        e.Table = IntervalTable(records, e.Intervals, interval);
        std::ifstream in(txt, std::ios::binary);
        std::stringstream written;
        written << in.rdbuf();
        EXPECT_EQ(written.str(), Utf8ToWin1252(IntervalExportText(e))) << interval << " " << insert << " " << merge;
      }
}

TEST_F(UnitExport, Refusals) {
  const std::string txt = (dir_ / "x.txt").string();
  std::ofstream(txt) << "antes";
  const auto content = [&] {
    std::ifstream in(txt);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // Another file type writes nothing and leaves the file.
  EXPECT_EQ(Export(txt, 2), -4);
  EXPECT_EQ(content(), "antes");
  // Options of another shape, an interval not offered.
  EXPECT_EQ(unit_.ExportationSource().Export(txt, 1, kStart, kStart + 2, {true, true}, error_), -4);
  EXPECT_EQ(Export(txt, 1, 0), -4);
  EXPECT_EQ(Export(txt, 1, 45), -4);
  // A spreadsheet name of another format.
  EXPECT_EQ(Export((dir_ / "x.xls").string(), 0), -4);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.xls"));
  EXPECT_EQ(content(), "antes");
  // A folder where the file should go.
  std::filesystem::create_directory(dir_ / "pasta.txt");
  EXPECT_EQ(Export((dir_ / "pasta.txt").string(), 1), -1);
  // A read-only file is replaced.
  std::filesystem::permissions(txt, std::filesystem::perms::owner_read);
  EXPECT_EQ(Export(txt, 1), 0) << error_;
  EXPECT_NE(content(), "antes");
  // While the unit assembles its reports: refused.
  std::int32_t nested = 0;
  unit_.ReportSource().RunBusy([&] { nested = Export((dir_ / "y.txt").string(), 1); });
  EXPECT_EQ(nested, -4);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "y.txt"));
}

// Days a repair lost that nothing can bring back (no server): the file is
// written from what the unit holds, and the result names the lost days.
TEST_F(UnitExport, AWrittenExportNamesTheDaysALossTookThatNothingBringsBack) {
  ASSERT_TRUE(MarkServerRestore((dir_ / "000001.mdb").string(), RestoreCause::Repair, {"Medições"}).ok());
  const std::string txt = (dir_ / "intervalos.txt").string();
  ASSERT_EQ(Export(txt, 1), 0) << error_;
  EXPECT_TRUE(std::filesystem::exists(txt));
  EXPECT_EQ(error_, "\"000001-1\": sem medições de " + FormatGeneralDate(kStart + 1) + " (perdidas no reparo de " +
                        FormatGeneralDate(std::floor(Now())) + ").");
}

TEST_F(UnitExport, IdentityOptionsAndIntervals) {
  VexorExportationSource& s = unit_.ExportationSource();
  EXPECT_EQ(s.Id(), "Vexor-QN-" + unit_.Id());
  EXPECT_EQ(s.GetExportationOptions(), 43);
  EXPECT_EQ(s.GetIntervals(), (std::vector<std::int32_t>{15, 30, 60, 180, 360, 720, 1440}));
}

}  // namespace
}  // namespace vexor
