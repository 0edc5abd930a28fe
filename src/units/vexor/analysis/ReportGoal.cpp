// The consumption goal analysis: goal, consumption and balance of the
// period, then day by day the consumption and goal, daily and accumulated,
// the excess and, on days not yet measured, the energy still available.
#include <cmath>

#include "common/LocaleFormat.h"
#include "units/vexor/analysis/AnalysisCells.h"

namespace vexor::analysis {

// Guarantees one day at least and seven arrays of equal length, so callers may take Days.size() -
// 1 as the last index and use it in each of them. A single length that differs discards the whole
// record in favour of a static one with one zeroed day. Otherwise the result refers into the
// caller's vector, which must outlive it.
const SimulationMeta& GoalOrEmpty(const std::vector<SimulationMeta>& goals) {
  static const SimulationMeta empty{{0}, {0}, {0}, {0}, {0}, {false}, {0}};
  if (goals.empty()) return empty;
  const SimulationMeta& g = goals[0];
  const std::size_t n = g.Days.size();
  if (n == 0 || g.Consumption.size() != n || g.ConsumptionCumulative.size() != n || g.Goal.size() != n ||
      g.GoalCumulative.size() != n || g.Projected.size() != n || g.RequiredDaily.size() != n)
    return empty;
  return g;
}

// Reads the period's figures from the last entry, whose cumulative values cover all days before
// it. The record must hold at least one day, as GoalOrEmpty ensures, or n would wrap around.
// firstStep is the distance in body heights to the first heading.
void GoalSummary(AnalysisReportFrame& f, const SimulationMeta& g, double firstStep) {
  const std::size_t n = g.Days.size() - 1;
  const std::string unit = f.Var(2).Prefix + "Wh]";
  const auto heading = [&](const std::string& text, double step) {
    f.Down(step);
    f.Text(text, 0, f.Y, f.BodySize, kBlack, false);
    f.UnitLabel(text + " ", unit, f.Y, false);
  };
  // dashOnZero separates a goal of 0, shown as a dash, from a consumption of 0, which is a real
  // figure.
  const auto row = [&](const char* label, double value, bool dashOnZero) {
    f.Down(1.1);
    f.Text(label, 0, f.Y, f.BodySize, kBlack, false);
    f.Right(dashOnZero && value == 0 ? "-" : f.Figure(value, 2), 7000, f.Y, f.BodySize, kNavy, false, false);
  };
  heading("   Meta de consumo", firstStep);
  f.Down(0.2);
  // The mean goal divides by the number of entries: 300 accumulated over three entries is 100 a
  // day.
  row("     Diária", g.GoalCumulative[n] / static_cast<double>(n + 1), true);
  row("     Período analisado", g.GoalCumulative[n], true);
  heading("   Consumo", 1.7);
  f.Down(0.2);
  // A whole number of days, at least one.
  const double days = std::max(1.0, std::round(g.Days[n] - g.Days[0]) + 1);
  // The divisor here comes from the dates, both ends counted: from day 100 to day 109 makes 10
  // days, so 500 consumed is 50 a day.
  row("     Diário", g.ConsumptionCumulative[n] / days, false);
  row("     Período analisado", g.ConsumptionCumulative[n], false);
  // The last entry decides the wording: while it is still projected the balance is the current
  // one, otherwise the final one.
  heading(g.Projected[n] ? "   Situação atual" : "   Situação final", 1.7);
  // Without a goal there is nothing to compare the consumption with, so the balance is a dash.
  if (g.GoalCumulative[n] <= 0) {
    f.Right("-", 7000, f.Y, f.BodySize, kNavy, false, false);
    return;
  }
  // A positive difference is an excess, drawn red: 1200 against a goal of 1000 exceeds by 200.
  // Equality counts as slack of 0. The wording carries the sign, so the amount is drawn without
  // it.
  const double excess = g.ConsumptionCumulative[n] - g.GoalCumulative[n];
  const std::string amount = f.Figure(std::fabs(excess), 2);
  if (excess > 0)
    f.Right("excesso de  " + amount, 7000, f.Y, f.BodySize, kRed, false, false);
  else
    f.Right("folga de  " + amount, 7000, f.Y, f.BodySize, kNavy, false, false);
}

// The summary and the day table read the same checked record. The table is laid out here and not
// with DailyHead, because its headings take two lines.
void ReportGoal(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                const std::vector<SimulationMeta>& Goals) {
  const SimulationMeta& g = GoalOrEmpty(Goals);
  const std::size_t n = g.Days.size() - 1;
  AnalysisReportFrame f(Context, Report, "Análise de meta de consumo");
  f.ReportHead("Análise de meta de consumo");
  f.PeriodBlock(Counts);
  GoalSummary(f, g, 1.7);
  f.SummaryClose();

  f.Down(2.5);
  f.Text("Evolução diária ", 0, f.Y, f.BodySize, kBlack, true);
  f.UnitLabel("Evolução diária ", f.Var(2).Prefix + "Wh]", f.Y, true);
  f.Down(1.2);
  f.Line(0, f.Y, 9800, f.Y);
  f.Down(0.5);
  f.Text("Dia", 0, f.Y, f.BodySize, kBlack, true);
  // The first letters of a heading plus some blanks give the width by which it starts left of its
  // edge. "Consumo" with 5 and 2 is measured as "Consu  ", so its end may pass the edge. The
  // letters are counted in bytes, so a cut must not fall inside an accented letter; the accented
  // words here are measured whole.
  struct Heading {
    float Edge;
    const char* First;
    std::size_t FirstLetters, FirstBlanks;
    const char* Second;
    std::size_t SecondLetters, SecondBlanks;
  };
  constexpr std::size_t kAll = std::string::npos;
  const Heading headings[] = {
      {2800, "Consumo", 5, 2, "diário", kAll, 0}, {4200, "Consumo", 6, 0, "acumulado", 7, 1},
      {5600, "Meta", kAll, 0, "diária", kAll, 0}, {7000, "Meta", kAll, 0, "acumulada", 7, 0},
      {8400, "Consumo", 6, 0, "excedente", 7, 0}, {9800, "Energia", kAll, 2, "disponível", kAll, 0}};
  const float top = f.Y;
  // Both heading lines are placed from top while Y stands still; the single step of 3.1 after the
  // loop then clears the two of them.
  const float second = static_cast<float>(top + 1.1 * f.BodyHeight);
  for (const Heading& h : headings) {
    const auto put = [&](const std::string& text, std::size_t letters, std::size_t blanks, float y) {
      const std::string measure = text.substr(0, letters) + std::string(blanks, ' ');
      f.Text(text, h.Edge - f.Width(measure, f.BodySize, true), y, f.BodySize, kBlack, true);
    };
    put(h.First, h.FirstLetters, h.FirstBlanks, top);
    put(h.Second, h.SecondLetters, h.SecondBlanks, second);
  }
  f.Down(3.1);

  const float edges[] = {2800, 4200, 5600, 7000, 8400, 9800};
  // An absent value becomes a dash. Column 4 is the excess over the goal, the only one that can
  // turn red.
  const auto cells = [&](const std::array<std::optional<double>, 6>& values, bool bold) {
    for (std::size_t c = 0; c < 6; ++c) {
      std::int32_t colour = kNavy;
      if (c == 4 && values[c] && f.Var(2).PrefixFactor * *values[c] > 0) colour = kRed;
      f.Right(values[c] ? f.Figure(*values[c], 2) : "-", edges[c], f.Y, f.BodySize, colour, bold, bold);
    }
  };
  for (std::size_t i = 0; i <= n; ++i) {
    f.Text(f.DayLabel(g.Days[i]), 0, f.Y, f.BodySize, kNavy, false);
    // A projected day has no consumption yet and shows just the energy still available per day. A
    // measured day fills the other five columns; its excess compares the accumulated values, so
    // 900 consumed against a goal of 800 by that day gives 100.
    if (g.Projected[i])
      cells({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, g.RequiredDaily[i]}, false);
    else
      cells({g.Consumption[i], g.ConsumptionCumulative[i], g.Goal[i], g.GoalCumulative[i],
             g.ConsumptionCumulative[i] - g.GoalCumulative[i], std::nullopt},
            false);
    f.Down(1.1);
    f.PageCheck();
  }
  f.ClosingCaption(g.Projected[n] ? "Situação atual" : "Situação final");
  // The closing row repeats the last day's accumulated state and leaves the daily columns as
  // dashes, since a single day's figure would not describe the period.
  if (g.Projected[n])
    cells({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, g.RequiredDaily[n]}, true);
  else
    cells({std::nullopt, g.ConsumptionCumulative[n], std::nullopt, g.GoalCumulative[n],
           g.ConsumptionCumulative[n] - g.GoalCumulative[n], std::nullopt},
          true);
  f.DailyClose(9800, false);
  f.ReportEnd();
}

}  // namespace vexor::analysis
