// The summary: the essential figure of every analysis of the period in one
// column, group after group.
#include "common/LocaleFormat.h"
#include "units/vexor/analysis/AnalysisCells.h"

namespace vexor::analysis {

namespace {

// The invoices in the order the current tariff puts them.
constexpr std::array<std::array<std::int32_t, 6>, 6> kTariffOrder{{{0, 1, 2, 3, 4, 5},
                                                                   {1, 0, 2, 3, 5, 4},
                                                                   {2, 0, 1, 3, 4, 5},
                                                                   {3, 0, 1, 2, 4, 5},
                                                                   {4, 5, 0, 1, 2, 3},
                                                                   {5, 4, 1, 0, 2, 3}}};
// Indexed by tariff number, as are InvoiceTotal, AverageCost and the entries of kTariffOrder; all
// four must change together.
const char* const kTariffLabels[] = {"     Azul",     "     Verde",    "     Convencional",
                                     "     Especial", "     ACL Azul", "     ACL Verde"};

// The default branch stands for tariff 5. Callers pass numbers taken from kTariffOrder, which
// holds only 0 to 5.
double InvoiceTotal(const SimulationFat& fat, std::int32_t t) {
  switch (t) {
    case 0: return fat.Blue.TotalValue;
    case 1: return fat.Green.TotalValue;
    case 2: return fat.Conventional.TotalValue;
    case 3: return fat.Special.TotalValue;
    case 4: return fat.FreeBlue.TotalValue;
    default: return fat.FreeGreen.TotalValue;
  }
}

double AverageCost(const SimulationFat& fat, std::int32_t t) {
  switch (t) {
    case 0: return fat.Blue.TotalAverageCost;
    case 1: return fat.Green.TotalAverageCost;
    case 2: return fat.Conventional.TotalAverageCost;
    case 3: return fat.Special.TotalAverageCost;
    case 4: return fat.FreeBlue.TotalAverageCost;
    default: return fat.FreeGreen.TotalAverageCost;
  }
}

// Decides two things for a block in ReportSummary: how its working day is chosen and how each of
// its cells is drawn.
enum class Cell { Demand, Energy, PowerFactor, Correction, Apparent };

struct WeekBlock {
  const char* Heading;
  const char* Unit;  // null: none
  std::size_t Var;
  WeekGroups SimulationVars3::*Q;
  // Null for the energy blocks, which have no moment. Only the cell kinds that carry a time may
  // reach the stamped lambda, which dereferences it.
  WeekGroups SimulationVars3::*Time;
  Cell Kind;
};

// The blocks are printed in this order, and the page break after the consumption block depends on
// it.
const WeekBlock kWeekBlocks[] = {
    {"   Demanda máxima", "W]", 0, &SimulationVars3::DemandMax, &SimulationVars3::DemandMaxDate, Cell::Demand},
    {"   Consumo", "Wh]", 2, &SimulationVars3::ActiveEnergy, nullptr, Cell::Energy},
    {"   Energia reativa", "varh]", 2, &SimulationVars3::ReactiveEnergy, nullptr, Cell::Energy},
    {"   Fator de potência mínimo", nullptr, 1, &SimulationVars3::PowerFactorMin, &SimulationVars3::PowerFactorMinDate,
     Cell::PowerFactor},
    {"   Correção capacitiva máxima", "var]", 0, &SimulationVars3::CapacitiveCorrectionMax,
     &SimulationVars3::CapacitiveCorrectionMaxDate, Cell::Correction},
    {"   Demanda aparente máxima", "VA]", 0, &SimulationVars3::ApparentDemandMax,
     &SimulationVars3::ApparentDemandMaxDate, Cell::Apparent},
};

}  // namespace

// Prints the groups one below the other through a single frame. The local lambdas move f.Y down
// before they draw, so each call continues where the last one ended and reordering calls reorders
// the page.
void ReportSummary(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                   const std::vector<SimulationFat>& Billings, const std::vector<SimulationVars3>& Weeks,
                   const std::vector<SimulationMeta>& Goals, const std::vector<SimulationInt>& Faults) {
  // Static so that the reference below stays valid, and every later read of fat has a record
  // behind it even without billings.
  static const SimulationFat noBillings;
  const SimulationFat& fat = Billings.empty() ? noBillings : Billings[0];
  const SimulationVars3& all = WeeksOrEmpty(Weeks)[0];
  AnalysisReportFrame f(Context, Report, "Resumo");
  const float shareWidth = f.Width("-  100,0%", f.SmallSize);
  const float stampWidth = f.Width("-  00.00.0000 00:00", f.SmallSize);
  const float shareStampWidth = f.Width("-  100,0%  -  00.00.0000 00:00", f.SmallSize);

  f.ReportHead("Extrato dos relatórios");
  f.PeriodBlock(Counts);

  // The step is taken before the text is drawn. The unit is placed from the text plus one blank,
  // so the same text must be passed to both calls.
  const auto heading = [&](const std::string& text, const char* unit, double step) {
    f.Down(step);
    f.Text(text, 0, f.Y, f.BodySize, kBlack, false);
    if (unit != nullptr) f.UnitLabel(text + " ", unit, f.Y, false);
  };
  const auto row = [&](const std::string& label, const std::string& figure) {
    f.Down(1.1);
    f.Text(label, 0, f.Y, f.BodySize, kBlack, false);
    f.Right(figure, 7000, f.Y, f.BodySize, kNavy, false, false);
  };
  const auto separator = [&] {
    f.Down(1.7);
    f.Line(f.Width("   ", f.BodySize), f.Y, 7000, f.Y, kGrey);
  };

  heading("   Intervalos de demanda", nullptr, 1.7);
  f.Down(0.2);
  row("     Ponta", FormatNumberPattern(fat.Intervals[kPostPeak], "#,###,##0"));
  row("     Fora de ponta", FormatNumberPattern(fat.Intervals[kPostOffPeak], "#,###,##0"));
  row("     Total", FormatNumberPattern(fat.Intervals[kPostAll], "#,###,##0"));
  separator();

  // Bit t + 1 shows the invoice of tariff t, so 0x7E covers bits 1 to 6 and bit 0 plays no part. A
  // value of 0x06 prints Azul and Verde; with none of the six bits set the whole group, load
  // factor included, is left out.
  if ((fat.InvoiceDisplay & 0x7E) != 0) {
    // Keeps the index into kTariffOrder in range: a tariff of 7 is treated as 5, and -1 as 0.
    const std::int32_t current = std::clamp(fat.Tariff, 0, 5);
    // Each row starts with its own index, so the current tariff comes first: 4 gives 4, 5, 0, 1,
    // 2, 3.
    const auto& order = kTariffOrder[static_cast<std::size_t>(current)];
    const auto invoiceRows = [&](auto&& figure) {
      for (std::size_t i = 0; i < 6; ++i) {
        const std::int32_t t = order[i];
        if ((fat.InvoiceDisplay & (1 << (t + 1))) == 0) continue;
        const std::string label = kTariffLabels[t];
        row(label, figure(t));
        // Position 0 is the current tariff. When its display bit is off the loop has already
        // skipped it, and no other row gets the mark.
        if (i == 0)
          f.Text("(atual)", f.Width(label + " ", f.BodySize), f.Y + f.BaselineShift, f.SmallSize, kBlack, false);
      }
    };
    heading("   Valor total da fatura", "R$]", 0.5);
    f.Down(0.2);
    invoiceRows([&](std::int32_t t) { return FormatNumberPattern(InvoiceTotal(fat, t), "#,###,##0.00"); });
    heading("   Custo médio da fatura", "R$/MWh]", 1.7);
    f.Down(0.2);
    invoiceRows([&](std::int32_t t) {
      // Without active energy there is nothing to divide the cost over, so a dash is shown instead
      // of a figure.
      return fat.ActiveEnergy[kPostAll] > 0 ? FormatNumberPattern(AverageCost(fat, t), "#,###,##0.00")
                                            : std::string("-");
    });
    heading("   Fator de carga", "%]", 1.7);
    f.Down(0.2);
    // The factor is stored as a fraction: 0.654 prints as 65.4, and 0 prints as a dash.
    const auto load = [](double v) { return v != 0 ? FormatNumberPattern(100 * v, "0.0") : std::string("-"); };
    row("     Ponta", load(fat.LoadFactor[kPostPeak]));
    row("     Fora de ponta", load(fat.LoadFactor[kPostOffPeak]));
    row("     Global", load(fat.LoadFactor[kPostAll]));
    separator();
  }

  GoalSummary(f, GoalOrEmpty(Goals), 0.5);
  separator();

  for (const WeekBlock& b : kWeekBlocks) {
    const WeekGroups& q = all.*b.Q;
    const std::string unit = b.Unit != nullptr ? f.Var(b.Var).Prefix + b.Unit : std::string();
    heading(b.Heading, b.Unit != nullptr ? unit.c_str() : nullptr, 0.5);
    f.Down(0.2);
    // Energy blocks keep this value, but it has no effect on their first figure, which is computed
    // from the totals below.
    std::size_t working = 2;
    if (b.Kind == Cell::PowerFactor)
      working = WorkingDayMin(q, all.Intervals);
    else if (b.Kind != Cell::Energy)
      working = WorkingDayMax(q, all.Intervals);
    const SummaryRows rows = SummaryRowsFor(working);
    const auto dash = [&] { f.Right("-", 7000, f.Y + f.BaselineShift, f.SmallSize, kNavy, false, false); };
    // Draws the moment from a fixed left edge and the value so that it ends two blanks before it,
    // which keeps both columns aligned over all rows.
    const auto stamped = [&](std::size_t p, std::size_t e, const std::string& value, std::int32_t colour) {
      const float x = 7000 - stampWidth;
      f.Text(f.Stamp((all.*b.Time)[p][e], "-  ", " hh:mm"), x, f.Y + f.BaselineShift, f.SmallSize, kNavy, false);
      f.Text(value, x - f.Width(value + "  ", f.BodySize), f.Y, f.BodySize, colour, false);
    };
    // The flag is true for the energy blocks alone. The callback receives the row number and finds
    // its cell through rows, day first and post second.
    f.SummaryRows(b.Kind == Cell::Energy, [&](std::size_t r) {
      const auto [e, p] = rows[r];
      const double v = q[p][e];
      switch (b.Kind) {
        case Cell::Demand:
          if (v == 0) return dash();
          DemandSummaryCell(f, all, p, e, DemandShareOf(v, all.DemandMaxContracted[p][e], all.DemandMaxTolerance[p][e]),
                            stampWidth, shareStampWidth);
          return;
        case Cell::Energy: {
          const double whole = q[kPostAll][0];
          // The first row is the sum over days 2 to 6, found by taking days 1 and 7 off the total:
          // 1000 less 100 and 150 gives 750, a share of 75%. The other rows use their own cell.
          const double value = r == 0 ? whole - q[kPostAll][1] - q[kPostAll][7] : v;
          // A period without energy shows a share of 0 rather than dividing by zero.
          f.Right(FormatNumberPattern(whole != 0 ? value / whole : 0, "0.0%"), 7000, f.Y + f.BaselineShift, f.SmallSize,
                  kNavy, false, false);
          const float x = 7000 - shareWidth;
          f.Text("-", x, f.Y + f.BaselineShift, f.SmallSize, kNavy, false);
          // The index is written out here and must agree with the Var of the energy blocks; the
          // literals in the cases below depend on their blocks in the same way.
          const std::string text = f.Figure(value, 2);
          f.Text(text, x - f.Width(text + "  ", f.BodySize), f.Y, f.BodySize, kNavy, false);
          return;
        }
        case Cell::PowerFactor:
          // Tests the intervals, not the value, because a power factor of 0 can be a real reading
          // while the other kinds treat 0 as empty.
          if (all.Intervals[p][e] == 0) return dash();
          stamped(p, e, FormatNumberPattern(v, f.Var(1).Format), v < kReferencePowerFactor ? kRed : kNavy);
          return;
        case Cell::Correction:
          if (v == 0) return dash();
          stamped(p, e, f.Figure(v, 0), kRed);
          return;
        case Cell::Apparent:
          if (v == 0) return dash();
          stamped(p, e, f.Figure(v, 0), kNavy);
          return;
      }
    });
    separator();
    // Compares the member pointer to recognise the consumption block, so the break on paper
    // follows that block wherever it stands in the table.
    if (b.Q == &SimulationVars3::ActiveEnergy && f.Printer()) f.PageBreak();
  }

  heading("   Interrupções no fornecimento", nullptr, 0.5);
  InterruptionRows(f, FaultsOrEmpty(Faults), 1.3);
  f.SummaryClose();
  f.ReportEnd();
}

}  // namespace vexor::analysis
