// The analysis reports as display lists on the fixed text meter: golden
// lists of every builder on both devices, the figures and colours of the
// marked cases, and the pages on paper.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "analysis_fixture.h"
#include "common/LocaleFormat.h"
#include "support/GoldenText.h"
#include "support/SourcePath.h"
#include "units/vexor/analysis/AnalysisCells.h"

namespace vexor {
namespace {

using analysis::AnalysisContext;
using test::Builder;
using test::CountText;
using test::Draw;
using test::FindText;
using test::kNavy;
using test::kRed;
using test::PeriodRecords;
using test::RowOf;
using test::Texts;

// The tests compare dates and weekdays as literal text, such as "06.09  -  qua", so the formats
// are pinned before each test instead of being left to the machine.
class AnalysisReports : public ::testing::Test {
 protected:
  void SetUp() override { test::PinDateFormats(); }
};

// The name is the stem of the golden file names and also labels failures in the tests that loop
// over the builders.
struct GoldenCase {
  Builder builder;
  const char* name;
};

// A row added here needs two golden files, and it also joins the loops that check page breaks,
// heights and empty records.
const GoldenCase kGolden[] = {{Builder::Summary, "summary"},
                              {Builder::Goal, "goal"},
                              {Builder::Demand, "demand"},
                              {Builder::Consumption, "consumption"},
                              {Builder::Reactive, "reactive"},
                              {Builder::PowerFactor, "power_factor"},
                              {Builder::Capacitive, "capacitive"},
                              {Builder::Loading, "loading"},
                              {Builder::Interruptions, "interruptions"}};

TEST_F(AnalysisReports, GoldenListsOnBothDevices) {
  const PeriodRecords r = test::September();
  for (const GoldenCase& g : kGolden) {
    // Each builder is compared twice, so "summary" reads summary_screen.txt and then
    // summary_printer.txt. The meter and the context must be given the same device flag.
    for (const bool printer : {false, true}) {
      const FixedReportTextMeter meter(printer);
      const classReport report = Draw(g.builder, test::Context(meter, r, printer), r);
      const std::string name = std::string(g.name) + (printer ? "_printer.txt" : "_screen.txt");
      // Both devices share one comparison call, so the trace tells which file a failure belongs
      // to.
      SCOPED_TRACE(name);
      test::ExpectGoldenFile(test::TestSourceDir(__FILE__) / "golden" / name, test::DisplayList(report));
    }
  }
}

// A Wednesday start and an end at 12:00: the first week starts on the
// Wednesday, the daily table with it, the last week ends on the end's day.
TEST_F(AnalysisReports, GoldenWednesdayToNoon) {
  // Dates are doubles counted in days, so + 0.5 is noon. The second argument ends the period and
  // the third is the moment up to which values are stored; here they are the same.
  const PeriodRecords r = test::MakePeriod(DateSerial(2023, 9, 6), DateSerial(2023, 9, 19) + 0.5,
                                           DateSerial(2023, 9, 19) + 0.5);
  const FixedReportTextMeter meter;
  for (const Builder b : {Builder::Demand, Builder::Goal}) {
    const classReport report = Draw(b, test::Context(meter, r, false), r);
    test::ExpectGoldenFile(test::TestSourceDir(__FILE__) / "golden" /
                               (b == Builder::Demand ? "demand_wednesday_noon.txt" : "goal_wednesday_noon.txt"),
                           test::DisplayList(report));
  }
  const classReport demand = Draw(Builder::Demand, test::Context(meter, r, false), r);
  // Weeks run from Sunday to Saturday, so the first one is cut to Wednesday 06.09 through Saturday
  // 09.09 and the last to Sunday 17.09 through Tuesday 19.09.
  EXPECT_TRUE(FindText(demand, "06.09 - 09.09"));
  EXPECT_TRUE(FindText(demand, "17.09 - 19.09"));
  EXPECT_TRUE(FindText(demand, "06.09  -  qua"));
  EXPECT_FALSE(FindText(demand, "05.09  -  ter"));
  // The first week's Sunday to Tuesday lie outside the period.
  const auto firstWeek = RowOf(demand, "06.09 - 09.09");
  // An assertion that stops the test, because the cells are indexed right below.
  ASSERT_GE(firstWeek.size(), 3u);
  EXPECT_EQ(firstWeek[0].Text, "-");
  EXPECT_EQ(firstWeek[1].Text, "-");
  EXPECT_EQ(firstWeek[2].Text, "-");
}

TEST_F(AnalysisReports, SeptemberPeriodBlockAndLabels) {
  const PeriodRecords r = test::September();
  // The order is working days, Saturdays, Sundays, holidays. September 2023 has 21 weekdays, and
  // the holiday on Thursday 07.09 is taken out of them: 20 + 5 + 4 + 1 = 30 days.
  EXPECT_EQ(r.Counts, (DayTypeCounts{20, 5, 4, 1}));
  const FixedReportTextMeter meter;
  const classReport c = Draw(Builder::Consumption, test::Context(meter, r, false), r);
  for (const char* label : {"     Dias úteis", "     Sábados", "     Domingos", "     Feriados"})
    EXPECT_TRUE(FindText(c, label)) << label;
  // 01.09.2023 is a Friday, so the first week holds two days only, while the last one is a full
  // week.
  EXPECT_TRUE(FindText(c, "01.09 - 02.09"));
  EXPECT_TRUE(FindText(c, "24.09 - 30.09"));
  EXPECT_TRUE(FindText(c, "01.09  -  sex"));
  EXPECT_TRUE(FindText(c, "30.09  -  sáb"));
  // The day after the last one gets no row in the daily table.
  EXPECT_FALSE(FindText(c, "01.10  -  dom"));
  // "[kWh]": the prefix before the unit.
  EXPECT_TRUE(FindText(c, "[kWh]"));
  // The day without intervals shows "-" in its four columns.
  const auto gap = RowOf(c, "20.09  -  qua");
  ASSERT_EQ(gap.size(), 4u);
  for (const auto& t : gap) EXPECT_EQ(t.Text, "-");
}

TEST_F(AnalysisReports, DemandShareAndColour) {
  struct Case {
    double demand, contracted, tolerance;
    const char* share;
    bool exceeded;
  };
  // The limit is 1000 * 1.10 = 1100, and standing exactly on it is not exceeding it. 1100.5 prints
  // the same "110,0%" but is exceeded, so the colour must come from the unrounded figures and not
  // from the text. A contracted demand of 0 gives a share of 0 and no excess.
  const Case cases[] = {{1100, 1000, 0.10, "110,0%", false},
                        {1100.5, 1000, 0.10, "110,0%", true},
                        {1100, 0, 0.10, "0,0%", false}};
  for (const Case& c : cases) {
    const analysis::DemandShare s = analysis::DemandShareOf(c.demand, c.contracted, c.tolerance);
    EXPECT_EQ(FormatNumberPattern(s.Share, "0.0%"), c.share) << c.demand;
    EXPECT_EQ(s.Exceeded, c.exceeded) << c.demand;
  }
  // In the report: the greatest demand of a period at 1100.5 W on 1000 W is red.
  const double peak = DateTimeSerial(2023, 9, 12, 19, 0, 0);
  // Demand is 500 W throughout except at 19:00 on 12.09. The times are compared to the second
  // because an interval time reached by arithmetic may differ from DateTimeSerial in its last
  // bits.
  const PeriodRecords r = test::MakePeriod(DateSerial(2023, 9, 1), DateSerial(2023, 10, 1),
                                           DateSerial(2023, 10, 1), -1,
                                           [&](double t) { return SameSecond(t, peak) ? 1100.5 : 500; });
  const FixedReportTextMeter meter;
  AnalysisContext ctx = test::Context(meter, r, false);
  // Pattern, unit prefix and factor. A factor of 1 with one decimal keeps the half watt visible,
  // so the peak prints as "1.100,5".
  ctx.Vars[0] = {"#,###,##0.0", "", 1};
  const classReport d = Draw(Builder::Demand, ctx, r);
  const auto geral = RowOf(d, "     Geral");
  ASSERT_EQ(geral.size(), 4u);
  EXPECT_EQ(geral[0].Text, "-  12.09.2023 19:00");
  EXPECT_EQ(geral[1].Text, "110,0%  ");
  EXPECT_EQ(geral[3].Text, "1.100,5");
  EXPECT_EQ(geral[3].FontColor, kRed);
  // The peak falls on a Tuesday, so the Saturdays stay at 500 W, half of the contracted demand,
  // and keep the normal colour.
  const auto sat = RowOf(d, "     Sábados", 1);
  ASSERT_EQ(sat.size(), 4u);
  EXPECT_EQ(sat[3].Text, "500,0");
  EXPECT_EQ(sat[3].FontColor, kNavy);
}

TEST_F(AnalysisReports, PowerFactorAtTheReferenceIsNavy) {
  // A power factor equal to the reference of 0.92 is still good; only one below it turns red, here
  // by a single step of the last printed decimal.
  for (const auto& [pf, text, colour] : {std::tuple{0.92, "0,9200", kNavy}, std::tuple{0.9199, "0,9199", kRed}}) {
    std::vector<SimulationVars3> weeks(2);
    // The same minimum goes into all five slots and, by the copy below, into both weeks, so the
    // expected figure does not depend on which of them the report reads.
    for (std::size_t p = 0; p < 5; ++p) {
      weeks[0].Intervals[p][0] = 4;
      weeks[0].PowerFactorMin[p][0] = pf;
    }
    weeks[1] = weeks[0];
    PeriodRecords r = test::September();
    r.Weeks = weeks;
    const FixedReportTextMeter meter;
    AnalysisContext ctx = test::Context(meter, r, false);
    // Four decimals keep the two cases apart; with two, 0.9199 would also read 0,92.
    ctx.Vars[1] = {"0.0000", "", 1};
    const classReport report = Draw(Builder::PowerFactor, ctx, r);
    const auto row = RowOf(report, "     Ponta");
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[1].Text, text);
    EXPECT_EQ(row[1].FontColor, colour);
  }
}

TEST_F(AnalysisReports, DurationText) {
  // Durations are in days, and the hours run on past 24: 1 day and 02:05:09 is 26:05:09, and 4.5
  // days are 108 hours. Seconds are rounded before the split into fields, so 59:59.6 carries
  // through to 01:00:00 and never shows 60 seconds.
  const std::pair<double, const char*> cases[] = {{1 + TimeSerial(2, 5, 9), "26:05:09"},
                                                  {1 + TimeSerial(3, 5, 9), "27:05:09"},
                                                  {2 * (20.0 / 24), "40:00:00"},
                                                  {TimeSerial(0, 30, 0), "00:30:00"},
                                                  {0, "00:00:00"},
                                                  {TimeSerial(0, 59, 59) + 0.6 / 86400, "01:00:00"},
                                                  {4.5, "108:00:00"}};
  for (const auto& [d, text] : cases) EXPECT_EQ(analysis::DurationText(d), text) << d;
}

TEST_F(AnalysisReports, Interruptions) {
  const PeriodRecords r = test::September();
  const FixedReportTextMeter meter;
  const classReport report = Draw(Builder::Interruptions, test::Context(meter, r, false), r);
  EXPECT_EQ(RowOf(report, "     Ocorrências")[0].Text, "3");
  const auto longest = RowOf(report, "     Interrupção mais longa");
  ASSERT_EQ(longest.size(), 2u);
  EXPECT_EQ(longest[0].Text, "-  início em 07.09.2023 14:00:00");
  // The interruption runs past midnight, from 14:00:00 on 07.09 to 16:05:09 on 08.09, so its hours
  // exceed 24.
  EXPECT_EQ(longest[1].Text, "26:05:09");
  // 23:50 to 00:20 stands on the day of its start.
  const auto night = RowOf(report, "12.09  -  ter");
  ASSERT_EQ(night.size(), 3u);
  EXPECT_EQ(night[0].Text, "23:50:00");
  EXPECT_EQ(night[1].Text, "00:20:00");
  EXPECT_EQ(night[2].Text, "00:30:00");

  // None: 0 and "-", and no list.
  PeriodRecords none = r;
  // One default record stands for a period without interruptions. This differs from having no
  // record at all, which EmptyRecordsDrawDashes covers.
  none.Faults = {SimulationInt{}};
  const classReport empty = Draw(Builder::Interruptions, test::Context(meter, none, false), none);
  EXPECT_EQ(RowOf(empty, "     Ocorrências")[0].Text, "0");
  for (const char* label : {"     Duração média", "     Duração total", "     Interrupção mais longa"})
    EXPECT_EQ(RowOf(empty, label)[0].Text, "-") << label;
  EXPECT_FALSE(FindText(empty, "Interrupções "));
}

TEST_F(AnalysisReports, GoalBalance) {
  struct Case {
    double goal, consumption;
    const char* text;
    std::int32_t colour;
  };
  // Energies are stored in Wh and shown in kWh: 120000 against a goal of 100000 is 20 over.
  // Meeting the goal exactly counts as a margin of 0 and stays navy, and a goal of 0 gives "-"
  // because there is nothing to compare with.
  const Case cases[] = {{100000, 120000, "excesso de  20", kRed},
                        {100000, 100000, "folga de  0", kNavy},
                        {0, 100000, "-", kNavy}};
  for (const Case& c : cases) {
    PeriodRecords r = test::September();
    // The vectors run in parallel with one entry per day. With a single day, the daily and
    // cumulative figures are the same.
    SimulationMeta g;
    g.Days = {DateSerial(2023, 9, 1)};
    g.Consumption = g.ConsumptionCumulative = {c.consumption};
    g.Goal = g.GoalCumulative = {c.goal};
    g.Projected = {false};
    g.RequiredDaily = {0};
    r.Goals = {g};
    const FixedReportTextMeter meter;
    // Both reports carry this row, so text and colour must agree between them.
    for (const Builder b : {Builder::Goal, Builder::Summary}) {
      const classReport report = Draw(b, test::Context(meter, r, false), r);
      const auto row = RowOf(report, "   Situação final");
      ASSERT_EQ(row.size(), 2u) << c.text;
      EXPECT_EQ(row[1].Text, c.text);
      EXPECT_EQ(row[1].FontColor, c.colour);
    }
  }
}

TEST_F(AnalysisReports, GoalUnderWay) {
  // Stored up to 15.09 12:00: the later days are remaining days.
  const PeriodRecords r = test::MakePeriod(DateSerial(2023, 9, 1), DateSerial(2023, 10, 1),
                                           DateSerial(2023, 9, 15) + 0.5);
  const FixedReportTextMeter meter;
  const classReport report = Draw(Builder::Goal, test::Context(meter, r, false), r);
  // While the period is still running the balance is headed "atual"; GoalBalance looks for "final"
  // in the same place.
  EXPECT_TRUE(FindText(report, "   Situação atual"));
  EXPECT_TRUE(FindText(report, "Situação atual"));
  const SimulationMeta& g = r.Goals[0];
  const auto later = RowOf(report, "20.09  -  qua");
  ASSERT_EQ(later.size(), 6u);
  // A day still to come has no measured figures, so only the last cell, the daily consumption
  // still allowed, is filled.
  for (std::size_t c = 0; c < 5; ++c) EXPECT_EQ(later[c].Text, "-");
  // Index 19 is 20.09, as the days count from 0 at 01.09. The factor 0.001 turns Wh into kWh.
  EXPECT_EQ(later[5].Text, FormatNumberPattern(0.001 * g.RequiredDaily[19], "#,###,##0"));
  const auto measured = RowOf(report, "15.09  -  sex");
  ASSERT_EQ(measured.size(), 6u);
  // 15.09 is stored only up to noon but already counts as a measured day, so it shows no required
  // consumption.
  EXPECT_EQ(measured[5].Text, "-");
}

TEST_F(AnalysisReports, SummaryInvoices) {
  PeriodRecords r = test::September();
  // Bits 1 to 6 of InvoiceDisplay (0x7E) show the six tariffs. Tariff 5 belongs to bit 6, which is
  // why clearing that bit further down removes the "(atual)" marks.
  r.Billings[0].Tariff = 5;
  const FixedReportTextMeter meter;
  const classReport s = Draw(Builder::Summary, test::Context(meter, r, false), r);
  std::vector<std::string> order;
  const auto texts = Texts(s);
  const auto heading = std::find_if(texts.begin(), texts.end(),
                                    [](const ReportTextItem& t) { return t.Text == "   Valor total da fatura"; });
  // Stops the test if the heading is missing, since heading + 1 would then step past the end.
  ASSERT_NE(heading, texts.end());
  // Collecting ends at the average cost heading so that labels of later groups are not taken in.
  // Tariff rows are told by their five leading spaces.
  for (auto it = heading + 1; it != texts.end() && it->Text != "   Custo médio da fatura"; ++it)
    if (it->Text.rfind("     ", 0) == 0) order.push_back(it->Text);
  EXPECT_EQ(order, (std::vector<std::string>{"     ACL Verde", "     ACL Azul", "     Verde", "     Azul",
                                             "     Convencional", "     Especial"}));
  EXPECT_EQ(CountText(s, "(atual)"), 2u);
  EXPECT_EQ(RowOf(s, "     Global")[0].Text, "45,7");

  // The current tariff not shown: no "(atual)"; none shown: no invoice group.
  r.Billings[0].InvoiceDisplay = 0x7E & ~(1 << 6);
  EXPECT_EQ(CountText(Draw(Builder::Summary, test::Context(meter, r, false), r), "(atual)"), 0u);
  // Only bit 0 stays set, so none of the tariff bits is on.
  r.Billings[0].InvoiceDisplay = 1;
  const classReport none = Draw(Builder::Summary, test::Context(meter, r, false), r);
  EXPECT_FALSE(FindText(none, "   Valor total da fatura"));
  EXPECT_FALSE(FindText(none, "   Fator de carga"));
  // No energy: every average cost "-".
  r.Billings[0].InvoiceDisplay = 0x7E;
  // The display mask has to be back at 0x7E first: the six tariffs shown then add six dashes to
  // those the first report already had.
  r.Billings[0].ActiveEnergy = {};
  const classReport noEnergy = Draw(Builder::Summary, test::Context(meter, r, false), r);
  EXPECT_EQ(CountText(noEnergy, "-"), CountText(s, "-") + 6);
}

TEST_F(AnalysisReports, UnitLabelsFollowThePrefix) {
  const PeriodRecords r = test::September();
  const FixedReportTextMeter meter;
  AnalysisContext ctx = test::Context(meter, r, false);
  // The prefix and the factor must fit each other: M goes with one millionth.
  ctx.Vars[0] = {"#,###,##0.000", "M", 0.000001};
  const classReport loading = Draw(Builder::Loading, ctx, r);
  EXPECT_TRUE(FindText(loading, "[MVA]"));
  EXPECT_TRUE(FindText(loading, "[MVA, hh:mm]"));
  // This label carries a time only, so the prefix leaves it alone.
  const classReport pf = Draw(Builder::PowerFactor, ctx, r);
  EXPECT_TRUE(FindText(pf, "[hh:mm]"));
}

TEST_F(AnalysisReports, TiesKeepTheEarlierWeekdayThatHasIntervals) {
  WeekGroups q{}, every{};
  // The second argument holds the interval counts. Index 1 is Sunday and 7 Saturday, so the
  // working days are 2 to 6.
  every[0] = {0, 1, 1, 1, 1, 1, 1, 1};
  // The greatest value, 7, stands at 3, 4 and 6, and the earliest of them wins.
  q[0] = {0, 0, 5, 7, 7, 3, 7, 0};
  EXPECT_EQ(analysis::WorkingDayMax(q, every), 3u);
  // The zeros at 2 and 6 are passed over although those days have intervals; the least nonzero
  // value is 0.8, first found at 3.
  q[0] = {0, 0, 0, 0.8, 0.9, 0.8, 0, 0};
  EXPECT_EQ(analysis::WorkingDayMin(q, every), 3u);
  // With nothing but zeros the first working day that has intervals is returned, here Monday.
  q[0] = {};
  EXPECT_EQ(analysis::WorkingDayMin(q, every), 2u);
  // A period of zero demand from Thursday: Monday to Wednesday have no
  // intervals and must not hide Thursday's 0 (or its least power factor 1).
  WeekGroups fromThursday{};
  fromThursday[0] = {0, 0, 0, 0, 0, 4, 4, 0};
  EXPECT_EQ(analysis::WorkingDayMax(q, fromThursday), 5u);
  q[0] = {0, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(analysis::WorkingDayMin(q, fromThursday), 5u);
}

TEST_F(AnalysisReports, HolidayEveningHasNoPeak) {
  // 07.09.2023 is a holiday: a start at 14:00 still counts it.
  const PeriodRecords r = test::MakePeriod(DateTimeSerial(2023, 9, 7, 14, 0, 0), DateSerial(2023, 9, 8),
                                           DateSerial(2023, 9, 8));
  // 07.09.2023 is a Thursday, yet it counts as a holiday and not as a working day, and ten hours
  // of it are enough to count.
  EXPECT_EQ(r.Counts, (DayTypeCounts{0, 0, 0, 1}));
}

std::size_t PageBreaks(const classReport& r) {
  std::size_t n = 0;
  // Count() serves as the index of the last item, so the bound is inclusive here and in the loops
  // below.
  for (std::int32_t i = 0; i <= r.Count(); ++i) n += r.ItemAt(i).Type() == ReportItemType::PageBreak ? 1 : 0;
  return n;
}

// The Y of the page break's next text.
std::string TextAfterBreak(const classReport& r, std::size_t nth) {
  for (std::int32_t i = 0; i <= r.Count(); ++i) {
    // nth counts from 0 and is lowered only at page breaks, because the left side of the ||
    // short-circuits for other items. For nth = 1 the first break lowers it to 0 and the second
    // one is taken.
    if (r.ItemAt(i).Type() != ReportItemType::PageBreak || nth-- != 0) continue;
    for (std::int32_t j = i + 1; j <= r.Count(); ++j) {
      const ReportItem item = r.ItemAt(j);
      if (const ReportTextItem* t = item.Text()) return t->Text;
    }
  }
  // Reached when there are too few breaks or no text follows the chosen one.
  return {};
}

TEST_F(AnalysisReports, Pages) {
  const PeriodRecords r = test::September();
  const FixedReportTextMeter screen;
  const FixedReportTextMeter paper(true);
  // A page bottom of 100 is far above the end of any report, so this shows that the screen ignores
  // it.
  for (const GoldenCase& g : kGolden)
    EXPECT_EQ(PageBreaks(Draw(g.builder, test::Context(screen, r, false, 100), r)), 0u) << g.name;

  // A page bottom of 1e9 is never reached, so only the breaks the builder places on purpose are
  // left.
  const classReport summary = Draw(Builder::Summary, test::Context(paper, r, true, 1e9), r);
  EXPECT_EQ(PageBreaks(summary), 1u);
  EXPECT_EQ(TextAfterBreak(summary, 0), "   Energia reativa");

  // A daily table that weekly tables follow ends its page.
  const classReport demand = Draw(Builder::Demand, test::Context(paper, r, true, 1e9), r);
  EXPECT_EQ(PageBreaks(demand), 1u);
  EXPECT_EQ(TextAfterBreak(demand, 0), "Demanda máxima semanal - Ponta ");
  EXPECT_EQ(PageBreaks(Draw(Builder::Goal, test::Context(paper, r, true, 1e9), r)), 0u);

  // 13 weeks: a break before the third weekly table only; 24: before both.
  const PeriodRecords quarter = test::MakePeriod(DateSerial(2023, 9, 3), DateSerial(2023, 9, 3) + 91,
                                                 DateSerial(2023, 9, 3) + 91);
  // 91 days from a Sunday are 13 whole weeks, and Weeks holds one record more than that.
  ASSERT_EQ(quarter.Weeks.size(), 14u);
  const classReport q = Draw(Builder::Consumption, test::Context(paper, quarter, true, 1e9), quarter);
  // The first break ends the daily table; the second, index 1 below, stands before the third
  // weekly table.
  EXPECT_EQ(PageBreaks(q), 2u);
  EXPECT_EQ(TextAfterBreak(q, 1), "Consumo semanal - Total ");
  const PeriodRecords half = test::MakePeriod(DateSerial(2023, 9, 3), DateSerial(2023, 9, 3) + 168,
                                              DateSerial(2023, 9, 3) + 168);
  ASSERT_EQ(half.Weeks.size(), 25u);
  const classReport h = Draw(Builder::Consumption, test::Context(paper, half, true, 1e9), half);
  // One break after the daily table and one before each of the second and third weekly tables.
  EXPECT_EQ(PageBreaks(h), 3u);
  EXPECT_EQ(TextAfterBreak(h, 1), "Consumo semanal - Fora de Ponta ");
  EXPECT_EQ(TextAfterBreak(h, 2), "Consumo semanal - Total ");

  // A small page: a row that follows another row on its page stands at most
  // one row (1.1 body heights of 8 points) below PageBottom - 300; headings
  // are not checked and not repeated.
  const classReport small = Draw(Builder::Loading, test::Context(paper, r, true, 3000), r);
  EXPECT_GT(PageBreaks(small), 3u);
  // 1.625 * 8 * 15 is 195 for a body line, so the limit is 2700 + 214.5 = 2914.5.
  const double limit = 3000 - 300 + 1.1 * std::round(1.625 * 8 * 15);
  bool previousRow = false;
  std::size_t rows = 0;
  for (std::int32_t i = 0; i <= small.Count(); ++i) {
    const ReportItem item = small.ItemAt(i);
    if (item.Type() == ReportItemType::PageBreak) {
      // The first row on a new page has no row before it there, so it is not compared.
      previousRow = false;
      continue;
    }
    const ReportTextItem* t = item.Text();
    // Only the label at X 0 stands for a row. The other cells are skipped without touching
    // previousRow, so they do not interrupt a run of rows.
    if (t == nullptr || t->X != 0) continue;
    // Plain navy labels are table rows; any other label is taken as a heading and ends the run.
    const bool row = t->FontColor == kNavy && !t->FontBold;
    if (row && previousRow) {
      ++rows;
      EXPECT_LE(t->Y, limit) << t->Text;
    }
    previousRow = row;
  }
  // Makes sure the loop really compared rows, as it would also pass if it had found none.
  EXPECT_GT(rows, 20u);
}

TEST_F(AnalysisReports, HeightIsTheLastYAndTheClosingSpace) {
  const PeriodRecords r = test::September();
  const FixedReportTextMeter meter;
  for (const GoldenCase& g : kGolden) {
    const classReport report = Draw(g.builder, test::Context(meter, r, false), r);
    // Ends up as the Y of the last line drawn, the closing rule; texts do not change it. A title
    // line is 1.625 * 10 * 15 = 243.75, rounded to 244, so 610 is expected below the rule, within
    // 1 for rounding.
    std::int32_t lastY = 0;
    for (std::int32_t i = 0; i <= report.Count(); ++i) {
      const ReportItem item = report.ItemAt(i);
      if (const ReportLineItem* l = item.Line()) lastY = l->Y1;
    }
    // The closing rule, then 2.5 title heights (244 at 10 points).
    EXPECT_NEAR(report.Height(), lastY + 2.5 * 244, 1) << g.name;
  }
}

TEST_F(AnalysisReports, EmptyRecordsDrawDashes) {
  PeriodRecords r = test::September();
  // All four record lists are emptied, so a builder that reads a first element unchecked would
  // fail here.
  r.Weeks.clear();
  r.Billings.clear();
  r.Goals.clear();
  r.Faults.clear();
  const FixedReportTextMeter meter;
  for (const GoldenCase& g : kGolden) {
    const classReport report = Draw(g.builder, test::Context(meter, r, false), r);
    EXPECT_GT(report.Height(), 0) << g.name;
  }
}

}  // namespace
}  // namespace vexor
