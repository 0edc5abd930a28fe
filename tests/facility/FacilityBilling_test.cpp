/*
 * Checks how a facility turns its units' records into a bill, and when it refuses to. A test saves
 * a facility row with its members and billing dates, adds units that hold a period record, loads
 * the facility and calls BillingProcess for a pair of dates. The units stay reachable through
 * units_, so a record changed after loading is what the next call reads. Refusals and warnings
 * collect in messages_, and each unit notes the periods it was asked for. Interval energy goes in
 * as Wh and comes out as kWh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "common/DaySerial.h"
#include "common/LocaleInfo.h"
#include "common/SimulationProgress.h"
#include "facility_fixture.h"

namespace vexor::test {
namespace {

using namespace BillingKind;
constexpr int I = FacilityScope::Installation, U = FacilityScope::Units, CA = FacilityScope::CommonArea;


// The tolerance is relative above 1 and absolute below it: 6.46 may be off by 6.46e-12, 0.125 by
// 1e-12. A NaN fails, since it compares false.
void ExpectNear(double actual, double expected, const char* what) {
  EXPECT_LE(std::fabs(actual - expected), 1e-12 * std::max(1.0, std::fabs(expected))) << what << ": " << actual;
}

using BillingTest = FacilityFixture;

TEST_F(BillingTest, WorkedExampleExactly) {
  WorkedExample();
  auto f = Load();
  ASSERT_TRUE(f->BillingProcess(kStart, kEnd));
  EXPECT_TRUE(messages_.empty());
  const FacilityBilling& b = f->Billing();
  // Rows are total, distributor and generation; columns are installation, units and common area.
  // Consumption adds up both ways: 5.2 = 3.8 + 1.4 and 5.2 = 4.2 + 1.0. In value the rates are 0.8
  // and 0.5 per kWh, and the installation's total also holds the additional charge: 3.36 + 0.50 +
  // 2.60 = 6.46.
  const double consumption[3][3] = {{5.2, 3.8, 1.4}, {4.2, 3.05, 1.15}, {1.0, 0.75, 0.25}};
  const double value[3][3] = {{6.46, 2.815, 1.045}, {3.36, 2.44, 0.92}, {0.50, 0.375, 0.125}};
  for (int k = 0; k < 3; ++k) {
    for (int s = 0; s < 3; ++s) {
      ExpectNear(b.Consumption[k][s], consumption[k][s], "Consumption");
      ExpectNear(b.Value[k][s], value[k][s], "Value");
    }
  }
  ExpectNear(b.IdealFractionTotal, 1.0, "K");
  ASSERT_EQ(b.Members.size(), 4u);
  // Loja 2 uses 2.5 kWh itself and 0.6 of the 1.4 common, 0.84, so 3.34. It pays 2.0 * 0.8 + 0.5 *
  // 0.5 = 1.85 for its own, 0.6 * 1.045 = 0.627 for the share and 3.34 * 0.5 = 1.67 of the
  // additional charge: 4.147. With 2.313 for the other unit this makes the installation's 6.46.
  const double totals[4][2] = {{4.0, 5.20}, {1.0, 1.00}, {3.34, 4.147}, {1.86, 2.313}};
  for (std::size_t i = 0; i < 4; ++i) {
    ExpectNear(b.Members[i].Consumption[Total][MemberScope::Total], totals[i][0], "member kWh");
    ExpectNear(b.Members[i].Value[Total][MemberScope::Total], totals[i][1], "member R$");
    EXPECT_EQ(b.Members[i].Index, static_cast<std::int32_t>(i));
  }
  const MemberBilling& m2 = b.Members[2];
  ExpectNear(m2.Consumption[Distributor][MemberScope::Unit], 2.0, "m2 distributor");
  ExpectNear(m2.Consumption[Generation][MemberScope::Unit], 0.5, "m2 generation");
  ExpectNear(m2.Consumption[Total][MemberScope::CommonArea], 0.84, "m2 share");
  ExpectNear(m2.PreviousReading, 100.0, "m2 first reading");
  ExpectNear(m2.CurrentReading, 102.5, "m2 last reading");
  EXPECT_EQ(m2.Id, "00000012");
  EXPECT_EQ(m2.Identification, "Loja 2");
  // Each unit was asked for the period on quarter hours.
  ASSERT_EQ(units_[2]->asked.size(), 1u);
  EXPECT_DOUBLE_EQ(units_[2]->asked[0].first, kStart);
  EXPECT_DOUBLE_EQ(units_[2]->asked[0].second, kEnd);
}

TEST_F(BillingTest, CommonAreaNotBilled) {
  WorkedExample(false);
  auto f = Load();
  ASSERT_TRUE(f->BillingProcess(kStart, kEnd));
  const FacilityBilling& b = f->Billing();
  EXPECT_EQ(b.IdealFractionTotal, 0);
  for (const MemberBilling& m : b.Members) {
    EXPECT_EQ(m.Consumption[Total][MemberScope::CommonArea], 0);
    EXPECT_EQ(m.Consumption[Total][MemberScope::Total], m.Consumption[Total][MemberScope::Unit]);
  }
}

TEST_F(BillingTest, IntervalCountFollowsTheQuarterHours) {
  SetupFacilityRow f;
  f.Id = "000001";
  f.Members = {Member(".0000", "M0", 0, 0)};
  Save(f);
  // 4000 intervals are more than the 31 * 96 = 2976 quarter hours of May, so the sum of 1 Wh each
  // shows where the reading stops.
  AddUnit("M0", "00000010", "Entrada").record = Record(0, 0, std::vector<double>(4000, 1.0));
  auto fac = Load();
  const double may = DateSerial(2026, 5, 1), june = DateSerial(2026, 6, 1);
  const BillingTable t = fac->BillingCalculate(may, june);
  EXPECT_EQ(t.N, 2976u);
  // One member gives 1 + 4 series, each with a place for every interval and six more.
  EXPECT_EQ(t.T.size(), (1u + 4) * (2976 + 6));
  // No more intervals are taken than the period holds.
  EXPECT_DOUBLE_EQ(t.Tail(0, BillingTable::kDistributor), 2976.0);

  // Both ends move by five minutes. The start goes back to 00:00 and the end forward to 00:15, so
  // the period grows by one interval to 2977.
  const double five = 5.0 / 1440;
  const BillingTable shifted = fac->BillingCalculate(may + five, june + five);
  EXPECT_EQ(shifted.N, 2977u);
  ASSERT_EQ(units_[0]->asked.size(), 2u);
  EXPECT_NEAR(units_[0]->asked[1].first, may, 1e-9);
  EXPECT_NEAR(units_[0]->asked[1].second, june + 15.0 / 1440, 1e-9);
}

TEST_F(BillingTest, ConsistencyTestWarnsAboveOneWattHour) {
  SetCurrentLocale(PtBrLocale());
  SetupFacilityRow f;
  f.Id = "000001";
  f.Members = {Member(".0000", "M0", 0, 0), Member(".0001", "M1", 0, 2), Member(".0002", "M2", 0, 7)};
  f.Billings = {Bill(kStart), Bill(kEnd, 1, 1)};
  Save(f);
  AddUnit("M0", "00000010", "Entrada").record = Record(0, 99, {50, 50});  // 1 Wh over: passes
  AddUnit("M1", "00000011", "Loja").record = Record(0, 98.5, {50, 50});    // 1.5 Wh over: warns
  AddUnit("M2", "00000012", "Outro").record = Record(10, 12, {1, 1});      // no type: P is 0
  auto fac = Load();
  ASSERT_TRUE(fac->BillingProcess(kStart, kEnd));
  ASSERT_EQ(messages_.size(), 2u);
  const std::string head =
      "Teste de consistência entre a somatória do consumo dos intervalos de integração e a diferença entre o "
      "totalizador final e o totalizador inicial.\r\n\r\nUnidade ";
  EXPECT_EQ(messages_[0], head + "00000011 : 1,5");
  // A unit of an unknown type counts 0 for its intervals, so the whole reading difference of 12 -
  // 10 is reported.
  EXPECT_EQ(messages_[1], head + "00000012 : 2");
  EXPECT_EQ(buttons_[0], 16);
}

TEST_F(BillingTest, TableCases) {
  struct Case {
    const char* name;
    std::vector<SetupFacilityMemberRow> members;
    std::vector<PeriodReadings> records;
    SetupFacilityBillingRow bill;
    double commonArea;  // kWh, total
    double units;       // kWh, total
    double generationRate;
  };
  // With no generation, the common area is what the bill's energy leaves after the apportioned
  // units. In the first case 1.0 - 0.6 = 0.4, the 300 Wh of the type 3 unit staying inside it;
  // with no member all 2.5 is common; in the third 1.0 - 0.8 = 0.2.
  const std::vector<Case> cases = {
      {"unit not apportioned stays in the common area",
       {Member(".0000", "A", 0, 2), Member(".0001", "B", 0, 3)},
       {Record(0, 600, {600, 0}), Record(0, 300, {300, 0})},
       Bill(kEnd, 1.0, 1.0),
       0.4,
       0.6,
       0},
      {"no member", {}, {}, Bill(kEnd, 2.5, 1.0, 9.0), 2.5, 0, 0},
      {"no generation: the cost enters nothing",
       {Member(".0000", "A", 0, 0), Member(".0001", "B", 1, 2)},
       {Record(0, 1000, {500, 500}), Record(0, 800, {400, 400})},
       Bill(kEnd, 1.0, 1.0, 5.0, 0, true),
       0.2,
       0.8,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    units_.clear();
    SetupFacilityRow f;
    f.Id = "000001";
    f.Members = c.members;
    f.Billings = {Bill(kStart), c.bill};
    Save(f);
    for (std::size_t i = 0; i < c.records.size(); ++i) AddUnit(c.members[i].Key, "0000000" + std::to_string(i), "u").record = c.records[i];
    auto fac = Load();
    ASSERT_TRUE(fac->BillingProcess(kStart, kEnd));
    const FacilityBilling& b = fac->Billing();
    EXPECT_NEAR(b.Consumption[Total][CA], c.commonArea, 1e-12);
    EXPECT_NEAR(b.Consumption[Total][U], c.units, 1e-12);
    // With no generated energy the rate has nothing to divide by and must be 0, even with a cost
    // of 9 or 5 in the bill.
    EXPECT_EQ(b.GenerationRate(), c.generationRate);
    EXPECT_EQ(b.Value[Generation][I], 0);
    EXPECT_EQ(b.Members.size(), c.members.size());
  }
}

TEST_F(BillingTest, MemberWithoutUnitIsZeroAtDaySerialZero) {
  SetupFacilityRow f;
  f.Id = "000001";
  // No unit is added for this key, so the name comes from the facility's own row and everything
  // read from a unit stays 0, without a message.
  f.Members = {Member(".0000", "gone", 0.5, 2, "Sem unidade")};
  f.Billings = {Bill(kStart), Bill(kEnd, 1, 1, 0, 0, true)};
  Save(f);
  auto fac = Load();
  ASSERT_TRUE(fac->BillingProcess(kStart, kEnd));
  const MemberBilling& m = fac->Billing().Members.at(0);
  EXPECT_EQ(m.Id, "");
  EXPECT_EQ(m.Identification, "Sem unidade");
  EXPECT_EQ(m.PreviousDate, 0);
  EXPECT_EQ(m.CurrentDate, 0);
  EXPECT_EQ(m.CurrentReading, 0);
  EXPECT_EQ(m.Consumption[Total][MemberScope::Unit], 0);
  EXPECT_TRUE(messages_.empty());
}

// Generation against an equal negative distributor figure used to divide by zero.
TEST_F(BillingTest, OppositeInletsSplitNothing) {
  SetupFacilityRow f;
  f.Id = "000001";
  f.Members = {Member(".0000", "D", 0, 0), Member(".0001", "G", 0, 1), Member(".0002", "A", 1, 2)};
  f.Billings = {Bill(kStart), Bill(kEnd, 1, 1, 1, 1, true)};
  Save(f);
  // D and G cancel in the first interval, -500 + 500 = 0, so there is no ratio to split by; the
  // 200 Wh of A go to the distributor whole, 0.2 kWh, and generation gets 0.
  AddUnit("D", "00000001", "d").record = Record(0, -500, {-500, 0});
  AddUnit("G", "00000002", "g").record = Record(0, 500, {500, 0});
  AddUnit("A", "00000003", "a").record = Record(0, 200, {200, 0});
  auto fac = Load();
  ASSERT_TRUE(fac->BillingProcess(kStart, kEnd));
  const FacilityBilling& b = fac->Billing();
  const MemberBilling& a = b.Members[2];
  EXPECT_DOUBLE_EQ(a.Consumption[Distributor][MemberScope::Unit], 0.2);
  EXPECT_EQ(a.Consumption[Generation][MemberScope::Unit], 0);
  for (const MemberBilling& m : b.Members) {
    for (const auto& row : m.Value)
      for (double x : row) EXPECT_TRUE(std::isfinite(x));
  }
}

// A member not read whole (its read failed, or its file still lacks days the
// server's copy is bringing back) is never billed as zero: the screen, the
// clipboard, a file and paper all refuse the period, naming it; read whole
// again, the bill is the undamaged one to the centavo.
TEST_F(BillingTest, AMemberNotReadWholeIsNamedAndNeverBilledAsZero) {
  WorkedExample();
  auto f = Load();
  ASSERT_TRUE(f->BillingProcess(kStart, kEnd));
  // Copied before the unit is damaged, to compare with the bill made after it recovers.
  const FacilityBilling whole = f->Billing();
  struct Case {
    const char* name;
    DaoStatus status;
    bool restoring;
    std::vector<bool> present;
    const char* says;
  };
  const Case cases[] = {
      {"read failed",
       DaoStatus(kDaoErrUnrecognisedFormat, "Arquivo danificado."),
       false,
       {true, true},
       "não puderam ser lidas (Erro 3343: Arquivo danificado)"},
      {"restore under way", DaoStatus(), true, {true, false}, "restauração em andamento"},
  };
  const std::string file = dir_.path().string() + "/f.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemberUnit& shop = *units_[2];
    shop.status = c.status;
    shop.restoring = c.restoring;
    shop.record.IntervalPresent = c.present;
    messages_.clear();
    FixedReportTextMeter screen;
    const std::vector<classReport> shown = f->AssemblyReports(kStart, kEnd, screen, std::vector<std::int32_t>{-1, -1});
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("\"Loja 2\""), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find(c.says), std::string::npos) << messages_[0];
    // The good bill is given up for this period, so the copy, the file and the print below cannot
    // fall back on it.
    EXPECT_FALSE(f->HoldsPeriod(kStart, kEnd));
    bool named = false;
    for (std::int32_t i = 0; i < shown[0].Count() + 1; ++i) {
      const ReportItem item = shown[0].ItemAt(i);
      if (item.Text() != nullptr && item.Text()->Text.find("\"Loja 2\"") != std::string::npos) named = true;
    }
    EXPECT_TRUE(named) << "the page names the member";
    EXPECT_EQ(shown[1].Count(), -1) << "no unit bills";

    // Copy and print report by message, the export through its error text, so the count ends at
    // three: screen, copy and paper.
    f->CopyReports(kStart, kEnd);
    std::string error;
    EXPECT_NE(f->ExportReports(kStart, kEnd, file, {ReportExportFormat::Text, false}, error), 0);
    EXPECT_NE(error.find("\"Loja 2\""), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(file));
    FixedReportTextMeter paper(true);
    for (const classReport& r : f->AssemblyReports(kStart, kEnd, paper, std::vector<std::int32_t>{-1, -1}))
      EXPECT_EQ(r.Count(), -1) << r.Title();
    EXPECT_EQ(messages_.size(), 3u) << "the copy and the print refused too";
  }
  // IntervalPresent keeps its gap from the last case: with no restore under way, a missing
  // interval alone does not refuse the period. The energies were not changed, so the bill matches
  // exactly.
  units_[2]->status = DaoStatus();
  units_[2]->restoring = false;
  ASSERT_TRUE(f->BillingProcess(kStart, kEnd));
  ASSERT_EQ(f->Billing().Members.size(), whole.Members.size());
  EXPECT_EQ(f->Billing().Value, whole.Value);
  for (std::size_t i = 0; i < whole.Members.size(); ++i)
    EXPECT_EQ(f->Billing().Members[i].Value, whole.Members[i].Value);
}

// A period record holding a value that is no number (a file another program
// wrote) is refused naming the member, never billed with it as 0.
TEST_F(BillingTest, AValueThatIsNoNumberIsNamedNeverBilledAsZero) {
  WorkedExample();
  auto f = Load();
  for (const double odd : {NAN, INFINITY}) {
    units_[2]->record.IntervalEnergy = {2000, odd};
    messages_.clear();
    EXPECT_FALSE(f->BillingProcess(kStart, kEnd));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("\"Loja 2\": as medições de 01/05/2026 não puderam ser lidas"), std::string::npos)
        << messages_[0];
    EXPECT_FALSE(f->HoldsPeriod(kStart, kEnd));
  }
}

// Days a loss took that nothing brings back any more are billed as the file
// holds them, and named with the bill: never a bare 0.
TEST_F(BillingTest, LostDaysNothingBringsBackAreBilledAndNamed) {
  WorkedExample();
  auto f = Load();
  MemberUnit& shop = *units_[2];
  shop.record.IntervalPresent = {true, false};
  shop.record.IntervalEnergy = {2000, 0};
  // The date kStart + 0.5 is noon of the first day, past the period's end at 00:30; the message
  // names the day of the period that was touched.
  const LostSpan repair{0, kStart + 0.5, DateSerial(2026, 5, 3), RestoreCause::Repair};
  shop.loss = {{repair}, false, "o servidor está desabilitado"};
  ASSERT_TRUE(f->BillingProcess(kStart, kEnd));
  EXPECT_EQ(f->Billing().Lost,
            std::vector<std::string>{"\"Loja 2\": sem medições de 01/05/2026 (perdidas no reparo de 03/05/2026)."});
  // A loss after the period, or one a restore still brings back.
  shop.loss.Lost[0].Start = kEnd;
  shop.loss.Lost[0].End = kEnd + 1;
  ASSERT_TRUE(f->BillingProcess(kStart, kEnd));
  EXPECT_TRUE(f->Billing().Lost.empty()) << "the device's own gap";
  // With the flag set the days are still expected back, so the same gap now refuses the bill.
  shop.loss = {{repair}, true, {}};
  EXPECT_FALSE(f->BillingProcess(kStart, kEnd));
}

TEST_F(BillingTest, OnlyConfiguredPeriodsAreProcessed) {
  WorkedExample();
  auto f = Load();
  ASSERT_TRUE(f->BillingProcess(kStart, kEnd));
  const double held = f->Billing().Value[Total][I];
  // A period that ends on no stored date, or does not start at the date before.
  EXPECT_FALSE(f->BillingProcess(kStart, kEnd + 1));
  EXPECT_FALSE(f->BillingProcess(kStart - 1, kEnd));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0],
            "Por segurança, apenas os períodos de faturamento configurados na instalação podem ser processados.");
  // These refusals leave the held bill as it was, unlike those for a member not read whole, after
  // which the period is no longer held.
  EXPECT_EQ(f->Billing().Value[Total][I], held);
  EXPECT_EQ(f->Billing().EndDate, kEnd);
}

TEST_F(BillingTest, OverlongPeriodIsRefusedBeforeAllocating) {
  SetupFacilityRow f;
  f.Id = "000001";
  f.Members = {Member(".0000", "M0", 0, 0)};
  const double start = DateSerial(2000, 1, 1);
  // Both dates are stored, so the period passes that check and meets the limit, one day over 400.
  f.Billings = {Bill(start), Bill(start + 401, 1, 1)};
  Save(f);
  AddUnit("M0", "00000010", "Entrada");
  auto fac = Load();
  EXPECT_FALSE(fac->BillingProcess(start, start + 401));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("400 dias"), std::string::npos);
  EXPECT_TRUE(units_[0]->asked.empty());
}

// Writes the three kinds of call into one list, so that a test can compare their order as well as
// their number.
class RecordingProgress : public SimulationProgress {
 public:
  std::vector<std::string> calls;
  void Show(const std::string& label) override { calls.push_back("Show " + label); }
  void Progress(int percent) override { calls.push_back(std::to_string(percent)); }
  void Hide() override { calls.push_back("Hide"); }
};

TEST_F(BillingTest, ProgressOncePerMemberAroundTheReport) {
  WorkedExample();
  auto f = Load();
  RecordingProgress progress;
  FacilityServices services;
  services.Progress = &progress;
  f->SetServices(services);
  FixedReportTextMeter screen;
  const std::vector<classReport> reports = f->AssemblyReports(kStart, kEnd, screen, std::vector<std::int32_t>{-1, 0});
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"Show Processando ...", "25", "50", "75", "100", "Hide"}));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].Title(), "Faturamento");
  EXPECT_EQ(reports[1].Title(), "Faturas unidades");
  EXPECT_GT(reports[0].Count(), 0);
  // On paper the bill held is laid out again, not processed.
  progress.calls.clear();
  FixedReportTextMeter paper(true);
  (void)f->AssemblyReports(kStart, kEnd, paper, std::vector<std::int32_t>{-1, 0});
  EXPECT_TRUE(progress.calls.empty());
}

// Random records: every figure stays finite and nothing breaks.
TEST_F(BillingTest, RandomRecordsGiveFiniteFigures) {
  std::mt19937 rng(20261214);
  std::uniform_real_distribution<double> energy(-2000, 5000);
  // Types run past the four valid ones at both ends, and 0 to 4 intervals are set against a period
  // of two, so records come too short and too long.
  std::uniform_int_distribution<int> type(-1, 5), count(0, 4), zero(0, 3);
  SetupFacilityRow f;
  f.Id = "000001";
  for (int i = 0; i < 12; ++i) {
    // The tens digit is put last and still keeps each key distinct: 1 gives .00010 and 10 gives
    // .00001.
    f.Members.push_back(Member(".000" + std::to_string(i % 10) + std::to_string(i / 10), "K" + std::to_string(i),
                               i % 3 * 0.25, type(rng)));
  }
  f.Billings = {Bill(kStart), Bill(kEnd, 3, 0.7, 1.2, 0.4, true)};
  Save(f);
  for (int i = 0; i < 12; ++i) AddUnit("K" + std::to_string(i), std::to_string(10000000 + i), "u");
  auto fac = Load();
  for (int round = 0; round < 200; ++round) {
    for (auto& u : units_) {
      std::vector<double> intervals(static_cast<std::size_t>(count(rng)));
      // About one interval in four is exactly 0, so that sums of zero can turn up where the energy
      // is split.
      for (double& x : intervals) x = zero(rng) == 0 ? 0.0 : energy(rng);
      // The readings are drawn apart from the intervals and need not agree with them, so warnings
      // may come up; the process must still succeed.
      u->record = Record(energy(rng), energy(rng), intervals);
    }
    ASSERT_TRUE(fac->BillingProcess(kStart, kEnd));
    const FacilityBilling& b = fac->Billing();
    for (const auto& row : b.Consumption)
      for (double x : row) ASSERT_TRUE(std::isfinite(x));
    for (const MemberBilling& m : b.Members) {
      for (const auto& row : m.Value)
        for (double x : row) ASSERT_TRUE(std::isfinite(x));
    }
  }
}

}  // namespace
}  // namespace vexor::test
