// The interruptions analysis: their number, mean, total and longest, then
// one row per interruption on the day of its start.
#include "common/LocaleFormat.h"
#include "units/vexor/analysis/AnalysisCells.h"

namespace vexor::analysis {

// Slot 0 of the arrays holds the longest interruption, the single ones start at slot 1. Durations
// are in days: a total of 0.5 over 4 interruptions gives a mean of 0.125, shown as "03:00:00".
// With a count below 1 the mean is a dash, which also keeps the division from meeting a zero.
// firstStep is the distance to the first row.
void InterruptionRows(AnalysisReportFrame& f, const SimulationInt& faults, double firstStep) {
  const bool any = faults.Count >= 1;
  const auto row = [&](const char* label, double step) {
    f.Down(step);
    f.Text(label, 0, f.Y, f.BodySize, kBlack, false);
  };
  row("     Ocorrências", firstStep);
  f.Right(std::to_string(faults.Count), 7000, f.Y, f.BodySize, kNavy, false, false);
  row("     Duração média", 1.1);
  f.Right(any ? DurationText(faults.TotalDuration / faults.Count) : "-", 7000, f.Y, f.BodySize, kNavy, false, false);
  row("     Duração total", 1.1);
  f.Right(any ? DurationText(faults.TotalDuration) : "-", 7000, f.Y, f.BodySize, kNavy, false, false);
  row("     Interrupção mais longa", 1.1);
  const double longest = faults.Durations.empty() ? 0 : faults.Durations[0];
  if (longest > 0) {
    // The start text is set against the edge by its own width, and the duration ends two blanks
    // before it.
    const std::string start = "-  início em " + f.Stamp(faults.Starts[0], "", " hh:mm:ss");
    const float x = 7000 - f.Width(start, f.SmallSize);
    f.Text(start, x, f.Y + f.BaselineShift, f.SmallSize, kNavy, false);
    const std::string d = DurationText(longest);
    f.Text(d, x - f.Width(d + "  ", f.BodySize), f.Y, f.BodySize, kNavy, false);
  } else {
    f.Right("-", 7000, f.Y, f.BodySize, kNavy, false, false);
  }
}

// Each array needs one element more than the count, because slot 0 is taken by the longest: a
// count of 3 requires at least 4. This lets the callers read slots 0 to Count of a returned record
// without further checks.
const SimulationInt& FaultsOrEmpty(const std::vector<SimulationInt>& faults) {
  static const SimulationInt empty;
  if (faults.empty()) return empty;
  const SimulationInt& r = faults[0];
  // A record whose arrays do not hold its count reads as none.
  const auto n = static_cast<std::size_t>(std::max(r.Count, 0));
  if (r.Starts.size() <= n || r.Ends.size() <= n || r.Durations.size() <= n) return empty;
  return r;
}

void ReportInterruptions(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                         const std::vector<SimulationInt>& Faults) {
  const SimulationInt& faults = FaultsOrEmpty(Faults);
  AnalysisReportFrame f(Context, Report, "Análise de interrupções");
  f.ReportHead("Análise de interrupções");
  f.PeriodBlock(Counts);
  f.SummaryHeading("   Interrupções no fornecimento", std::nullopt);
  InterruptionRows(f, faults, 1.1);
  f.SummaryClose();

  // With no interruptions the table is left out entirely and the report ends after the summary.
  if (faults.Count > 0) {
    f.DailyHead("Interrupções ", "hh:mm:ss]", 7000,
                {{"Início", "Início  ", 4000}, {"Término", "Término", 5500}, {"Duração", "Duração", 7000}});
    // Runs from 1 up to and including the count, past the longest one in slot 0, which would
    // otherwise appear twice.
    for (std::size_t i = 1; i <= static_cast<std::size_t>(faults.Count); ++i) {
      // The day belongs to the start, and the end shows only its clock time. An interruption from
      // 23:30 to 00:15 is one row on the first day, and its duration of "00:45:00" tells that it
      // crossed midnight.
      f.Text(f.DayLabel(faults.Starts[i]), 0, f.Y, f.BodySize, kNavy, false);
      f.Right(FormatDatePattern(faults.Starts[i], "hh:mm:ss"), 4000, f.Y, f.BodySize, kNavy, false, false);
      f.Right(FormatDatePattern(faults.Ends[i], "hh:mm:ss"), 5500, f.Y, f.BodySize, kNavy, false, false);
      const std::string d = DurationText(faults.Durations[i]);
      f.Text(d, 7000 - f.Width(d + " ", f.BodySize), f.Y, f.BodySize, kNavy, false);
      f.Down(1.1);
      f.PageCheck();
    }
    f.ClosingCaption("Total");
    // Start and end have no total, hence the dashes; the duration is the record's own total and is
    // not summed from the rows.
    f.Right("-", 4000, f.Y, f.BodySize, kNavy, true, true);
    f.Right("-", 5500, f.Y, f.BodySize, kNavy, true, true);
    const std::string total = DurationText(faults.TotalDuration);
    f.Text(total, 7000 - f.Width(total + " ", f.BodySize, true), f.Y, f.BodySize, kNavy, true);
    f.DailyClose(7000, false);
  }
  f.ReportEnd();
}

}  // namespace vexor::analysis
