// The reports of one extreme per cell with its moment: loading (greatest
// apparent demand), capacitive correction (greatest correction) and power
// factor (least power factor). One table of what differs drives one layout.
#include <cmath>

#include "common/LocaleFormat.h"
#include "units/vexor/analysis/AnalysisCells.h"
#include "units/vexor/analysis/AnalysisReports.h"

namespace vexor::analysis {

namespace {

// One row of settings per report. Build takes every difference between the three reports from
// here, so a new report of this shape needs an entry and an entry point, not another layout. The
// entries are filled by position, so a field added in the middle shifts every value after it.
struct PeakReport {
  const char* Title;
  // Index given to f.Var, which supplies the unit prefix and the number format: 0 for both
  // demand-like reports, 1 for the power factor.
  std::size_t Var;
  const char* Heading;
  // Written without its prefix, which Build puts in front at run time; nullopt leaves the heading
  // without a unit.
  std::optional<std::string> SummaryUnit;
  const char* DailyTitle;
  std::optional<std::string> DailyUnit;
  const char* WeeklyPrefix;
  std::optional<std::string> WeeklyUnit;
  // Value and Time must be a matching pair, because Build reads both with the same [post][day]
  // indices and prints the moment beside the value.
  WeekGroups SimulationVars3::*Value;
  WeekGroups SimulationVars3::*Time;
  bool Least;              // the working day is the least, not the greatest
  bool TestValue;          // a cell has a value when its value is not 0 (else when it has intervals)
  const char* SummaryGap;  // blanks after a summary value
  // Closing row of the daily table: its time pattern, the blanks its value is
  // measured with, and whether its "-" is measured bold.
  const char* ClosingTime;
  // Only measured, never drawn: a longer gap moves the closing value further left of its time.
  const char* ClosingGap;
  bool ClosingDashBold;
  std::int32_t (*Colour)(double value);
  bool Plain;  // the stored fraction, no prefix factor
};

// The value is ignored; the parameter is there so that the function fits the Colour pointer.
std::int32_t Navy(double) { return kNavy; }
std::int32_t Red(double) { return kRed; }
// The comparison is strict, so a factor exactly at the reference stays navy.
std::int32_t PowerFactorColour(double v) { return v < kReferencePowerFactor ? kRed : kNavy; }

const PeakReport kLoading{"Análise de carregamento",
                          0,
                          "   Demanda aparente máxima",
                          "VA]",
                          "Demanda aparente máxima diária ",
                          "VA, hh:mm]",
                          "Demanda aparente máxima semanal - ",
                          "VA]",
                          &SimulationVars3::ApparentDemandMax,
                          &SimulationVars3::ApparentDemandMaxDate,
                          false,
                          false,
                          "   ",
                          "  - hh:mm",
                          "",
                          true,
                          Navy,
                          false};

// TestValue is set here alone: a cell that has intervals but a correction of 0 shows "-" instead
// of a zero with a moment.
const PeakReport kCapacitive{"Análise de correção capacitiva",
                             0,
                             "   Correção capacitiva máxima",
                             "var]",
                             "Correção capacitiva máxima diária ",
                             "var, hh:mm]",
                             "Correção capacitiva máxima semanal - ",
                             "var]",
                             &SimulationVars3::CapacitiveCorrectionMax,
                             &SimulationVars3::CapacitiveCorrectionMaxDate,
                             false,
                             true,
                             "  ",
                             "  - hh:mm",
                             "",
                             false,
                             Red,
                             false};

// The one entry that looks for the least value and prints without a prefix. It tests intervals,
// not the value, so a factor of 0 that was really recorded still appears.
const PeakReport kPowerFactor{"Análise de fator de potência",
                              1,
                              "   Fator de potência mínimo",
                              std::nullopt,
                              "Fator de potência mínimo diário ",
                              "[hh:mm]",
                              "Fator de potência mínimo semanal - ",
                              std::nullopt,
                              &SimulationVars3::PowerFactorMin,
                              &SimulationVars3::PowerFactorMinDate,
                              true,
                              false,
                              "  ",
                              " - hh:mm",
                              " ",
                              false,
                              PowerFactorColour,
                              true};

// Draws one report from top to bottom: period block, summary, daily table, weekly tables. The
// frame f holds the current height Y, which its methods move, so the calls must stay in page
// order. The lambdas passed to f only draw the cells at the height f has reached.
void Build(const PeakReport& k, const AnalysisContext& ctx, classReport& report, const DayTypeCounts& counts,
           const std::vector<SimulationVars3>& allWeeks) {
  // weeks[0] is read below without a test, so this must yield at least one element even when no
  // weeks were handed in.
  const std::vector<SimulationVars3>& weeks = WeeksOrEmpty(allWeeks);
  AnalysisReportFrame f(ctx, report, k.Title);
  // Takes the post first and the day second, like the arrays. Each cell is tested with this before
  // its value or moment is read, so an empty cell never prints a meaningless date.
  const auto has = [&](const SimulationVars3& r, std::size_t p, std::size_t e) {
    return k.TestValue ? (r.*k.Value)[p][e] != 0 : r.Intervals[p][e] != 0;
  };
  // The power factor is formatted as stored; the other values go through f.Figure, which is given
  // the variable's index.
  const auto figure = [&](double v) {
    return k.Plain ? FormatNumberPattern(v, f.Var(k.Var).Format) : f.Figure(v, k.Var);
  };
  // Widths of sample texts, taken once, so that the times of all rows start at the same place
  // whatever digits they hold.
  const float stampWidth = f.Width("-  00.00.0000 00:00", f.SmallSize);
  const float timeWidth = f.Width("  - 00:00", f.SmallSize);

  f.ReportHead(k.Title);
  f.PeriodBlock(counts);

  // Entry 0 covers the whole period; the later entries are the single weeks. Within an entry, day
  // 0 is the total over its days.
  const SimulationVars3& all = weeks[0];
  // Picks the day that stands for the working days in the summary: the one with the least value
  // for the power factor, the greatest for the others.
  const std::size_t working = k.Least ? WorkingDayMin(all.*k.Value, all.Intervals) : WorkingDayMax(all.*k.Value, all.Intervals);
  const SummaryRows rows = SummaryRowsFor(working);
  const auto prefixed = [&](const std::optional<std::string>& u) {
    return u ? std::optional<std::string>(f.Var(k.Var).Prefix + *u) : std::nullopt;
  };
  f.SummaryHeading(k.Heading, prefixed(k.SummaryUnit));
  f.SummaryRows(false, [&](std::size_t row) {
    // The pair holds the day first and the post second, the reverse of the array order [p][e] used
    // below.
    const auto [e, p] = rows[row];
    if (!has(all, p, e)) {
      f.Right("-", 7000, f.Y + f.BaselineShift, f.BodySize, kNavy, false, false);
      return;
    }
    const float x = static_cast<float>(7000 - stampWidth);
    f.Text(f.Stamp((all.*k.Time)[p][e], "-  ", " hh:mm"), x, f.Y + f.BaselineShift, f.SmallSize, kNavy, false);
    const double v = (all.*k.Value)[p][e];
    const std::string text = figure(v);
    // The text is placed by its left edge, so its own width plus the gap is taken off the start of
    // the stamp. That makes values of different lengths end in one line.
    f.Text(text, x - f.Width(text + k.SummaryGap, f.BodySize), f.Y, f.BodySize, k.Colour(v), false);
  });
  f.SummaryClose();

  const std::vector<TableColumn> columns{{"Ponta", "Ponta    ", 2500},
                                         {"F. Ponta Ind.", "F. Ponta Ind.", 4000},
                                         {"F. Ponta Cap.", "F. Ponta Cap.", 5500},
                                         {"Geral", "Geral     ", 7000}};
  // Must keep the order of the columns above, since dayCell uses one index for both: c = 0 draws
  // kPostPeak at the edge 2500.
  const std::size_t posts[] = {kPostPeak, kPostOffPeakInductive, kPostOffPeakCapacitive, kPostAll};
  // For the plain report the first character is cut, turning "[hh:mm]" into "hh:mm]". The others
  // get the prefix in front, so a prefix "k" gives "kVA, hh:mm]".
  const std::string dailyUnit =
      k.DailyUnit ? (k.Plain ? k.DailyUnit->substr(1) : f.Var(k.Var).Prefix + *k.DailyUnit) : std::string();
  f.DailyHead(k.DailyTitle, k.DailyUnit ? std::optional(dailyUnit) : std::nullopt, 7000, columns);
  // Draws the four post cells of one row. It serves the ordinary days and the closing row, which
  // differ in weight, time pattern and gap.
  const auto dayCell = [&](const SimulationVars3& r, std::size_t e, bool closing) {
    for (std::size_t c = 0; c < 4; ++c) {
      const float edge = columns[c].Edge;
      const std::size_t p = posts[c];
      if (!has(r, p, e)) {
        f.Right("-", edge, f.Y + f.BaselineShift, f.BodySize, kNavy, closing, closing && k.ClosingDashBold);
        continue;
      }
      const float x = edge - timeWidth;
      f.Text(FormatDatePattern((r.*k.Time)[p][e], closing ? k.ClosingTime : "  - hh:mm"), x, f.Y + f.BaselineShift,
             f.SmallSize, kNavy, closing);
      const double v = (r.*k.Value)[p][e];
      const std::string text = figure(v);
      // The closing gap is added to the measured text only; the power factor's single blank makes
      // up for the blank its shorter time pattern lacks.
      f.Text(text, x - f.Width(closing ? text + k.ClosingGap : text, f.BodySize), f.Y, f.BodySize, k.Colour(v),
             closing);
    }
  };
  f.DayRows(weeks, [&](std::size_t w, std::size_t d) { dayCell(weeks[w], d, false); });
  f.ClosingCaption("Geral");
  // The closing row is day 0 of the whole period, so it repeats the extremes of the entire table.
  dayCell(all, 0, true);
  f.DailyClose(7000, true);

  // The first lambda fills one row, for week w and post p; the second adds a line of times for the
  // whole period's values.
  f.WeeklyTables(
      weeks, k.WeeklyPrefix, "Geral", prefixed(k.WeeklyUnit),
      [&](std::size_t w, std::size_t p) {
        const SimulationVars3& r = weeks[w];
        const bool closing = w == 0;
        for (std::size_t d = 1; d <= 7; ++d) {
          // A week may lack some days, which have a date of 0 and get "-". The whole-period entry
          // is exempt from the date test and relies on has alone.
          if ((closing || r.Date[d] != 0) && has(r, p, d)) {
            const double v = (r.*k.Value)[p][d];
            f.Right(figure(v), kWeekEdges[d], f.Y, f.BodySize, k.Colour(v), closing, closing);
          } else {
            f.Right("-", kWeekEdges[d], f.Y, f.BodySize, kNavy, closing, closing);
          }
        }
        if (has(r, p, 0)) {
          const double v = (r.*k.Value)[p][0];
          // The total ends timeWidth before the right margin, which leaves room for its time at
          // 9800.
          f.Right(figure(v), 9800 - timeWidth, f.Y, f.BodySize, k.Colour(v), true, true);
          f.Right(FormatDatePattern((r.*k.Time)[p][0], "  - hh:mm"), 9800, f.Y + f.BaselineShift, f.SmallSize, kNavy,
                  false, false);
        } else {
          f.Right("-", 9800, f.Y, f.BodySize, kNavy, true, true);
        }
      },
      true,
      [&](std::size_t p) {
        for (std::size_t d = 1; d <= 7; ++d)
          if (has(all, p, d))
            f.Right(FormatDatePattern((all.*k.Time)[p][d], "hh:mm"), kWeekEdges[d], f.Y, f.SmallSize, kNavy, false,
                    false);
        // Uses the same right edge as the total's value, so the time lines up with that figure.
        if (has(all, p, 0))
          f.Right(FormatDatePattern((all.*k.Time)[p][0], "hh:mm"), 9800 - timeWidth, f.Y, f.SmallSize, kNavy, false,
                  false);
      });
  f.ReportEnd();
}

}  // namespace

void ReportLoading(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                   const std::vector<SimulationVars3>& Weeks) {
  Build(kLoading, Context, Report, Counts, Weeks);
}

void ReportCapacitiveCorrection(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                                const std::vector<SimulationVars3>& Weeks) {
  Build(kCapacitive, Context, Report, Counts, Weeks);
}

void ReportPowerFactor(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                       const std::vector<SimulationVars3>& Weeks) {
  Build(kPowerFactor, Context, Report, Counts, Weeks);
}

}  // namespace vexor::analysis
