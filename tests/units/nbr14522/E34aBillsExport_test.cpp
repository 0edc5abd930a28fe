// The condominium meter's bills and exports: two units of a facility take
// their shares, list their periods and lay the bill out as "Faturas"; the
// load profile exported as text (byte for byte) and as a workbook read back
// by an independent reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "facility/UnitBillingText.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "reports/ReportTextMeter.h"
#include "support/CommandOutput.h"
#include "support/DataHome.h"
#include "support/GoldenText.h"
#include "support/ReportDisplayList.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/nbr14522/E34aSources.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"

namespace vexor {
namespace {

double D(int y, int m, int d) { return DateSerial(y, m, d); }
const double kDay = D(2020, 10, 1);
// Minutes after midnight of kDay as a day serial: At(120) is 02:00, since 120 / 1440 is a twelfth
// of a day.
double At(int minutes) { return kDay + minutes / 1440.0; }

// Binary mode keeps the CRLF line ends, so the comparisons are byte for byte.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The facility's share of one member: the common part and its block.
std::string ShareText(double start, double end, const std::string& name, double reading) {
  FacilityBilling b;
  b.StartDate = start;
  b.EndDate = end;
  b.Description = "Condomínio março";
  b.TariffText = "B1";
  b.TariffRate = 0.8;
  b.GenerationText = "Solar";
  b.GenerationCost = 50;
  b.BillCommonArea = true;
  b.IdealFractionTotal = 100;
  b.Consumption[0] = {900, 700, 200};
  MemberBilling m;
  m.Identification = name;
  m.IdealFraction = 25;
  m.BillingType = 2;
  m.PreviousDate = start;
  m.CurrentDate = end;
  // The period's consumption is always 120: a reading of 5120 gives a previous one of 5000.
  m.PreviousReading = reading - 120;
  m.CurrentReading = reading;
  for (int k = 0; k < 3; ++k)
    for (int s = 0; s < 3; ++s) {
      // Each cell gets a number of its own, so swapped rows or columns would show in the report.
      // For k = 2 and s = 1 the consumption is 22 and the value 201.25.
      m.Consumption[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)] = 10 * k + s + 1;
      m.Value[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)] = 100 * k + s + 0.25;
    }
  return *UnitBillingCommonText(b).Text + *UnitBillingMemberText(m).Text;
}

// Two units with databases alike but for the id. Tests give each its own share text through
// AddBilling and read it back as periods, as a report and as a loaded bill. Events are logged for
// unit a alone.
class E34aBills : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    for (const char* id : {"00000101", "00000102"}) {
      // LoadSettings is given just the id, so the file has to carry the name under which the unit
      // looks for its database.
      const std::string path = DataFolder() + "Landis+Gyr-E34A-" + id + ".mdb";
      ASSERT_TRUE(DatabaseCreate(path, GetLandisGyrE34ADatabaseSchema()).ok());
      auto db = DaoDatabase::Open(path);
      auto rs = db->OpenRecordset("Configurações gerais");
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Id", DaoValue(std::string(id))).ok());
      ASSERT_TRUE(rs->SetField("Sincronismo - faturamentos", DaoValue(D(2020, 1, 1))).ok());
      ASSERT_TRUE(rs->Update().ok());
      auto m = db->OpenRecordset("Medições");
      // The first and last readings bound the data: periods offered for exportation start on 10
      // January and end on 5 March.
      for (double d : {D(2020, 1, 10), D(2020, 3, 5)}) {
        ASSERT_TRUE(m->AddNew().ok());
        ASSERT_TRUE(m->SetField("Data", DaoValue(d)).ok());
        ASSERT_TRUE(m->Update().ok());
      }
    }
    ASSERT_TRUE(a.LoadSettings("00000101", "", 0));
    ASSERT_TRUE(b.LoadSettings("00000102", "", 0));
    // Added after LoadSettings, so the log starts empty of anything raised while loading.
    a.EventHandlerAdd(log.handler, EventGroupData | EventGroupUnit);
  }

  // The handler captures this object's address, so a Log must stay where it was built and not be
  // copied.
  struct Log {
    std::vector<std::int32_t> codes;
    EventHandler handler{[this](ObjectEventSource&, std::int32_t code, const EventArgs&) { codes.push_back(code); }};
  };
  // The folder and the data home come before the units, so they are there first and are removed
  // last.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  Unit_LandisGyr_E34A a, b;
  Log log;
};

std::vector<ReportPeriod> Periods(std::initializer_list<std::array<double, 2>> p) {
  std::vector<ReportPeriod> out;
  for (const auto& x : p) out.push_back({x[0], x[1]});
  return out;
}

TEST_F(E34aBills, SharesArePeriodsAndTheFaturasReport) {
  // Without bills: the report lists nothing, the exportation the calendar months.
  EXPECT_TRUE(a.UnitBillingPeriodsGet(0).empty());
  // Calendar months cut to the data: January starts at the first reading, February is whole, and
  // March ends at the last reading.
  EXPECT_EQ(a.UnitBillingPeriodsGet(1),
            Periods({{D(2020, 1, 10), D(2020, 2, 1)}, {D(2020, 2, 1), D(2020, 3, 1)}, {D(2020, 3, 1), D(2020, 3, 5)}}));
  const std::string sa = ShareText(D(2020, 2, 1), D(2020, 3, 1), "Apto 101", 5120);
  const std::string sb = ShareText(D(2020, 2, 1), D(2020, 3, 1), "Apto 102", 7300);
  ASSERT_TRUE(a.AddBilling(D(2020, 3, 1), sa, BillingSync(sa)));
  ASSERT_TRUE(b.AddBilling(D(2020, 3, 1), sb, BillingSync(sb)));
  // The same bill once more: it is accepted, yet the two calls on unit a leave a single pair of
  // events in the log.
  ASSERT_TRUE(a.AddBilling(D(2020, 3, 1), sa, BillingSync(sa)));
  EXPECT_EQ(log.codes, (std::vector<std::int32_t>{ObjectEventCode::BillingSettingsChanged, ObjectEventCode::DataStored}));
  // The database was created with a billing synchronisation date of 1 January 2020; once the bill
  // is stored the unit reports 0.
  EXPECT_EQ(a.SyncDates()[1], 0);
  // AddBilling was given just the end date, so the start of 1 February comes from the share text
  // itself.
  EXPECT_EQ(a.UnitBillingPeriodsGet(0), Periods({{D(2020, 2, 1), D(2020, 3, 1)}}));
  // A stored bill leaves the exportation's periods as they were.
  EXPECT_EQ(a.UnitBillingPeriodsGet(1),
            Periods({{D(2020, 1, 10), D(2020, 2, 1)}, {D(2020, 2, 1), D(2020, 3, 1)}, {D(2020, 3, 1), D(2020, 3, 5)}}));
  EXPECT_TRUE(a.UnitBillingPeriodsGet(2).empty());
  EXPECT_TRUE(a.ReportSource().GetPeriodDates().Restricted);

  std::vector<std::string> messages;
  a.ReportSource().SetMessage([&](const std::string& m) { messages.push_back(m); });
  const FixedReportTextMeter screen;
  // Called without the last argument, this returns the report by title with a count of -1; the
  // calls below pass a list to get its contents.
  auto reports = a.ReportSource().AssemblyReports(D(2020, 2, 1), D(2020, 3, 1), screen);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Title(), "Faturas");
  EXPECT_EQ(reports[0].Count(), -1);
  // Another start than the stored bill's: not found.
  reports = a.ReportSource().AssemblyReports(D(2020, 2, 2), D(2020, 3, 1), screen, std::vector<std::int32_t>{-1});
  // A single message at this point also shows that the first call, whose dates match the bill,
  // raised none.
  EXPECT_EQ(messages, std::vector<std::string>{"Faturamento não encontrado!"});
  // Both units have a bill for the same period, so the two golden files differ by the member's
  // share.
  for (Unit_LandisGyr_E34A* u : {&a, &b}) {
    reports = u->ReportSource().AssemblyReports(D(2020, 2, 1), D(2020, 3, 1), screen, std::vector<std::int32_t>{-1});
    test::ExpectGoldenFile(test::TestSourceDir(__FILE__) / "golden" / ("e34a_faturas_" + u->Id(false) + ".txt"),
                           test::DisplayList(reports[0]));
  }
  // ShareText sets no member id, so the id found below is filled in while loading. The one member
  // is the unit's own, not the facility's other one.
  const std::optional<FacilityBilling> bill = b.UnitBillingLoad(D(2020, 2, 1), D(2020, 3, 1));
  ASSERT_TRUE(bill);
  ASSERT_EQ(bill->Members.size(), 1u);
  EXPECT_EQ(bill->Members[0].Id, "00000102");
  EXPECT_EQ(bill->Members[0].CurrentReading, 7300);
}

// Readings every quarter hour but 00:45, 01:00 and 01:45 (00:00 to 02:00).
std::vector<E34aRow> Rows() {
  std::vector<E34aRow> rows;
  // q counts quarter hours, and the totals grow in step with it: q = 5 is 01:15 with 1125000,
  // 460000 and 50. The list leaves out 3, 4 and 7.
  for (int q : {0, 1, 2, 5, 6, 8}) rows.push_back({At(15 * q), {1000000 + q * 25000.0, 400000 + q * 12000.0, q * 10.0}});
  // The second reading comes 20 seconds late, at 00:15:20, and must still count as the one for
  // 00:15.
  rows[1].Date += 20.0 / 86400;
  return rows;
}

class E34aExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The date formats are global settings; fixing them keeps the exported text the same whatever
    // they were before.
    DateFormatLong = "dd.mm.yyyy";
    DateFormatShort = "dd.mm.yy";
  }
  test::TempDir dir;
};

TEST_F(E34aExport, TextOfEachLayoutAndTheWorkbook) {
  test::DataHome home{dir.path()};
  ASSERT_TRUE(home.ready);
  const std::string path = DataFolder() + "Landis+Gyr-E34A-00000258.mdb";
  ASSERT_TRUE(DatabaseCreate(path, GetLandisGyrE34ADatabaseSchema()).ok());
  {
    // The block closes the recordsets and the database before the unit opens the same file.
    auto db = DaoDatabase::Open(path);
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Id", DaoValue(std::string("00000258"))).ok());
    ASSERT_TRUE(rs->Update().ok());
    auto m = db->OpenRecordset("Medições");
    for (const E34aRow& r : Rows()) {
      ASSERT_TRUE(m->AddNew().ok());
      ASSERT_TRUE(m->SetField("Data", DaoValue(r.Date)).ok());
      // The field names stand in the order of the row's Totals, since k indexes both.
      const char* names[] = {"Tot Ep+", "Tot Eq+", "Tot Eq-"};
      for (std::size_t k = 0; k < 3; ++k) ASSERT_TRUE(m->SetField(names[k], DaoValue(r.Totals[k])).ok());
      ASSERT_TRUE(m->Update().ok());
    }
  }
  Unit_LandisGyr_E34A unit;
  ASSERT_TRUE(unit.LoadSettings("00000258", "", 0));
  IExportation_& source = unit.ExportationSource();
  EXPECT_EQ(source.Id(), "Landis+Gyr-E34A-00000258");
  EXPECT_EQ(source.GetExportationOptions(), 15);
  // All eight combinations of the three flags are exported, each compared with a golden file named
  // by its digits: 101 is merge and insert without startEnd.
  for (int merge = 0; merge < 2; ++merge)
    for (int startEnd = 0; startEnd < 2; ++startEnd)
      for (int insert = 0; insert < 2; ++insert) {
        // Each turn writes the same file again; the one left by the last turn is the old file that
        // the refused export below must not touch.
        const auto file = dir.path() / "m.txt";
        std::string error;
        ASSERT_EQ(source.Export(file.string(), 1, kDay, At(120), {merge == 1, startEnd == 1, insert == 1}, error), 0)
            << error;
        test::ExpectGoldenFile(test::TestSourceDir(__FILE__) / "golden" /
                                   ("e34a_export_" + std::to_string(merge) + std::to_string(startEnd) +
                                    std::to_string(insert) + ".txt"),
                               Read(file));
      }
  // Without rows the text is the heading line alone, still ended by CRLF.
  EXPECT_EQ(E34aExportText({}, kDay, At(120), {}),
            "Data\tHorário\tTipo\tTot Ep [kWh]\tTot Eq+ [kvarh]\tTot Eq- [kvarh]\tEp [kWh]\tEqt [kvarh]\tP [kW]\tQ "
            "[kvar]\tS [kVA]\tFP\tCorr [kvar]\r\n");
  // Another file type is refused with a text, and the old file stays.
  const auto txt = dir.path() / "m.txt";
  std::string error;
  const std::string before = Read(txt);
  EXPECT_EQ(source.Export(txt.string(), 2, kDay, At(120), {false, false, false}, error), -4);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read(txt), before);

  const auto xlsx = dir.path() / "m.xlsx";
  ASSERT_EQ(source.Export(xlsx.string(), 0, kDay, At(120), {false, false, true}, error), 0) << error;
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before Python reads it.
  std::ofstream(dir.path() / "read.py") << "import sys, openpyxl\n"
                                           "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                           "print(ws.max_row, ws.max_column, [c.value for c in ws[1]][2:5])\n"
                                           "print([ws.cell(r, 3).value for r in range(3, ws.max_row + 1)])\n"
                                           "print(ws['D3'].value, ws['D3'].number_format, round(ws['L3'].value, 4))\n";
  // The paths are quoted for the shell. A script that fails prints other text, so the comparison
  // below catches that too.
  const std::string out =
      test::RunCommand("/usr/bin/python3 '" + (dir.path() / "read.py").string() + "' '" + xlsx.string() + "'").Text;
  // Rows 3 to 10 are the quarter hours from 00:15 to 02:00. Those without a reading are E, a
  // reading after such a gap is ER, and the late 00:15 is a plain R. D3 is 1025000 / 1000. The
  // power factor is 25 / sqrt(25² + 11.99²) = 0.9017, where 11.99 is 12 less the 0.01 of Eq-.
  EXPECT_EQ(out,
            "10 13 ['Tipo', 'Tot Ep [kWh]', 'Tot Eq+ [kvarh]']\n"
            "['R', 'R', 'E', 'E', 'ER', 'R', 'E', 'ER']\n"
            "1025 #,###,##0.000 0.9017\n")
      << out;
}

}  // namespace
}  // namespace vexor
