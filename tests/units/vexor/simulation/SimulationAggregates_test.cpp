// Day, month, period and weekly aggregates.
#include "units/vexor/simulation/SimulationAggregates.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/DaySerial.h"
#include "common/Intervals.h"

namespace vexor {
namespace {

constexpr double kSimulationAggregatesQuarter = 1.0 / 96;

SimulationVars0 Interval(double date, double post, double active, double powerFactor = 0.9) {
  SimulationVars0 v;
  v.IntervalDate = date;
  v.Post = post;
  v.ActiveDemand = active;
  v.ApparentDemand = active;
  v.PowerFactor = powerFactor;
  v.HourlyPowerFactor = powerFactor;
  v.ContractedDemand = 500;
  v.DemandTolerance = 0.05;
  return v;
}

TEST(SimulationVars1, DaysFollowTheIntervalsEnds) {
  const double d = DateSerial(2024, 3, 4);
  struct Case {
    double start, end;
    std::size_t days;
  };
  for (const Case& c : {Case{d, d + 1, 1}, Case{d, d + 1 + kSimulationAggregatesQuarter, 2},
                        Case{d + TimeSerial(10, 3, 0), d + 2 + TimeSerial(6, 1, 0), 3}}) {
    const double lastEnd = RoundDateToInterval(c.end, 3);
    std::vector<SimulationVars0> vars{Interval(lastEnd, 6, 400)};
    std::vector<SimulationVars1> days;
    ASSERT_TRUE(SimulationGetVars1(c.start, c.end, vars, days).ok());
    ASSERT_EQ(c.days, days.size()) << FormatYmdHms(c.end);
    EXPECT_TRUE(SameSecond(RoundDateToInterval(c.start, 3), days.front().SpanStart));
    EXPECT_TRUE(SameSecond(lastEnd, days.back().SpanEnd));
    EXPECT_EQ(std::floor(c.start), days.front().Date);
    // The last interval (the one at midnight too) counts in the last day; post 6 is FPI.
    EXPECT_EQ(1, days.back().Intervals[0]);
    EXPECT_EQ(100, days.back().ActiveEnergy[2]);
    EXPECT_EQ(100, days.back().ActiveEnergy[4]);
  }
  // An interval outside the period is refused and the caller's array kept.
  std::vector<SimulationVars1> days(5);
  EXPECT_FALSE(SimulationGetVars1(d, d + 1, {Interval(d + 1 + kSimulationAggregatesQuarter, 2, 1)}, days).ok());
  EXPECT_EQ(5u, days.size());
}

TEST(SimulationVars1, GroupsExtremesAndCumulativeEnergy) {
  const double d = DateSerial(2024, 3, 4);
  const std::vector<SimulationVars0> vars{
      Interval(d + 0.5, 1, 800, 0.85),    Interval(d + 0.5 + kSimulationAggregatesQuarter, 1, 800, 0.86),
      Interval(d + 0.2, 2, 600, 0.97),    Interval(d + 0.1, 3, 600, 0.95),
      Interval(d + 0.3, 3, 0, 0),         Interval(d + 2 + 0.5, 1, 400, 0.9),
      Interval(d + 2 + 0.6, 2, 400, 0.9),  // a day between without data
  };
  std::vector<SimulationVars1> days;
  ASSERT_TRUE(SimulationGetVars1(d, d + 4, vars, days).ok());
  ASSERT_EQ(4u, days.size());
  const SimulationVars1& r = days[0];
  // Minima 0.85 / 0.97 / 0.95: FP takes FPC, the whole day P; a power factor of 0 never counts.
  EXPECT_EQ(0.95, r.PowerFactorMin[4]);
  EXPECT_EQ(3, r.PowerFactorMinPost[1]);
  EXPECT_EQ(0.85, r.PowerFactorMin[0]);
  EXPECT_EQ(1, r.PowerFactorMinPost[0]);
  EXPECT_TRUE(SameSecond(d + 0.5, r.PowerFactorMinDate[0]));
  // Equal maxima: FPC over FPI, FP over P only when greater; the earliest stays.
  EXPECT_EQ(600, r.DemandMax[4]);
  EXPECT_EQ(3, r.DemandMaxPost[1]);
  EXPECT_EQ(800, r.DemandMax[0]);
  EXPECT_TRUE(SameSecond(d + 0.5, r.DemandMaxDate[0]));
  EXPECT_EQ(500, r.DemandMaxContracted[0]);
  EXPECT_EQ(5, r.Intervals[0]);
  EXPECT_EQ(3, r.Intervals[4]);
  EXPECT_DOUBLE_EQ(2800.0 / 4 / 5 * 4 / 800, r.LoadFactor[0]);
  // A day without intervals: zero sums, minima 1 with date 0.
  EXPECT_EQ(0, days[1].Intervals[0]);
  EXPECT_EQ(1.0, days[1].PowerFactorMin[0]);
  EXPECT_EQ(0, days[1].PowerFactorMinDate[0]);
  EXPECT_EQ(0, days[1].LoadFactor[0]);
  // Cumulative: carried over the empty day, 0 after the last day with data.
  EXPECT_EQ(700, days[0].ActiveEnergyCumulative[0]);
  EXPECT_EQ(700, days[1].ActiveEnergyCumulative[0]);
  EXPECT_EQ(900, days[2].ActiveEnergyCumulative[0]);
  EXPECT_EQ(0, days[3].ActiveEnergyCumulative[0]);

  std::vector<SimulationVars1> period;
  ASSERT_TRUE(SimulationGetVars2(d, d + 4, days, period).ok());
  ASSERT_EQ(1u, period.size());
  EXPECT_EQ(d, period[0].SpanStart);
  EXPECT_EQ(900, period[0].ActiveEnergy[0]);
  EXPECT_EQ(900, period[0].ActiveEnergyCumulative[0]);
  EXPECT_EQ(800, period[0].DemandMax[0]);
  EXPECT_EQ(7, period[0].Intervals[0]);
  // The empty day brings its minimum of 1.0: the period's are the lowest days'.
  EXPECT_EQ(0.85, period[0].PowerFactorMin[0]);
}

// A building shut for days (demand 0, no power factor) or a power factor of
// exactly 1 never beats the starting values; the moment shown with such an
// extreme must still be an interval of the period, never the zero date.
TEST(SimulationVars1, ExtremesThatBeatNoStartingValueKeepTheirFirstMoment) {
  const double sunday = DateSerial(2024, 3, 3);
  const double shut = sunday + 1 + kSimulationAggregatesQuarter, unity = sunday + 2 + 0.5;
  std::vector<SimulationVars0> vars{Interval(shut, 2, 0, 0), Interval(shut + kSimulationAggregatesQuarter, 2, 0, 0),
                                    Interval(shut + 0.5, 1, 0, 0), Interval(unity, 2, 300, 1.0),
                                    Interval(unity + kSimulationAggregatesQuarter, 2, 200, 1.0)};
  // Intervals above the reference power factor: the greatest correction stays 0, with no moment.
  vars[3].CapacitiveCorrection = vars[4].CapacitiveCorrection = -40;
  std::vector<SimulationVars1> days;
  ASSERT_TRUE(SimulationGetVars1(sunday, sunday + 3, vars, days).ok());
  ASSERT_EQ(3u, days.size());
  const SimulationVars1& off = days[1];
  for (std::size_t g : {0u, 1u, 2u, 4u}) {
    const double first = g == 1 ? shut + 0.5 : shut;
    EXPECT_EQ(0, off.DemandMax[g]) << g;
    EXPECT_TRUE(SameSecond(first, off.DemandMaxDate[g])) << g;
    EXPECT_TRUE(SameSecond(first, off.ApparentDemandMaxDate[g])) << g;
    EXPECT_EQ(1.0, off.PowerFactorMin[g]) << g;
    EXPECT_TRUE(SameSecond(first, off.PowerFactorMinDate[g])) << g;
  }
  // Equal groups: the one with intervals, not the empty capacitive post.
  EXPECT_EQ(2, off.DemandMaxPost[1]);
  EXPECT_EQ(2, off.PowerFactorMinPost[1]);
  EXPECT_EQ(1.0, days[2].PowerFactorMin[0]);
  EXPECT_TRUE(SameSecond(unity, days[2].PowerFactorMinDate[0]));
  EXPECT_EQ(0, days[2].CapacitiveCorrectionMax[0]);
  EXPECT_EQ(0, days[2].CapacitiveCorrectionMaxDate[0]);
  // A group without intervals still has no moment.
  EXPECT_EQ(0, off.DemandMaxDate[3]);
  EXPECT_EQ(0, days[0].DemandMaxDate[0]);

  // The period, its month and its week take the moments from the days.
  std::vector<SimulationVars1> period, months;
  ASSERT_TRUE(SimulationGetVars2(sunday, sunday + 3, days, period).ok());
  ASSERT_TRUE(SimulationGetVars_m(sunday, sunday + 3, days, months).ok());
  std::vector<SimulationVars3> weeks;
  ASSERT_TRUE(SimulationGetVars3(0, 0, days, weeks).ok());
  for (const SimulationVars1* r : {&period[0], &months[0]}) {
    EXPECT_TRUE(SameSecond(unity, r->DemandMaxDate[0]));
    EXPECT_TRUE(SameSecond(shut + 0.5, r->DemandMaxDate[1]));
    EXPECT_TRUE(SameSecond(shut, r->PowerFactorMinDate[0]));
  }
  for (const SimulationVars3& w : weeks) {
    EXPECT_TRUE(SameSecond(shut + 0.5, w.DemandMaxDate[1][0]));
    EXPECT_TRUE(SameSecond(shut, w.PowerFactorMinDate[0][0]));
    EXPECT_TRUE(SameSecond(shut, w.DemandMaxDate[0][2]));  // Monday's slot
  }
}

TEST(SimulationVarsMonths, MidJanuaryToMidMarchIsThreeMonths) {
  const double start = DateSerial(2024, 1, 15), end = DateSerial(2024, 3, 10);
  std::vector<SimulationVars0> vars;
  for (double t = start + kSimulationAggregatesQuarter; t <= end + 1e-6; t += 1) vars.push_back(Interval(t, 2, 400));
  std::vector<SimulationVars1> days, months;
  ASSERT_TRUE(SimulationGetVars1(start, end, vars, days).ok());
  ASSERT_TRUE(SimulationGetVars_m(start, end, days, months).ok());
  ASSERT_EQ(3u, months.size());
  EXPECT_EQ(start, months[0].SpanStart);
  EXPECT_EQ(DateSerial(2024, 2, 1), months[0].SpanEnd);
  EXPECT_EQ(DateSerial(2024, 2, 1), months[1].SpanStart);
  EXPECT_EQ(DateSerial(2024, 3, 1), months[1].SpanEnd);
  EXPECT_EQ(DateSerial(2024, 3, 10), months[2].SpanEnd);
  EXPECT_EQ(17, months[0].Intervals[0]);
  EXPECT_EQ(29, months[1].Intervals[0]);
  EXPECT_EQ(9, months[2].Intervals[0]);
  EXPECT_EQ(100.0 * 55, months[2].ActiveEnergyCumulative[0]);
}

TEST(SimulationVars3, WeeksFromSundayAndTheProfile) {
  const double wednesday = DateSerial(2024, 3, 6);
  std::vector<SimulationVars0> vars;
  for (int i = 0; i < 11; ++i) vars.push_back(Interval(wednesday + i + 0.5, 2, 100.0 * (i + 1)));
  std::vector<SimulationVars1> days;
  ASSERT_TRUE(SimulationGetVars1(wednesday, wednesday + 11, vars, days).ok());
  std::vector<SimulationVars3> weeks;
  ASSERT_TRUE(SimulationGetVars3(0, 0, days, weeks).ok());
  ASSERT_EQ(3u, weeks.size());
  const SimulationVars3& w1 = weeks[1];
  for (std::size_t s = 1; s <= 3; ++s) EXPECT_EQ(0, w1.Intervals[0][s]);
  EXPECT_EQ(wednesday, w1.Date[4]);
  EXPECT_EQ(4, w1.Intervals[0][0]);  // Wednesday to Saturday
  EXPECT_EQ(400, w1.DemandMax[0][0]);
  EXPECT_TRUE(SameSecond(wednesday + 3.5, w1.DemandMaxDate[0][0]));
  EXPECT_DOUBLE_EQ(1000.0 / 4 / (4 * 0.25 * 400), w1.LoadFactor[0][0]);
  // The profile: the whole period in slot 0, each weekday over its weeks.
  EXPECT_EQ(11, weeks[0].Intervals[0][0]);
  EXPECT_EQ(1100, weeks[0].DemandMax[0][0]);
  EXPECT_EQ(2, weeks[0].Intervals[0][4]);  // two Wednesdays
  EXPECT_EQ(800, weeks[0].DemandMax[0][4]);
  // Slots outside the period hold 0 and never become a minimum.
  EXPECT_EQ(0.9, weeks[0].PowerFactorMin[0][0]);

  std::vector<SimulationVars3> untouched(2);
  EXPECT_FALSE(SimulationGetVars3(0, 0, {}, untouched).ok());
  EXPECT_EQ(2u, untouched.size());
}

TEST(SimulationVars3, OneWholeWeekProfileEqualsTheWeek) {
  const double sunday = DateSerial(2024, 3, 3);
  std::vector<SimulationVars0> vars;
  for (int i = 0; i < 7; ++i) vars.push_back(Interval(sunday + i + 0.5, 1 + i % 3, 100.0 * (7 - i), 0.8 + i / 100.0));
  std::vector<SimulationVars1> days;
  ASSERT_TRUE(SimulationGetVars1(sunday, sunday + 7, vars, days).ok());
  std::vector<SimulationVars3> weeks;
  ASSERT_TRUE(SimulationGetVars3(0, 0, days, weeks).ok());
  ASSERT_EQ(2u, weeks.size());
  for (std::size_t g = 0; g < 5; ++g)
    for (std::size_t s = 0; s < 8; ++s) {
      EXPECT_EQ(weeks[1].ActiveEnergy[g][s], weeks[0].ActiveEnergy[g][s]);
      EXPECT_EQ(weeks[1].DemandMax[g][s], weeks[0].DemandMax[g][s]);
      EXPECT_EQ(weeks[1].DemandMaxDate[g][s], weeks[0].DemandMaxDate[g][s]);
      EXPECT_EQ(weeks[1].PowerFactorMin[g][s], weeks[0].PowerFactorMin[g][s]);
      EXPECT_EQ(weeks[1].LoadFactor[g][s], weeks[0].LoadFactor[g][s]);
    }
}

}  // namespace
}  // namespace vexor
