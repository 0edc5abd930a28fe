// The energy reports, consumption and reactive energy: one layout over the
// quantity each reads, every share a part of the period's whole energy.
#include <cmath>

#include "common/LocaleFormat.h"
#include "units/vexor/analysis/AnalysisReports.h"

namespace vexor::analysis {

namespace {

// What tells the two energy reports apart. The member pointer selects the weekly array to read, so
// Build needs no branch on the kind of report. Unit has no opening bracket and no prefix: Build
// puts the display prefix before it and the frame adds the bracket, so a prefix of "k" with "Wh]"
// shows as "[kWh]".
struct EnergyReport {
  const char* Title;
  const char* Heading;
  const char* Unit;
  const char* DailyTitle;
  const char* WeeklyPrefix;
  const char* Separator;  // between a summary row's value and its share
  WeekGroups SimulationVars3::*Energy;
};

const EnergyReport kConsumption{
    "Análise de consumo",          "   Consumo", "Wh]", "Consumo diário ", "Consumo semanal - ", "-  ",
    &SimulationVars3::ActiveEnergy};
// The initialisers go by position and must follow the order of the fields; several are plain
// strings, so a swap would still compile.
const EnergyReport kReactive{"Análise de energia reativa",
                             "   Energia reativa",
                             "varh]",
                             "Energia reativa ",
                             "Energia reativa semanal - ",
                             "-",
                             &SimulationVars3::ReactiveEnergy};

// A whole of 0 gives a zero share instead of a division by zero. A part of 25 in a whole of 200 is
// 0.125, drawn as 12.5 percent.
std::string Share(double part, double whole) { return FormatNumberPattern(whole != 0 ? part / whole : 0, "0.0%"); }

// Draws the summary, the daily table and the weekly tables in that order, each from the array that
// k.Energy selects. The lambdas draw at the frame's current Y, so the frame calls must keep their
// sequence.
void Build(const EnergyReport& k, const AnalysisContext& ctx, classReport& report, const DayTypeCounts& counts,
           const std::vector<SimulationVars3>& allWeeks) {
  const std::vector<SimulationVars3>& weeks = WeeksOrEmpty(allWeeks);
  AnalysisReportFrame f(ctx, report, k.Title);
  const float p1 = f.Width("-  100.0%", f.SmallSize);
  const float p2 = f.Width("- 100,0%", f.SmallSize);
  const std::string unit = f.Var(2).Prefix + k.Unit;
  const SimulationVars3& all = weeks[0];
  const WeekGroups& e0 = all.*k.Energy;
  // The one denominator of every share in the report: all posts over the whole period. Shares of
  // weeks and weekdays are therefore parts of the period and not of their own row or column.
  const double whole = e0[kPostAll][0];

  f.ReportHead(k.Title);
  f.PeriodBlock(counts);

  f.SummaryHeading(k.Heading, unit);
  // Each row first settles its interval count n and its energy e, then one common part draws them.
  // The count decides between figure and dash, so a measured energy of 0 still appears as a
  // figure.
  f.SummaryRows(true, [&](std::size_t row) {
    double n = 0, e = 0;
    const auto at = [&](std::size_t p, std::size_t el) {
      n = all.Intervals[p][el];
      e = e0[p][el];
    };
    switch (row) {
      // Working days are what remains of the period without Sunday (1) and Saturday (7): of 1000
      // in all, with 100 on Sundays and 150 on Saturdays, 750 is left.
      case 0:
        n = all.Intervals[kPostAll][0] - all.Intervals[kPostAll][1] - all.Intervals[kPostAll][7];
        e = e0[kPostAll][0] - e0[kPostAll][1] - e0[kPostAll][7];
        break;
      case 1: at(kPostAll, 7); break;
      case 2: at(kPostAll, 1); break;
      case 3: at(kPostPeak, 0); break;
      case 4: at(kPostOffPeakInductive, 0); break;
      case 5: at(kPostOffPeakCapacitive, 0); break;
      default: at(kPostAll, 0); break;
    }
    // The count is held as a double and may come from a subtraction; rounding keeps a remainder
    // under half an interval from passing as data.
    if (std::llround(n) == 0) {
      f.Right("-", 7000, f.Y + f.BaselineShift, f.BodySize, kNavy, false, false);
      return;
    }
    // Drawn from right to left: the share at the edge, the separator at a fixed distance from it,
    // and the value two blanks before the separator.
    f.Right(Share(e, whole), 7000, f.Y + f.BaselineShift, f.SmallSize, kNavy, false, false);
    const float x = 7000 - p1;
    f.Text(k.Separator, x, f.Y + f.BaselineShift, f.SmallSize, kNavy, false);
    const std::string value = f.Figure(e, 2);
    f.Text(value, x - f.Width(value + "  ", f.BodySize), f.Y, f.BodySize, kNavy, false);
  });
  f.SummaryClose();

  // "F. Ponta " is shorter than the headings it places, so their last letters run past the
  // column's edge.
  const std::vector<TableColumn> columns{{"Ponta", "Ponta", 2500},
                                         {"F. Ponta Ind.", "F. Ponta ", 4000},
                                         {"F. Ponta Cap.", "F. Ponta ", 5500},
                                         {"Geral", "Geral", 7000}};
  const std::size_t posts[] = {kPostPeak, kPostOffPeakInductive, kPostOffPeakCapacitive, kPostAll};
  f.DailyHead(k.DailyTitle, unit, 7000, columns);
  const auto cells = [&](const SimulationVars3& r, std::size_t el, bool bold) {
    for (std::size_t c = 0; c < 4; ++c) {
      const std::size_t p = posts[c];
      f.Right(r.Intervals[p][el] != 0 ? f.Figure((r.*k.Energy)[p][el], 2) : "-", columns[c].Edge, f.Y, f.BodySize,
              kNavy, bold, bold);
    }
  };
  f.DayRows(weeks, [&](std::size_t w, std::size_t d) { cells(weeks[w], d, false); });
  f.ClosingCaption("Total");
  cells(all, 0, true);
  // The line of shares under the totals takes its own step down only when it is drawn. With no
  // energy in the period Y stays put and the closing rule follows the totals directly.
  if (whole != 0) {
    f.Down(1.1);
    for (std::size_t c = 0; c < 4; ++c) {
      const std::size_t p = posts[c];
      if (all.Intervals[p][0] == 0) continue;
      const std::string s = Share(e0[p][0], whole);
      f.Text(s, columns[c].Edge - f.Width(s, f.SmallSize, true), f.Y, f.SmallSize, kNavy, false);
    }
  }
  f.DailyClose(7000, true);

  f.WeeklyTables(
      weeks, k.WeeklyPrefix, "Total", unit,
      [&](std::size_t w, std::size_t p) {
        const SimulationVars3& r = weeks[w];
        const bool closing = w == 0;
        for (std::size_t d = 1; d <= 7; ++d) {
          // Weekdays without a date in their week count as empty; the period record of the closing
          // row is exempt from that test.
          const bool has = (closing || r.Date[d] != 0) && r.Intervals[p][d] != 0;
          f.Right(has ? f.Figure((r.*k.Energy)[p][d], 2) : "-", kWeekEdges[d], f.Y, f.BodySize, kNavy, closing,
                  closing);
        }
        if (r.Intervals[p][0] == 0) {
          f.Right("-", 9800, f.Y, f.BodySize, kNavy, true, true);
          return;
        }
        const std::string value = f.Figure((r.*k.Energy)[p][0], 2);
        f.Text(value, 9800 - p2 - f.Width(value + "  ", f.BodySize, true), f.Y, f.BodySize, kNavy, true);
        // A week's share is taken from the period's energy at all posts, also in the peak and
        // off-peak tables: 200 of a period's 1000 is 20 percent.
        f.Right(Share((r.*k.Energy)[p][0], whole), 9800, f.Y + f.BaselineShift, f.SmallSize, kNavy, false, false);
        f.Text("-", 9800 - p2, f.Y + f.BaselineShift, f.SmallSize, kNavy, false);
      },
      whole != 0,
      [&](std::size_t p) {
        for (std::size_t d = 1; d <= 7; ++d) {
          if (all.Intervals[p][d] == 0) continue;
          // The weekday's energy at all posts only decides whether the share is worked out or set
          // to zero; the denominator remains the period's energy.
          const std::string s = e0[kPostAll][d] != 0 ? Share(e0[p][d], whole) : Share(0, 0);
          f.Right(s, kWeekEdges[d], f.Y, f.SmallSize, kNavy, false, false);
        }
        if (all.Intervals[p][0] != 0) {
          const std::string s = Share(e0[p][0], whole);
          // Ends where the closing value above ends, by leaving the same room for the share column
          // and two bold blanks.
          f.Text(s, 9800 - p2 - f.Width("  ", f.BodySize, true) - f.Width(s, f.SmallSize), f.Y, f.SmallSize, kNavy,
                 false);
        }
      });
  f.ReportEnd();
}

}  // namespace

void ReportConsumption(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                       const std::vector<SimulationVars3>& Weeks) {
  Build(kConsumption, Context, Report, Counts, Weeks);
}

void ReportReactiveEnergy(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                          const std::vector<SimulationVars3>& Weeks) {
  Build(kReactive, Context, Report, Counts, Weeks);
}

}  // namespace vexor::analysis
