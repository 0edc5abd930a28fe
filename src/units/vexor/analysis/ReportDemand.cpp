// The demand analysis: the greatest active demand with its moment and its
// share of the contracted demand, marked red beyond the tolerance.
#include "common/LocaleFormat.h"
#include "units/vexor/analysis/AnalysisCells.h"
#include "units/vexor/analysis/AnalysisReports.h"

namespace vexor::analysis {

// Both sides of the tolerance test are rounded to float before they are compared, so a share
// exactly on the limit does not count as exceeded. With 100 contracted and a tolerance of 0.1 the
// limit is 1.1: a demand of 110 stays within it, 111 gives 1.11 and exceeds. Without a contract
// the division is skipped and the share of 0 stays below the limit for a tolerance of 0 or more.
DemandShare DemandShareOf(double demand, double contracted, double tolerance) {
  DemandShare s;
  if (contracted != 0) s.Share = static_cast<float>(demand / contracted);
  s.Exceeded = static_cast<float>(1 + tolerance) < s.Share;
  return s;
}

// Callers index record 0 (the period) and record 1 (the first week) without a size check, which
// this guarantees. An array of one record is replaced as a whole, so its period record is not used
// either. The result is a reference to the caller's vector or to a static one, so the caller's
// vector must outlive its use.
const std::vector<SimulationVars3>& WeeksOrEmpty(const std::vector<SimulationVars3>& weeks) {
  static const std::vector<SimulationVars3> empty(2);
  return weeks.size() >= 2 ? weeks : empty;
}

// Lays the cell out from right to left: the stamp, the share ending where the stamp begins, the
// dash, and the value ending two body-size blanks before the dash. The caller measures both widths
// once from sample texts, so stamp and dash stand at the same place in each row whatever the
// digits. Only the value turns red; p is the tariff post, e is 0 for the whole record or a weekday
// from 1 to 7.
void DemandSummaryCell(AnalysisReportFrame& f, const SimulationVars3& r, std::size_t p, std::size_t e,
                       const DemandShare& s, float stampWidth, float shareStampWidth) {
  const float x = 7000 - stampWidth;
  f.Text(f.Stamp(r.DemandMaxDate[p][e], "-  ", " hh:mm"), x, f.Y + f.BaselineShift, f.SmallSize, kNavy, false);
  const std::string share = FormatNumberPattern(s.Share, "0.0%  ");
  f.Text(share, x - f.Width(share, f.SmallSize), f.Y + f.BaselineShift, f.SmallSize, kNavy, false);
  const float dash = 7000 - shareStampWidth;
  f.Text("-", dash, f.Y + f.BaselineShift, f.SmallSize, kNavy, false);
  const std::string value = f.Figure(r.DemandMax[p][e], 0);
  f.Text(value, dash - f.Width(value + "  ", f.BodySize), f.Y, f.BodySize, s.Exceeded ? kRed : kNavy, false);
}

namespace {

// Contract and tolerance come from the same post and element as the maximum, so each figure is
// judged by its own contract and not by one limit for the whole report.
DemandShare ShareAt(const SimulationVars3& r, std::size_t p, std::size_t e) {
  return DemandShareOf(r.DemandMax[p][e], r.DemandMaxContracted[p][e], r.DemandMaxTolerance[p][e]);
}

}  // namespace

// Everything is drawn in one pass down the page: each frame call moves Y and the lambdas draw at
// the Y they find, so the order of the calls is the order on paper. Record 0 feeds the summary and
// the closing rows, the other weeks the daily and weekly rows.
void ReportDemand(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                  const std::vector<SimulationVars3>& Weeks) {
  const std::vector<SimulationVars3>& weeks = WeeksOrEmpty(Weeks);
  AnalysisReportFrame f(Context, Report, "Análise de demanda");
  // Sample texts of the usual full length fix the places of dates, times and shares, so these
  // parts line up from row to row.
  const float stampWidth = f.Width("-  00.00.0000 00:00", f.SmallSize);
  const float shareStampWidth = f.Width("-  100,0%  -  00.00.0000 00:00", f.SmallSize);
  const float timeWidth = f.Width(" - 00:00", f.SmallSize);
  const float shareTimeWidth = f.Width("100.0% - 00:00", f.SmallSize);
  const float shareWidth = f.Width("- 100,0%", f.SmallSize);
  const std::string prefix = f.Var(0).Prefix;
  const SimulationVars3& all = weeks[0];

  f.ReportHead("Análise de demanda");
  f.PeriodBlock(Counts);

  const std::size_t working = WorkingDayMax(all.DemandMax, all.Intervals);
  const SummaryRows rows = SummaryRowsFor(working);
  f.SummaryHeading("   Demanda máxima", prefix + "W]");
  f.SummaryRows(false, [&](std::size_t row) {
    // The pair holds the element first and the post second, the reverse of the order in which the
    // record's arrays are indexed.
    const auto [e, p] = rows[row];
    // A dash means that nothing was measured there; a demand of 0 with intervals is still drawn as
    // a figure.
    if (all.Intervals[p][e] == 0) {
      f.Right("-", 7000, f.Y + f.BaselineShift, f.BodySize, kNavy, false, false);
      return;
    }
    DemandSummaryCell(f, all, p, e, ShareAt(all, p, e), stampWidth, shareStampWidth);
  });
  f.SummaryClose();

  const std::vector<TableColumn> columns{{"Ponta", "Ponta          ", 3200},
                                         {"F. Ponta Ind.", "F. Ponta Ind.    ", 5400},
                                         {"F. Ponta Cap.", "F. Ponta Cap.    ", 7600},
                                         {"Geral", "Geral          ", 9800}};
  // Runs parallel to the columns above: entry c is the post drawn at the edge of column c, so both
  // lists must change together.
  const std::size_t posts[] = {kPostPeak, kPostOffPeakInductive, kPostOffPeakCapacitive, kPostAll};
  f.DailyHead("Demanda máxima diária ", prefix + "W, %, hh:mm]", 9800, columns);
  // Serves the day rows, where e is a weekday, and the bold closing row, where e is 0 in the
  // period record.
  const auto cells = [&](const SimulationVars3& r, std::size_t e, bool bold) {
    for (std::size_t c = 0; c < 4; ++c) {
      const float edge = columns[c].Edge;
      const std::size_t p = posts[c];
      if (r.Intervals[p][e] == 0) {
        f.Right("-", edge, f.Y + f.BaselineShift, f.BodySize, kNavy, bold, bold);
        continue;
      }
      const DemandShare s = ShareAt(r, p, e);
      // From the column's edge leftwards come the time, the share that ends where the time begins,
      // and the value, which keeps three blanks before the room reserved for the two.
      const float x = edge - timeWidth;
      f.Text(FormatDatePattern(r.DemandMaxDate[p][e], " - hh:mm"), x, f.Y + f.BaselineShift, f.SmallSize, kNavy, bold);
      const std::string share = FormatNumberPattern(s.Share, "0.0%");
      f.Text(share, x - f.Width(share, f.SmallSize), f.Y + f.BaselineShift, f.SmallSize, kNavy, bold);
      const std::string value = f.Figure(r.DemandMax[p][e], 0);
      f.Text(value, edge - shareTimeWidth - f.Width(value + "   ", f.BodySize), f.Y, f.BodySize,
             s.Exceeded ? kRed : kNavy, bold);
    }
  };
  f.DayRows(weeks, [&](std::size_t w, std::size_t d) { cells(weeks[w], d, false); });
  f.ClosingCaption("Geral");
  cells(all, 0, true);
  f.DailyClose(9800, true);

  f.WeeklyTables(
      weeks, "Demanda máxima semanal - ", "Geral", prefix + "W]",
      [&](std::size_t w, std::size_t p) {
        const SimulationVars3& r = weeks[w];
        const bool closing = w == 0;
        for (std::size_t d = 1; d <= 7; ++d) {
          // A weekday with no date in its week gets a dash. The closing row reads the period
          // record and skips the date test, so there the intervals alone decide.
          if ((closing || r.Date[d] != 0) && r.Intervals[p][d] != 0)
            f.Right(f.Figure(r.DemandMax[p][d], 0), kWeekEdges[d], f.Y, f.BodySize,
                    ShareAt(r, p, d).Exceeded ? kRed : kNavy, closing, closing);
          else
            f.Right("-", kWeekEdges[d], f.Y, f.BodySize, kNavy, closing, closing);
        }
        if (r.Intervals[p][0] == 0) {
          f.Right("-", 9800, f.Y, f.BodySize, kNavy, true, true);
          return;
        }
        const DemandShare s = ShareAt(r, p, 0);
        const std::string value = f.Figure(r.DemandMax[p][0], 0);
        f.Text(value, 9800 - shareWidth - f.Width(value + "  ", f.BodySize, true), f.Y, f.BodySize,
               s.Exceeded ? kRed : kNavy, true);
        f.Right(FormatNumberPattern(s.Share, "0.0%"), 9800, f.Y + f.BaselineShift, f.SmallSize, kNavy, false, false);
        f.Text("-", 9800 - shareWidth, f.Y + f.BaselineShift, f.SmallSize, kNavy, false);
      },
      true,
      [&](std::size_t p) {
        // The shares under the closing row need no dash for an empty weekday, because the closing
        // row above already shows one.
        for (std::size_t d = 1; d <= 7; ++d)
          if (all.Intervals[p][d] != 0)
            f.Right(FormatNumberPattern(ShareAt(all, p, d).Share, "0.0%"), kWeekEdges[d], f.Y, f.SmallSize, kNavy,
                    false, false);
        if (all.Intervals[p][0] != 0) {
          const std::string s = FormatNumberPattern(ShareAt(all, p, 0).Share, "0.0%");
          // Leaves the same room as the value in the closing row, the share's width and two bold
          // blanks, so that both end at the same place.
          f.Text(s, 9800 - shareWidth - f.Width("  ", f.BodySize, true) - f.Width(s, f.SmallSize), f.Y, f.SmallSize,
                 kNavy, false);
        }
      });
  f.ReportEnd();
}

}  // namespace vexor::analysis
