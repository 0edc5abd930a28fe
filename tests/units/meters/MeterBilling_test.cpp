// The meter's bills: storing a facility's share, the period lists of the
// report and exportation panels, the bill read back into the bills report.
#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "facility/UnitBillingText.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "reports/ReportTextMeter.h"
#include "support/DataHome.h"
#include "support/GoldenText.h"
#include "support/ReportDisplayList.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/SettingsRows.h"
#include "units/modbus/ModbusMeterSources.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_ABB_IDM96.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/modUnit_Weg_MMW03.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor {
namespace {

// Follows a meter's bill from the text a facility writes, through the database, to the period
// lists and the bills report. ShareText builds the text, and AddBilling stores it in
// "Faturamentos" under a date, with the check value from BillingSync deciding whether a row
// already there is rewritten. GetPeriodDates, BillingReportData and AssemblyReports then work from
// the stored bills, so a test must add the bill before it asks for it. A bill is found only when
// both its start, taken from the text, and its end match.
double D(int y, int m, int d) { return DateSerial(y, m, d); }

// A share as the facility writes it: the common part and the member's block.
std::string ShareText(double start, double end, double reading) {
  FacilityBilling b;
  b.StartDate = start;
  b.EndDate = end;
  b.Description = "Conta de março";
  b.TariffText = "B1";
  b.TariffRate = 0.75;
  b.GenerationText = "Solar";
  b.GenerationCost = 120.5;
  b.AdditionalText = "Bandeira";
  b.AdditionalCost = 33;
  b.BillCommonArea = true;
  b.IdealFractionTotal = 100;
  b.Consumption[0] = {1000, 800, 200};
  MemberBilling m;
  m.Identification = "Loja 1";
  m.IdealFraction = 12.5;
  m.BillingType = 2;
  m.PreviousDate = start;
  m.CurrentDate = end;
  // The consumption of the period is fixed at 150, so a reading of 500 gives a previous one of
  // 350. Changing the reading alone is enough to make a different share for the same period.
  m.PreviousReading = reading - 150;
  m.CurrentReading = reading;
  for (int k = 0; k < 3; ++k)
    for (int s = 0; s < 3; ++s) {
      // Each cell gets its own number, so exchanged indexes show up when the text is read back: k
      // = 2, s = 1 gives a consumption of 22 and a value of 201.5.
      m.Consumption[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)] = 10 * k + s + 1;
      m.Value[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)] = 100 * k + s + 0.5;
    }
  // The member's block is appended to the common part, and the two travel as a single string.
  return *UnitBillingCommonText(b).Text + *UnitBillingMemberText(m).Text;
}

class MeterBilling : public ::testing::Test {
 protected:
  static constexpr const char* kId = "00000258";
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    // Both billing synchronisation dates start out non-zero, so that a test can see AddBilling
    // clear them.
    ASSERT_TRUE(test::CreateMeterDatabase(kId, {{"Sincronismo - faturamentos", DaoValue(D(2021, 1, 1))},
                                                {"Início de sincronização - faturamentos", DaoValue(D(2021, 1, 2))}})
                    .ok());
    ASSERT_TRUE(unit.LoadSettings(kId, "", 0));
    // Attached after LoadSettings, so the log holds only events raised from here on and the tests
    // can compare it whole.
    unit.EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
  }
  // "Medições" rows at these dates, then the unit reads its period again.
  void StoreData(std::initializer_list<double> dates) {
    {
      // The inner block closes the recordset and the database before the unit is told to read the
      // file again.
      auto db = DaoDatabase::Open(test::MeterDatabasePath(kId));
      ASSERT_TRUE(db.ok());
      auto rs = db->OpenRecordset("Medições");
      ASSERT_TRUE(rs.ok());
      for (double d : dates) {
        ASSERT_TRUE(rs->AddNew().ok());
        ASSERT_TRUE(rs->SetField("Data", DaoValue(d)).ok());
        ASSERT_TRUE(rs->Update().ok());
      }
    }
    unit.MemMassName(test::MeterDatabasePath(kId));
  }
  std::vector<std::pair<double, std::string>> Rows() {
    std::vector<std::pair<double, std::string>> out;
    auto db = DaoDatabase::Open(test::MeterDatabasePath(kId));
    auto rs = OpenTable(*db, "Faturamentos");
    EXPECT_TRUE(rs->MoveFirst().ok());
    while (!rs->Eof()) {
      out.emplace_back(RowReader(*rs).Date("Data"), RowReader(*rs).Text("Faturamento"));
      EXPECT_TRUE(rs->MoveNext().ok());
    }
    return out;
  }
  // Only the event codes, in the order raised; the rest of each logged event is dropped.
  std::vector<std::int32_t> Codes() const {
    std::vector<std::int32_t> out;
    for (const auto& e : log.events) out.push_back(e.first);
    return out;
  }

  test::TempDir dir;
  // Built from the path of dir, which therefore has to be declared before it.
  test::DataHome home{dir.path()};
  Unit_ABB_M1M30 unit;
  test::MeterEvents log;
};

TEST_F(MeterBilling, AShareIsStoredOnceAndRewrittenWhenItChanges) {
  const std::string a = ShareText(D(2021, 2, 1), D(2021, 3, 1), 500);
  // The check value is passed beside the text; it is what AddBilling compares to tell an unchanged
  // share from a new one.
  ASSERT_TRUE(unit.AddBilling(D(2021, 3, 1), a, BillingSync(a)));
  EXPECT_EQ(Codes(), (std::vector<std::int32_t>{8, 9}));
  // Index 1 holds the billings' dates. Storing a bill resets them to 0 from the 1 and 2 January
  // 2021 given in SetUp.
  EXPECT_EQ(unit.SyncDates()[1], 0);
  EXPECT_EQ(unit.SyncStartDates()[1], 0);
  {
    // Opens the file on its own connection, since the dates cleared in the unit's memory must also
    // have been saved.
    auto db = DaoDatabase::Open(test::MeterDatabasePath(kId));
    auto rs = OpenTable(*db, "Configurações gerais");
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {std::string(kId)}).ok());
    EXPECT_EQ(RowReader(*rs).Date("Sincronismo - faturamentos"), 0);
    EXPECT_EQ(RowReader(*rs).Date("Início de sincronização - faturamentos"), 0);
  }
  // The same share again: nothing written, no event.
  ASSERT_TRUE(unit.AddBilling(D(2021, 3, 1), a, BillingSync(a)));
  EXPECT_EQ(Codes().size(), 2u);
  // The same date with another check value: rewritten, events again.
  const std::string b = ShareText(D(2021, 2, 1), D(2021, 3, 1), 600);
  // Only the reading differs, 600 against 500, so the date is the same and the check value is not.
  ASSERT_TRUE(unit.AddBilling(D(2021, 3, 1), b, BillingSync(b)));
  EXPECT_EQ(Codes(), (std::vector<std::int32_t>{8, 9, 8, 9}));
  const auto rows = Rows();
  // Still one row: the date identifies the bill, and the new text replaced the old.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second, b);
  // A recomputed period with another end adds a second row.
  ASSERT_TRUE(unit.AddBilling(D(2021, 3, 2), b, BillingSync(b)));
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(MeterBilling, PeriodLists) {
  const auto periods = [](std::initializer_list<std::array<double, 2>> p) {
    std::vector<ReportPeriod> out;
    for (const auto& x : p) out.push_back({x[0], x[1]});
    return out;
  };
  // No billing: the report lists nothing, the exportation calendar months.
  StoreData({D(2021, 3, 10), D(2021, 5, 5)});
  EXPECT_TRUE(unit.ReportSource().GetPeriodDates().Periods.empty());
  EXPECT_TRUE(unit.ReportSource().GetPeriodDates().Restricted);
  // Calendar months are cut to the data at both ends: the first starts on 10 March and the last
  // stops on 5 May, while April stays whole.
  EXPECT_EQ(unit.ExportationSource().GetPeriodDates(0),
            periods({{D(2021, 3, 10), D(2021, 4, 1)}, {D(2021, 4, 1), D(2021, 5, 1)}, {D(2021, 5, 1), D(2021, 5, 5)}}));

  // One billing inside the data: the stretches before and after it added.
  StoreData({D(2021, 1, 15)});
  // The rows stored earlier remain, so the data now runs from 15 January to 5 May. A bill from 1
  // February to 1 March splits it into three stretches for the exportation, while the report lists
  // the bill alone.
  const std::string a = ShareText(D(2021, 2, 1), D(2021, 3, 1), 500);
  ASSERT_TRUE(unit.AddBilling(D(2021, 3, 1), a, BillingSync(a)));
  EXPECT_EQ(unit.ReportSource().GetPeriodDates().Periods, periods({{D(2021, 2, 1), D(2021, 3, 1)}}));
  EXPECT_EQ(unit.ExportationSource().GetPeriodDates(0),
            periods({{D(2021, 1, 15), D(2021, 2, 1)}, {D(2021, 2, 1), D(2021, 3, 1)}, {D(2021, 3, 1), D(2021, 5, 5)}}));
  // Billings covering the data: nothing added around them.
  EXPECT_EQ(ExportationPeriods(periods({{D(2021, 1, 1), D(2021, 6, 1)}}), D(2021, 1, 15), D(2021, 5, 5)),
            periods({{D(2021, 1, 1), D(2021, 6, 1)}}));
  // With neither bills nor data dates there is no period to offer, not even an empty one.
  EXPECT_TRUE(ExportationPeriods({}, 0, 0).empty());
}

TEST_F(MeterBilling, MoreThanNineHundredNinetyNineBillings) {
  {
    auto db = DaoDatabase::Open(test::MeterDatabasePath(kId));
    // One transaction around the 1001 inserts, so they are committed together rather than one by
    // one.
    ASSERT_TRUE(db->BeginTrans().ok());
    auto rs = db->OpenRecordset("Faturamentos");
    for (int i = 0; i < 1001; ++i) {
      ASSERT_TRUE(rs->AddNew().ok());
      // Consecutive days give each bill a date of its own.
      ASSERT_TRUE(rs->SetField("Data", DaoValue(D(1990, 1, 1) + i)).ok());
      // A text with nothing but its start is enough for a bill to be listed; the other blocks are
      // needed only to read it back.
      ASSERT_TRUE(rs->SetField("Faturamento", DaoValue(std::string("<Início>1990.01.01 00:00:00</Início>"))).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    ASSERT_TRUE(db->CommitTrans().ok());
  }
  // Each bill must be listed, with no cut at 999.
  EXPECT_EQ(unit.ReportSource().GetPeriodDates().Periods.size(), 1001u);
}

TEST_F(MeterBilling, AStartWithoutSecondsIsNeverFound) {
  std::string text = ShareText(D(2021, 2, 1), D(2021, 3, 1), 500);
  // Replaces the 19 characters of the first such date, the bill's start, by 16 without seconds.
  // The check value is computed afterwards, from the altered text.
  text.replace(text.find("2021.02.01 00:00:00"), 19, "2021.02.01 00:00");
  ASSERT_TRUE(unit.AddBilling(D(2021, 3, 1), text, BillingSync(text)));
  const auto listed = unit.ReportSource().GetPeriodDates().Periods;
  ASSERT_EQ(listed.size(), 1u);
  // A start that cannot be read is listed as 0 instead of dropping the bill from the list.
  EXPECT_EQ(listed[0].StartDate, 0);
  // Neither the 0 shown in the list nor the date the text was meant to carry finds the bill.
  EXPECT_FALSE(unit.BillingReportData(0, D(2021, 3, 1)));
  EXPECT_FALSE(unit.BillingReportData(D(2021, 2, 1), D(2021, 3, 1)));
}

TEST_F(MeterBilling, BillReadBackFromTheFacilitysText) {
  const std::string a = ShareText(D(2021, 2, 1), D(2021, 3, 1), 500);
  ASSERT_TRUE(unit.AddBilling(D(2021, 3, 1), a, BillingSync(a)));
  // Takes the start and the end of the period, the same pair the report's list offers.
  const std::optional<FacilityBilling> b = unit.BillingReportData(D(2021, 2, 1), D(2021, 3, 1));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->StartDate, D(2021, 2, 1));
  EXPECT_EQ(b->EndDate, D(2021, 3, 1));
  EXPECT_EQ(b->Description, "Conta de março");
  EXPECT_EQ(b->TariffText, "B1");
  EXPECT_EQ(b->TariffRate, 0.75);
  EXPECT_EQ(b->GenerationText, "Solar");
  EXPECT_EQ(b->GenerationCost, 120.5);
  EXPECT_EQ(b->AdditionalText, "Bandeira");
  EXPECT_EQ(b->AdditionalCost, 33);
  EXPECT_TRUE(b->BillCommonArea);
  EXPECT_EQ(b->IdealFractionTotal, 100);
  EXPECT_EQ(b->Consumption[0], (std::array<double, 3>{1000, 800, 200}));
  ASSERT_EQ(b->Members.size(), 1u);
  const MemberBilling& m = b->Members[0];
  EXPECT_EQ(m.BillingType, 2);
  // ShareText sets no Id for the member, so this one comes from the unit that reads the bill.
  EXPECT_EQ(m.Id, kId);
  EXPECT_EQ(m.Identification, "Loja 1");
  EXPECT_EQ(m.CurrentReading, 500);
  EXPECT_EQ(m.PreviousReading, 350);
  EXPECT_EQ(m.CurrentDate, D(2021, 3, 1));
  EXPECT_EQ(m.PreviousDate, D(2021, 2, 1));
  EXPECT_EQ(m.IdealFraction, 12.5);
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t s = 0; s < 3; ++s) {
      // The same formulas as in ShareText, so each of the nine cells must come back in its own
      // place.
      EXPECT_EQ(m.Consumption[k][s], 10.0 * k + s + 1);
      EXPECT_EQ(m.Value[k][s], 100.0 * k + s + 0.5);
    }
  // Another period, or a text without its blocks: not found.
  EXPECT_FALSE(unit.BillingReportData(D(2021, 2, 2), D(2021, 3, 1)));
  EXPECT_FALSE(unit.BillingReportData(D(2021, 2, 1), D(2021, 3, 2)));
  // Start and end match in both texts, so the refusal comes from the blocks: the first has an
  // empty "Parâmetros", the second has no "Faturamento" at all.
  EXPECT_FALSE(ReadUnitBilling("<Início>2021.02.01 00:00:00</Início><Parâmetros></Parâmetros><Faturamento>x"
                               "</Faturamento>",
                               D(2021, 2, 1), D(2021, 3, 1), kId, MeterBillTags()));
  EXPECT_FALSE(ReadUnitBilling("<Início>2021.02.01 00:00:00</Início><Parâmetros>x</Parâmetros>", D(2021, 2, 1),
                               D(2021, 3, 1), kId, MeterBillTags()));
}

TEST_F(MeterBilling, FaturasReport) {
  std::vector<std::string> messages;
  unit.ReportSource().SetMessage([&](const std::string& m) { messages.push_back(m); });
  const FixedReportTextMeter screen;
  // Titles only.
  auto reports = unit.ReportSource().AssemblyReports(D(2021, 2, 1), D(2021, 3, 1), screen);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Title(), "Faturas");
  EXPECT_EQ(reports[0].Count(), -1);
  // Missing: the message, the report empty, even when nothing is asked.
  for (std::int32_t option : {-1, 0}) {
    // The bill is looked up before the option is considered, so each of the two calls adds one
    // message.
    reports = unit.ReportSource().AssemblyReports(D(2021, 2, 1), D(2021, 3, 1), screen,
                                                  std::vector<std::int32_t>{option});
    EXPECT_EQ(reports[0].Count(), -1);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"Faturamento não encontrado!", "Faturamento não encontrado!"}));

  const std::string a = ShareText(D(2021, 2, 1), D(2021, 3, 1), 500);
  ASSERT_TRUE(unit.AddBilling(D(2021, 3, 1), a, BillingSync(a)));
  reports = unit.ReportSource().AssemblyReports(D(2021, 2, 1), D(2021, 3, 1), screen, std::vector<std::int32_t>{0});
  // The bill now exists but option 0 does not ask for it: the report is empty again, this time
  // without a message.
  EXPECT_EQ(reports[0].Count(), -1);
  reports = unit.ReportSource().AssemblyReports(D(2021, 2, 1), D(2021, 3, 1), screen, std::vector<std::int32_t>{-1});
  // Still the two messages from before the bill was stored.
  EXPECT_EQ(messages.size(), 2u);
  test::ExpectGoldenFile(test::TestSourceDir(__FILE__) / "golden" / "faturas_screen.txt",
                         test::DisplayList(reports[0]));
  // CopyReports and ExportReports leave everything as it was.
  std::string error;
  // Returns 0 and creates no file, although the bill for this period is present.
  EXPECT_EQ(unit.ReportSource().ExportReports(D(2021, 2, 1), D(2021, 3, 1), (dir.path() / "x.txt").string(), {},
                                              error),
            0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.txt"));
}

// The IDM96 reads its bills with the tags the facility writes, kind 2 and
// its Id, as the template's models do: "Faturas" shows the bill.
TEST(MeterBillingModels, TheFacilitysBillIsShown) {
  test::TempDir dir;
  test::DataHome home{dir.path()};
  ASSERT_TRUE(home.ready);
  Unit_ABB_IDM96 idm96;
  Unit_Weg_MMW03 mmw03;
  // Base pointers let one loop drive both models, each with an Id of its own length.
  const std::pair<ModbusMeterUnit*, const char*> units[] = {{&idm96, "001234"}, {&mmw03, "00000081"}};
  {
    const test::LoadedRegistrarMeter registrar("001234-1");
    // The registrar is loaded before the two meters, whose LoadSettings calls name it, and is
    // released at the end of this block; the bills are stored and read without it.
    ASSERT_TRUE(registrar.ready);
    for (const auto& [unit, id] : units) {
      // The schema depends on the model, so each file is created for the unit that will load it.
      ASSERT_TRUE(test::CreateMeterDatabase(id, {}, unit->Model()).ok());
      ASSERT_TRUE(unit->LoadSettings(id, "001234-1", 0)) << id;
    }
  }
  for (const auto& [unit, id] : units) {
    SCOPED_TRACE(id);
    const std::string a = ShareText(D(2021, 2, 1), D(2021, 3, 1), 500);
    ASSERT_TRUE(unit->AddBilling(D(2021, 3, 1), a, BillingSync(a)));
    const std::optional<FacilityBilling> b = unit->BillingReportData(D(2021, 2, 1), D(2021, 3, 1));
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Members.size(), 1u);
    EXPECT_EQ(b->Members[0].BillingType, 2);
    EXPECT_EQ(b->Members[0].Id, id);
    // The first cell of ShareText's values: 100 * 0 + 0 + 0.5.
    EXPECT_EQ(b->Members[0].Value[0][0], 0.5);
    const auto reports = unit->ReportSource().AssemblyReports(D(2021, 2, 1), D(2021, 3, 1), FixedReportTextMeter(),
                                                              std::vector<std::int32_t>{-1});
    ASSERT_EQ(reports.size(), 1u);
    // The member's name appears only in the stored text, so finding it on the page shows that the
    // bill itself was drawn, not just the title.
    EXPECT_NE(test::DisplayList(reports[0]).find("Loja 1"), std::string::npos);
  }
}

}  // namespace
}  // namespace vexor
