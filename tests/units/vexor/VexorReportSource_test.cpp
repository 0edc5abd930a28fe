// The registrar's report assembly over a real unit database: titles, the
// progress of the simulation steps and builders, prints that reuse the work
// area, and the mends (one message for a failing step, nested calls while
// busy, events held until the call ends).
#include "units/vexor/VexorReportSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/SimulationProgress.h"
#include "simulation/simulation_fixture.h"
#include "support/ReportDisplayList.h"
#include "support/TempDir.h"
#include "support/UnitFileCut.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/analysis/AnalysisReportFrame.h"

namespace vexor {
namespace {

using test::PulseOctets;
using test::SettingsText;

// The period is half open by day but closed by interval: rows carry the time their interval ends,
// so September runs from 00:15 on the 1st to the midnight that opens October, 30 × 96 = 2880 rows,
// and its last named day is the end minus 1.
const double kVexorReportSourceStart = DateSerial(2023, 9, 1);
const double kVexorReportSourceEnd = DateSerial(2023, 10, 1);

// Records what the report source tells its progress window. Progress runs onProgress
// synchronously, so a test can act from inside an assembly that has not returned yet.
class FakeProgress : public SimulationProgress {
 public:
  std::vector<int> values;
  std::vector<std::string> labels;
  int hides = 0;
  std::function<void(int)> onProgress;
  void Show(const std::string& label) override {
    labels.push_back(label);
    // Show counts as a 0 in the same list, so each run's values start with 0 and the order of Show
    // and Progress can be checked in one vector.
    values.push_back(0);
  }
  void Progress(int percent) override {
    values.push_back(percent);
    if (onProgress) onProgress(percent);
  }
  void Hide() override { ++hides; }
};

// Each test gets its own directory, database file and unit. The member order matters: db_ builds
// its path from dir_, and destruction in reverse order drops the unit and the database before the
// directory.
class ReportSource : public ::testing::Test {
 protected:
  void SetUp() override {
    DateFormatLong = "dd.mm.yyyy";
    DateFormatDayMonth = "dd.mm";
    // The settings are dated eight months before the period, so one record is in force for all of
    // it.
    db_.AddSettings(1, DateSerial(2023, 1, 1), SettingsText({{"K", " 1"}}));
    db_.AddIntervals(
        1, test::QuarterHourRows(kVexorReportSourceStart + 1.0 / 96, kVexorReportSourceEnd, PulseOctets(100, 50)));
    // Its data synchronised with the server: a loss waits for the server's copy.
    VexorSettingsRow row;
    // The damage test depends on this flag pair: after the repair it expects
    // ServerRestoreRunning() to be true.
    row.AutoSincronismo = {true, true};
    ASSERT_TRUE(unit_.LoadSettingsFrom("000001-1", row, {}, {}, dir_.path().string() + "/"));
    source().SetServices({&progress_, [this](const std::string& text) { messages_.push_back(text); },
                          [] { return 15000.0; }});
  }
  VexorReportSource& source() { return unit_.ReportSource(); }
  // One element per report: -1 asks for the report whole, 0 leaves it with its title alone.
  static std::vector<std::int32_t> All() { return std::vector<std::int32_t>(10, -1); }

  test::TempDir dir_;
  test::SimulationDb db_{(dir_ / "000001.mdb").string()};
  Unit_Vexor unit_;
  FakeProgress progress_;
  std::vector<std::string> messages_;
  FixedReportTextMeter screen_;
  FixedReportTextMeter paper_{true};
};

// Without a selection argument the call only lists the reports. Count() is -1 for a report that
// was never filled, which the later tests use to tell titles from content.
TEST_F(ReportSource, TitlesAloneTouchNothing) {
  const std::vector<classReport> r = source().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd, screen_);
  ASSERT_EQ(r.size(), 10u);
  const char* titles[] = {"Resumo",           "Faturas",          "Meta",         "Demanda",
                          "Consumo",          "Energia Reativa",  "Fator de Potência",
                          "Corr. Capacitiva", "Carregamento",     "Interrupções"};
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(r[i].Title(), titles[i]);
    EXPECT_EQ(r[i].Count(), -1);
  }
  EXPECT_TRUE(progress_.values.empty());
  EXPECT_EQ(progress_.hides, 0);
  EXPECT_FALSE(source().WorkArea().Valid);
  // Loading the unit's settings in SetUp does not count as a parameter load either, so the counter
  // starts from 0 here.
  EXPECT_EQ(unit_.ParsLoads, 0);
}

TEST_F(ReportSource, ScreenAssemblySimulatesOnceWithItsProgress) {
  const std::vector<classReport> r =
      source().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd, screen_, All());
  EXPECT_EQ(progress_.labels, std::vector<std::string>{"Processando ..."});
  // Comparing the whole vector catches a step that reports twice, is skipped or comes out of
  // order: Show's 0, then 30, then steps of 5 up to 100.
  EXPECT_EQ(progress_.values,
            (std::vector<int>{0, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100}));
  EXPECT_EQ(progress_.hides, 1);
  ASSERT_EQ(r.size(), 10u);
  for (const classReport& report : r) EXPECT_GT(report.Height(), 0) << report.Title();
  const SimulationWorkArea& w = source().WorkArea();
  ASSERT_TRUE(w.Valid);
  // September 2023 starts on a Friday: 21 weekdays less the holiday of Thursday the 7th give 20,
  // then 5 Saturdays, 4 Sundays and 1 holiday, 30 days in all.
  EXPECT_EQ(w.DayTypeCounts, (DayTypeCounts{20, 5, 4, 1}));
  EXPECT_EQ(w.Vars0.size(), 30u * 96);
  EXPECT_EQ(w.Days.size(), 30u);
  EXPECT_EQ(w.Weeks.size(), 6u);  // the period record and five calendar weeks
  EXPECT_TRUE(messages_.empty());

  // A report left out keeps its title alone; the progress still ends at 100.
  progress_.values.clear();
  std::vector<std::int32_t> some(10, 0);
  some[0] = -1;
  const std::vector<classReport> one =
      source().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd, screen_, some);
  EXPECT_GT(one[0].Count(), 0);
  EXPECT_EQ(one[9].Count(), -1);
  EXPECT_EQ(progress_.values.back(), 100);
}

TEST_F(ReportSource, PrintingReusesTheWorkAreaOfItsPeriod) {
  (void)source().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd, screen_, All());
  // Taken after the screen assembly, these two figures are the baseline: a print that simulated
  // again would show another label or load the parameters again.
  const std::int64_t loads = unit_.ParsLoads;
  const std::size_t shown = progress_.labels.size();
  const std::vector<classReport> printed =
      source().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd, paper_, All());
  EXPECT_EQ(unit_.ParsLoads, loads);
  EXPECT_EQ(progress_.labels.size(), shown);
  EXPECT_EQ(progress_.values.back(), 100);
  for (const classReport& report : printed) EXPECT_GE(report.GetPages(), 1) << report.Title();

  // Another period's print, or one over an empty work area, simulates its
  // own period first rather than drawing old figures under new dates.
  const double otherEnd = DateSerial(2023, 9, 15);
  (void)source().AssemblyReports(kVexorReportSourceStart, otherEnd, paper_, All());
  EXPECT_EQ(source().WorkArea().EndDate, otherEnd);
  // From the 1st to the 15th, end excluded, makes 14 days; a reused work area would still hold 30.
  EXPECT_EQ(source().WorkArea().Days.size(), 14u);
}

// The first assembly leaves a valid work area on purpose, so the test proves that a failure
// discards old figures rather than merely never producing any.
TEST_F(ReportSource, AFailingStepShowsOneMessageAndReturnsTheTitles) {
  (void)source().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd, screen_, All());
  ASSERT_TRUE(source().WorkArea().Valid);
  // The database becomes unreadable.
  {
    std::ofstream f(db_.Path(), std::ios::binary | std::ios::trunc);
    f << std::string(4096, 'x');
  }
  // Marks the cached parameters stale so the next assembly has to go back to the file; otherwise
  // what was read before the damage could still serve.
  unit_.ParsCacheStale = true;
  // Assigning a fresh value empties the records but keeps the object's address, so the pointer
  // handed over by SetServices stays valid and hides counts this run alone.
  progress_ = FakeProgress{};
  const std::vector<classReport> r =
      source().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd, screen_, All());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Não foi possível processar o período."), std::string::npos);
  for (const classReport& report : r) EXPECT_EQ(report.Count(), -1) << report.Title();
  EXPECT_FALSE(source().WorkArea().Valid);
  EXPECT_TRUE(source().WorkArea().Weeks.empty());
  // The progress window is closed on the failing path too, exactly once.
  EXPECT_EQ(progress_.hides, 1);
}

// A damage met by the reports' read is repaired by it; the days the repair
// lost are named until the server's copy is back, never reported as zero.
TEST_F(ReportSource, ADamageMetIsRepairedAndTheDaysItLostAreNamed) {
  (void)source().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd, screen_, All());
  ASSERT_TRUE(source().WorkArea().Valid);
  // A fatal assertion inside a helper returns only from the helper; the wrapper ends the test as
  // well, so it cannot go on with an undamaged file.
  ASSERT_NO_FATAL_FAILURE(test::ZeroTablePage(db_.Path(), "Medidor 1 - medições"));
  unit_.ParsCacheStale = true;
  messages_.clear();
  const std::vector<classReport> r =
      source().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd, screen_, All());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("\"000001-1\""), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("restauração em andamento"), std::string::npos) << messages_[0];
  // The range named is inclusive, so the exclusive end of 1 October is shown as the 30th.
  EXPECT_NE(messages_[0].find(FormatGeneralDate(kVexorReportSourceStart) + " a " +
                              FormatGeneralDate(kVexorReportSourceEnd - 1)),
            std::string::npos)
      << messages_[0];
  for (const classReport& report : r) EXPECT_EQ(report.Count(), -1) << report.Title();
  EXPECT_FALSE(source().WorkArea().Valid);
  // The two states differ: the repair itself was finished within the read, while the restoration
  // of the lost rows is still running.
  EXPECT_FALSE(unit_.RepairOwed());
  EXPECT_TRUE(unit_.ServerRestoreRunning());
}

TEST_F(ReportSource, CallsWhileBusyGetTitlesAndEventsComeAfter) {
  std::vector<std::int32_t> seen;
  EventHandler listener([&](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    // The sign records when the event arrived: negative while the source is busy, positive once
    // the call is over.
    seen.push_back(code * (source().Busy() ? -1 : 1));
  });
  source().EventHandlerAdd(listener, EventGroupData | EventGroupUnit);
  std::vector<classReport> nested;
  progress_.onProgress = [&](int percent) {
    // Acts at one step in mid-simulation. The nested call must not simulate: if it did, it would
    // report 35 again and re-enter this callback.
    if (percent != 35) return;
    // What the progress window's events may bring in mid-call.
    nested = source().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd, screen_, All());
    unit_.DispatchListenerEvent(ObjectEventCode::RecordsStored);
    unit_.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
    unit_.DispatchListenerEvent(ObjectEventCode::RecordsStored);
    EXPECT_TRUE(source().GetPeriodDates().Periods.empty());
  };
  const std::vector<classReport> r =
      source().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd, screen_, All());
  ASSERT_EQ(nested.size(), 10u);
  for (const classReport& report : nested) EXPECT_EQ(report.Count(), -1);
  EXPECT_GT(r[0].Count(), 0);
  EXPECT_FALSE(source().Busy());
  // Delivered during the call, and once more (each held code once) after it.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{-6, -4, -6, 6, 4}));
  // The listener is a local while the source belongs to the fixture and outlives it, so it is
  // removed here with the same group mask it was added with.
  source().EventHandlerRemove(listener, EventGroupData | EventGroupUnit);
}

TEST_F(ReportSource, AVirtualUnitListsItsUnitsReport) {
  Unit_Vexor v;
  ASSERT_TRUE(v.LoadSettingsFrom("0000010000001", VexorSettingsRow{}, {}, {}, dir_.path().string() + "/"));
  const std::vector<classReport> titles =
      v.ReportSource().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd, screen_);
  ASSERT_EQ(titles.size(), 11u);
  EXPECT_EQ(titles[10].Title(), "Unidades");
  EXPECT_FALSE(titles[10].PrintOptions());
  // Element 10 is never read: the report gets its print option and no item.
  v.ReportSource().SetServices({&progress_, [this](const std::string& text) { messages_.push_back(text); }, {}});
  // Ten selection elements meet eleven reports here, so indexing the selection by report number
  // would run past its end.
  const std::vector<classReport> r = v.ReportSource().AssemblyReports(kVexorReportSourceStart, kVexorReportSourceEnd,
                                                                      screen_, std::vector<std::int32_t>(10, 0));
  ASSERT_EQ(r.size(), 11u);
  ASSERT_TRUE(r[10].PrintOptions());
  EXPECT_EQ(*r[10].PrintOptions(), (ReportPrintOptions{{0, "Análise de unidades", 1}}));
  EXPECT_EQ(r[10].Count(), -1);
}

// With the start at 14:00 the serial is 45176.58; rounding it to the nearest day would give the
// 8th and lose the holiday, so the day must come from truncation.
TEST_F(ReportSource, HolidaysOfAPeriodStartingAfterNoon) {
  const double holiday = DateSerial(2023, 9, 7);
  EXPECT_EQ(RegistrarHolidays(holiday + 14.0 / 24, holiday + 1), std::vector<std::int32_t>{45176});
  EXPECT_EQ(static_cast<double>(45176), holiday);
}

// A year of intervals through the registrar's storage; an independent
// reader of the same rows (sqlite3 from Python) gives the year's energy and
// greatest demand, which the simulation and the summary's figures must show.
TEST(ReportSourceYear, EnergyAndGreatestDemandAgreeWithSqlite3) {
  // This test does not use the fixture, so it sets the global date formats itself; the peak's text
  // checked at the end depends on them.
  DateFormatLong = "dd.mm.yyyy";
  DateFormatDayMonth = "dd.mm";
  const double start = DateSerial(2023, 1, 1), end = DateSerial(2024, 1, 1);
  const double peak = DateTimeSerial(2023, 7, 14, 10, 15, 0);
  test::TempDir dir;
  test::SimulationDb db{(dir / "000001.mdb").string()};
  // Both settings multiply every pulse: 1.5 × 1.02 = 1.53, the factor the script applies on its
  // own.
  db.AddSettings(1, DateSerial(2022, 12, 1), SettingsText({{"K", " 1.5"}, {"Perdas de transformação %", " 2"}}));
  std::vector<test::IntervalRow> rows = test::QuarterHourRows(start + 1.0 / 96, end, PulseOctets(0, 0));
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Ordinary intervals range from 100 to 350 pulses, so the 2900 at the peak is the only
    // maximum: 2900 × 1.53 × 4 = 17748. It also needs the high octet (11 × 256 + 84). Dates are
    // fractions of a day, hence the comparison to the second instead of by equality.
    const auto active = static_cast<std::int32_t>(SameSecond(rows[k].Date, peak) ? 2900 : 100 + (k * 37) % 251);
    rows[k].Octets = PulseOctets(active, static_cast<std::int32_t>(40 + (k * 53) % 120));
  }
  db.AddIntervals(1, rows);

  std::ostringstream script;
  // 17 significant digits carry a double through text unchanged, so the script filters by the same
  // bounds.
  script.precision(17);
  // The margin of 1e-4 day, about 8.6 seconds, absorbs rounding in the stored dates yet is far
  // below the 900 seconds between rows, so no neighbouring interval slips in. The factor 4 turns a
  // quarter hour's energy into hourly demand.
  script << "lo, hi = " << start + 1.0 / 96 - 1e-4 << ", " << end + 1e-4 << "\n"
         << "v = [b * 256 + a for a, b in con.execute('SELECT \"Octeto 4\", \"Octeto 5\" FROM "
            "\"Medidor 1 - medições\" WHERE \"Data\" > ? AND \"Data\" <= ?', (lo, hi))]\n"
         << "print(len(v), repr(sum(x * 1.5 * 1.02 for x in v)), repr(max(v) * 1.5 * 1.02 * 4))\n";
  std::istringstream independent(test::PythonSqlite(db.Path(), script.str()));
  std::size_t count = 0;
  double energy = 0, demand = 0;
  independent >> count >> energy >> demand;
  // Also stops the test when the script printed nothing usable: count is then 0, and its output
  // appears in the failure message.
  ASSERT_EQ(count, 365u * 96) << independent.str();

  Unit_Vexor unit;
  ASSERT_TRUE(unit.LoadSettingsFrom("000001-1", VexorSettingsRow{}, {}, {}, dir.path().string() + "/"));
  FakeProgress progress;
  std::vector<std::string> messages;
  unit.ReportSource().SetServices(
      {&progress, [&](const std::string& text) { messages.push_back(text); }, [] { return 15000.0; }});
  FixedReportTextMeter screen;
  std::vector<std::int32_t> summaryOnly(10, 0);
  summaryOnly[0] = -1;
  const std::vector<classReport> r = unit.ReportSource().AssemblyReports(start, end, screen, summaryOnly);
  // The streamed message is evaluated only when the assertion fails, so front() is not called on
  // an empty vector.
  ASSERT_TRUE(messages.empty()) << messages.front();
  const SimulationWorkArea& w = unit.ReportSource().WorkArea();
  ASSERT_TRUE(w.Valid);
  ASSERT_EQ(w.Vars0.size(), count);
  // Element 0 is the record of the whole period; the calendar weeks follow it.
  const SimulationVars3& year = w.Weeks[0];
  // The tolerance is relative because the two sums may add and scale in a different order and
  // differ in their last bits.
  EXPECT_NEAR(year.ActiveEnergy[analysis::kPostAll][0], energy, energy * 1e-12);
  EXPECT_NEAR(year.DemandMax[analysis::kPostAll][0], demand, demand * 1e-12);
  EXPECT_TRUE(SameSecond(year.DemandMaxDate[analysis::kPostAll][0], peak));

  // The summary's last rows of its demand and consumption blocks: the year's figures.
  std::vector<std::string> texts;
  for (const ReportTextItem& t : test::Texts(r[0])) texts.push_back(t.Text);
  const VarsGraphPars& pars = unit.VarsGraphPars();
  const auto shown = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  // The expected text is built with the unit's own prefix factor and pattern, index 2 for energy
  // and 0 for demand, so the check follows the scale the report displays.
  EXPECT_TRUE(shown(FormatNumberPattern(pars.PrefixFactor(2) * energy, pars.Format(2))));
  EXPECT_TRUE(shown(FormatNumberPattern(pars.PrefixFactor(0) * demand, pars.Format(0))));
  EXPECT_TRUE(shown("-  14.07.2023 10:15"));
}

}  // namespace
}  // namespace vexor
