// Simulation results of a period built directly (interval records through
// the day and week aggregation, invoices, goals and interruptions by hand),
// and the analysis reports drawn from them on the fixed text meter.
#pragma once

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "common/Holidays.h"
#include "support/ReportDisplayList.h"
#include "units/vexor/analysis/AnalysisReports.h"
#include "units/vexor/simulation/SimulationAggregates.h"
#include "units/vexor/simulation/SimulationUnit.h"

namespace vexor::test {

// Dates are day serials. Intervals carry their end as stamp, so Vars0 runs from a quarter of an
// hour past Start up to the earlier of End and DataEnd, that midnight included.
struct PeriodRecords {
  double Start = 0;
  double End = 0;
  double DataEnd = 0;
  DayTypeCounts Counts{};
  std::vector<SimulationVars0> Vars0;
  std::vector<SimulationVars1> Days;
  std::vector<SimulationVars3> Weeks;
  std::vector<SimulationFat> Billings;
  std::vector<SimulationMeta> Goals;
  std::vector<SimulationInt> Faults;
};

// The formats are process-wide state: call this before a report is drawn whose date texts are
// compared, and expect them to stay set afterwards.
inline void PinDateFormats() {
  DateFormatLong = "dd.mm.yyyy";
  DateFormatShort = "dd.mm.yy";
  DateFormatDayMonth = "dd.mm";
}

// An interval ending at `end`: the peak from 18:00 to 21:00 on weekdays, the
// capacitive post before 06:00, demands that climb through the day.
inline SimulationVars0 Interval(double end, double active) {
  SimulationVars0 v;
  v.IntervalDate = end;
  // The interval is classed by its middle, because its end may already lie in the next hour or
  // day: the one ending at 21:00 still falls in hour 20 and in the peak, the one ending at 18:00
  // does not.
  const double mid = end - kHalfInterval;
  const int hour = SplitDate(mid).hour;
  const int weekday = Weekday(mid);
  // Weekday counts from 1 for Sunday to 7 for Saturday. Holidays are not looked up, so one that
  // falls on a weekday keeps its peak intervals.
  const bool working = weekday >= 2 && weekday <= 6;
  v.Post = working && hour >= 18 && hour < 21 ? 1 : (hour < 6 ? 3 : 2);
  v.ActiveDemand = active;
  // The two ratios lie on either side of the 0.92 reference used below: 0.5 gives a power factor
  // near 0.894, 0.3 one near 0.958. For 1000 active, the correction is therefore about +74 before
  // 06:00 and -126 later.
  v.ReactiveDemand = active * (hour < 6 ? 0.5 : 0.3);
  v.ApparentDemand = std::sqrt(v.ActiveDemand * v.ActiveDemand + v.ReactiveDemand * v.ReactiveDemand);
  v.PowerFactor = v.ApparentDemand > 0 ? v.ActiveDemand / v.ApparentDemand : 0;
  v.CapacitiveCorrection = v.ReactiveDemand - v.ActiveDemand * std::tan(std::acos(0.92));
  // A quarter of an hour at a demand of 400 makes an energy of 100.
  v.ActiveEnergy = v.ActiveDemand / 4;
  v.ReactiveEnergy = v.ReactiveDemand / 4;
  v.ContractedDemand = 1000;
  v.DemandTolerance = 0.10;
  return v;
}

// The period's records; intervals stored up to dataEnd, none on `gap` (a
// day number), the demand of each interval from `demand` (end, hour).
inline PeriodRecords MakePeriod(double start, double end, double dataEnd, double gap = -1,
                                const std::function<double(double end)>& demand = {}) {
  PeriodRecords r;
  r.Start = start;
  r.End = end;
  r.DataEnd = dataEnd;
  r.Counts = CountPeriodDays(start + 1.0 / 96, end);
  // Rounded, since differences of serials times 96 may land just under a whole number and
  // truncation would lose the last interval. Thirty full days give 2880; a dataEnd before start
  // gives none.
  const long long count = std::llround((std::min(end, dataEnd) - start) * 96);
  for (long long i = 1; i <= count; ++i) {
    const double t = start + static_cast<double>(i) / 96;
    // The test uses the middle's day, so the interval ending at the midnight after the gap is
    // dropped with it, while the one ending at the gap's own first midnight stays.
    if (std::floor(t - kHalfInterval) == gap) continue;
    const double mid = t - kHalfInterval;
    // The built-in demand ranges from 300 to 300 + 575 + 56 = 931, below the contracted 1000. A
    // caller's function receives the interval's end, not its middle.
    const double p = demand ? demand(t) : 300 + 25 * SplitDate(mid).hour + 7 * (static_cast<int>(std::floor(mid)) % 9);
    r.Vars0.push_back(Interval(t, p));
  }
  // Days must be filled first, because the weeks are aggregated from them. A failed expectation is
  // recorded, but the build goes on.
  EXPECT_TRUE(SimulationGetVars1(start, end, r.Vars0, r.Days).ok());
  EXPECT_TRUE(SimulationGetVars3(start, end, r.Days, r.Weeks).ok());

  SimulationFat fat;
  fat.StartDate = start;
  fat.EndDate = end;
  for (const SimulationVars1& d : r.Days) {
    for (std::size_t p = 0; p < 5; ++p) {
      fat.Intervals[p] += static_cast<std::int32_t>(d.Intervals[p]);
      fat.ActiveEnergy[p] += d.ActiveEnergy[p] / 1000;
    }
  }
  fat.LoadFactor = {0.4567, 0.31, 0.5, 0.45, 0.48};
  fat.Tariff = 1;
  fat.InvoiceDisplay = 0x7E;
  // The order must match the invoice pointers below, since both are walked with one index.
  const double totals[] = {12345.67, 11000.5, 13000, 12500.25, 9800, 9900};
  SimulationInvoiceTotals* invoices[] = {&fat.Blue,    &fat.Green,    &fat.Conventional,
                                         &fat.Special, &fat.FreeBlue, &fat.FreeGreen};
  for (std::size_t t = 0; t < 6; ++t) {
    invoices[t]->TotalValue = totals[t];
    invoices[t]->TotalAverageCost = fat.ActiveEnergy[0] > 0 ? totals[t] * 1000 / fat.ActiveEnergy[0] : 0;
  }
  r.Billings = {fat};

  SimulationMeta g;
  double consumption = 0, goal = 0;
  for (const SimulationVars1& d : r.Days) {
    const int weekday = Weekday(d.Date);
    const double dayGoal = weekday == 1 || weekday == 7 ? 5000 : 9000;
    consumption += d.ActiveEnergy[0];
    goal += dayGoal;
    g.Days.push_back(d.Date);
    g.Consumption.push_back(d.ActiveEnergy[0]);
    g.ConsumptionCumulative.push_back(consumption);
    g.Goal.push_back(dayGoal);
    g.GoalCumulative.push_back(goal);
    g.Projected.push_back(d.Date > dataEnd);
  }
  // Days past DataEnd share what is left of the goal evenly. With data up to midnight of the 11th
  // and days up to the 30th, 19 days are projected and remaining is 30 - 11 = 19.
  const double lastStored = std::floor(dataEnd);
  const double remaining = g.Days.empty() ? 0 : g.Days.back() - lastStored;
  std::size_t measured = 0;
  for (bool p : g.Projected) measured += p ? 0 : 1;
  // Indexing by the number of measured days relies on Days ascending, so that the projected ones
  // all stand at the end.
  const double stored = measured == 0 ? 0 : g.ConsumptionCumulative[measured - 1];
  for (bool p : g.Projected)
    g.RequiredDaily.push_back(p && remaining > 0 ? (goal - stored) / remaining : 0);
  r.Goals = {g};

  SimulationInt f;
  const double a = DateTimeSerial(2023, 9, 7, 14, 0, 0);
  const double b = DateTimeSerial(2023, 9, 12, 23, 50, 0);
  const double c = DateTimeSerial(2023, 9, 25, 8, 0, 0);
  // Slot 0 repeats the first interruption, also the longest; the counted three start at slot 1, so
  // the total is 1 day 03:35:09. The second runs past midnight, from 23:50 to 00:20. The dates are
  // fixed, whatever period was asked for.
  f.Count = 3;
  f.Starts = {a, a, b, c};
  f.Durations = {1 + TimeSerial(2, 5, 9), 1 + TimeSerial(2, 5, 9), TimeSerial(0, 30, 0), TimeSerial(1, 0, 0)};
  f.Ends.assign(4, 0);
  for (std::size_t i = 0; i < 4; ++i) f.Ends[i] = f.Starts[i] + f.Durations[i];
  f.TotalDuration = f.Durations[1] + f.Durations[2] + f.Durations[3];
  r.Faults = {f};
  return r;
}

// The September 2023 period: 20 working days, 5 Saturdays, 4 Sundays and
// the holiday of 7 September; no intervals on the 20th.
inline PeriodRecords September() {
  return MakePeriod(DateSerial(2023, 9, 1), DateSerial(2023, 10, 1), DateSerial(2023, 10, 1),
                    DateSerial(2023, 9, 20));
}

inline analysis::AnalysisContext Context(const ReportTextMeter& meter, const PeriodRecords& r, bool printer,
                                         double pageBottom = 15000) {
  analysis::AnalysisContext c{printer ? analysis::kPrinter : analysis::kScreen, meter};
  c.PageBottom = pageBottom;
  c.ReportStartDate = r.Start;
  c.ReportEndDate = r.End;
  c.ReportDataEndDate = r.DataEnd;
  c.Vars[0] = {"#,###,##0.0", "k", 0.001};
  c.Vars[1] = {"0.00", "", 1};
  c.Vars[2] = {"#,###,##0", "k", 0.001};
  return c;
}

// The nine builders by their report index in the unit's list.
enum class Builder { Summary, Goal, Demand, Consumption, Reactive, PowerFactor, Capacitive, Loading, Interruptions };

// The switch has no default, so a compiler that warns of unhandled enumerators points out a
// builder added to the enum but not here.
inline classReport Draw(Builder b, const analysis::AnalysisContext& c, const PeriodRecords& r) {
  classReport report;
  switch (b) {
    case Builder::Summary:
      analysis::ReportSummary(c, report, r.Counts, r.Billings, r.Weeks, r.Goals, r.Faults);
      break;
    case Builder::Goal: analysis::ReportGoal(c, report, r.Counts, r.Goals); break;
    case Builder::Demand: analysis::ReportDemand(c, report, r.Counts, r.Weeks); break;
    case Builder::Consumption: analysis::ReportConsumption(c, report, r.Counts, r.Weeks); break;
    case Builder::Reactive: analysis::ReportReactiveEnergy(c, report, r.Counts, r.Weeks); break;
    case Builder::PowerFactor: analysis::ReportPowerFactor(c, report, r.Counts, r.Weeks); break;
    case Builder::Capacitive: analysis::ReportCapacitiveCorrection(c, report, r.Counts, r.Weeks); break;
    case Builder::Loading: analysis::ReportLoading(c, report, r.Counts, r.Weeks); break;
    case Builder::Interruptions: analysis::ReportInterruptions(c, report, r.Counts, r.Faults); break;
  }
  return report;
}

}  // namespace vexor::test
