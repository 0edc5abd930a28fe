// The supply blocks: blue, green, conventional and special on one supply
// row and the consumption layouts, and the two free-market ones.
#include <vector>

#include "common/LocaleFormat.h"
#include "common/NumberText.h"
#include "units/vexor/invoices/InvoiceBuilder.h"

namespace vexor::invoices {
namespace {

// These indexes address kPeriod and the per-period arrays such as Energy and ExcessReactiveEnergy,
// so both must keep the order P, FPI, FPC, FP. SupplySpecial also relies on P being 0, since it
// subtracts 1 to reach arrays that start at FPI.
constexpr std::size_t P = 0, FPI = 1, FPC = 2, FP = 3;
const char* const kPeriod[] = {"P", "FPI", "FPC", "FP"};

// The consumption rows of the four layouts: the whole tariff, its TUSD part
// or its TE part, of one period.
enum class Component { Whole, Tusd, Te };
// One consumption row to draw. The order of the entries in a Layout is the order of the rows on
// the invoice.
struct LayoutRow {
  Component part;
  std::size_t period;
};
using Layout = std::vector<LayoutRow>;

// TUSD and TE apart unless merged (or under the first resolution), each with
// the off-peak posts merged or apart.
const Layout& ConsumptionLayout(const SimulationFat& fat) {
  // The tables are static because the function returns references to them. The longest has six
  // rows, which is exactly what the arrays of PeriodRows hold, so a longer layout needs larger
  // arrays there.
  static const Layout kWhole = {{Component::Whole, P}, {Component::Whole, FP}};
  static const Layout kWholePostsApart = {{Component::Whole, P}, {Component::Whole, FPI}, {Component::Whole, FPC}};
  static const Layout kTusdTe = {{Component::Tusd, P}, {Component::Tusd, FP}, {Component::Te, P}, {Component::Te, FP}};
  static const Layout kTusdTePostsApart = {{Component::Tusd, P}, {Component::Tusd, FPI}, {Component::Tusd, FPC},
                                           {Component::Te, P},   {Component::Te, FPI},   {Component::Te, FPC}};
  // Resolution 1 takes the whole tariff even when MergeTusdTe is false. Under resolution 3 with
  // MergeTusdTe false and MergeOffPeakPosts true, the result is kTusdTe: TUSD P, TUSD FP, TE P, TE
  // FP.
  if (fat.NormativeResolution == 1 || fat.MergeTusdTe) return fat.MergeOffPeakPosts ? kWhole : kWholePostsApart;
  return fat.MergeOffPeakPosts ? kTusdTe : kTusdTePostsApart;
}

// The suffix goes on the whole-tariff and TE labels but not on the TUSD ones, where it is ignored.
// With an empty suffix, Te and FPI give "Consumo ativo - TE - FPI".
std::string ConsumptionLabel(Component part, const std::string& suffix, std::size_t period) {
  switch (part) {
    case Component::Whole: return "Consumo ativo" + suffix + " - " + kPeriod[period];
    case Component::Tusd: return std::string("Consumo ativo - TUSD - ") + kPeriod[period];
    default: return "Consumo ativo - TE" + suffix + " - " + kPeriod[period];
  }
}

// Quantity, tariff and value of each part and period of the blue and green invoices.
template <typename Lines>
PeriodRows PeakOffPeakConsumption(const Lines& v, const std::string& suffix, const Layout& layout) {
  // FPI, FPC and FP share the one off-peak price, while quantity and value are read per period.
  // The fourth value stays 0 because a Plain row prints only three.
  PeriodRows rows;
  bool marked = false;
  for (const LayoutRow& r : layout) {
    const bool peak = r.period == P;
    double tariff = 0, value = 0;
    switch (r.part) {
      case Component::Whole:
        tariff = peak ? v.EnergyPricePeak : v.EnergyPriceOffPeak;
        value = v.EnergyValue[r.period];
        break;
      case Component::Tusd:
        tariff = peak ? v.TusdPricePeak : v.TusdPriceOffPeak;
        value = v.TusdValue[r.period];
        break;
      case Component::Te:
        tariff = peak ? v.TePricePeak : v.TePriceOffPeak;
        value = v.TeValue[r.period];
        break;
    }
    // Only the first TE row asks for the 1 mm gap, which sets the TE part apart from the TUSD part
    // above it. In kTusdTe that is the third row; the whole-tariff layouts have no such row and
    // get no gap.
    const bool mark = r.part == Component::Te && !marked;
    marked = marked || mark;
    rows.Add(ConsumptionLabel(r.part, suffix, r.period), {v.Energy[r.period], tariff, value, 0}, mark);
  }
  return rows;
}

// Rows P, then FP or FPI and FPC.
std::vector<std::size_t> ReactivePeriods(bool merged) {
  if (merged) return {P, FP};
  return {P, FPI, FPC};
}

// Rows with a zero quantity are included here; ExcessGroup leaves them out when it draws. P takes
// the peak price and the other periods the off-peak one.
template <typename Lines>
PeriodRows ReactiveEnergyRows(const Lines& v, bool merged) {
  PeriodRows rows;
  for (std::size_t x : ReactivePeriods(merged))
    rows.Add(std::string("Energia reativa excedente - ") + kPeriod[x],
             {v.ExcessReactiveEnergy[x], x == P ? v.ExcessReactiveEnergyPricePeak : v.ExcessReactiveEnergyPriceOffPeak,
              v.ExcessReactiveEnergyValue[x], 0});
  return rows;
}

// The group is entered when P, FPI or FPC has an excess (FP is their sum).
template <typename Lines>
bool AnyReactiveEnergy(const Lines& v) {
  return v.ExcessReactiveEnergy[P] != 0 || v.ExcessReactiveEnergy[FPI] != 0 || v.ExcessReactiveEnergy[FPC] != 0;
}

}  // namespace

// Row calls this for Demand rows only, so the note stands beside each contracted demand. The test
// period wins over the discount, and the discount is shown only on free-market invoices. A
// discount of 0.5 is printed from the value 50; if the conversion to Currency yields nothing, a
// dash takes its place.
void InvoiceBuilder::DemandNote() {
  const std::int32_t S = Fonts.SmallFontSize;
  std::string note;
  std::int32_t color = kWarningColor;
  if (Fat.TestPeriod) {
    note = "período de teste";
  } else if (freeMarket_ && Fat.FreeMarketTusdDiscount > 0) {
    const OptionalCurrency percent = Currency::FromDouble(Fat.FreeMarketTusdDiscount * 100);
    note = "desc. " + (percent ? FormatGeneralNumber(percent->ToDouble()) : std::string("-")) + "%";
    color = kValueColor;
  }
  if (note.empty()) return;
  // The note ends 1.5 mm left of column 4, so its start is found by subtracting its measured
  // width. Width must use the same size and weight as the drawn text, here small and not bold.
  Text(note, Col(4) - (1.5 * MmX + Width(note, S)), Y_ + UnitTextDrop, S, color, false, false);
}

// Draws at the current Y and does not move it, so the caller steps down first. The kind decides
// how v is read: Demand is contracted, billed, price, value in columns 5 to 8; Plain and Excess
// are quantity, price, value in columns 6 to 8, with v[3] unused; Loss is factor, energy, price,
// value in columns 5 to 8.
void InvoiceBuilder::Row(const std::string& label, const char* unit, RowKind kind, const std::array<double, 4>& v) {
  Label(label);
  Unit(unit);
  switch (kind) {
    case RowKind::Demand:
      DemandNote();
      RightAligned(FormatNumberPattern(v[0], "#,##0.0"), 5, kValueColor);
      RightAligned(FormatNumberPattern(v[1], "#,##0.0"), 6, kValueColor);
      RightAligned(FormatNumberPattern(v[2], "0.000000"), 7, kValueColor);
      RightAligned(FormatNumberPattern(v[3], "#,##0.00"), 8, kValueColor);
      break;
    case RowKind::Plain:
    case RowKind::Excess:
      RightAligned(FormatNumberPattern(v[0], "#,##0.0"), 6, kValueColor);
      RightAligned(FormatNumberPattern(v[1], "0.000000"), 7, kValueColor);
      // An excess amount carries a plus sign and the warning colour, which tells it apart from a
      // Plain row with the same columns.
      if (kind == RowKind::Excess)
        RightAligned("+" + FormatNumberPattern(v[2], "#,##0.00"), 8, kWarningColor);
      else
        RightAligned(FormatNumberPattern(v[2], "#,##0.00"), 8, kValueColor);
      break;
    case RowKind::Loss:
      RightAligned(FormatNumberPattern(v[0], "0.0%"), 5, kValueColor);
      RightAligned(FormatNumberPattern(v[1], "#,##0.0"), 6, kValueColor);
      RightAligned(FormatNumberPattern(v[2], "0.000000"), 7, kValueColor);
      RightAligned(FormatNumberPattern(v[3], "#,##0.00"), 8, kValueColor);
      break;
  }
}

void InvoiceBuilder::DrawRows(const PeriodRows& rows, RowKind kind, const char* unit) {
  for (std::size_t i = 0; i < rows.Count; ++i) {
    // The test comes before RowStep, so a row that is not drawn takes no height, and a gap it
    // asked for is dropped with it.
    if (!rows.PeriodFlag[i][1]) continue;
    RowStep(rows.PeriodFlag[i][0] ? LargeLineHeight + MmY : LargeLineHeight);
    Row(rows.PeriodLabel[i], unit, kind, rows.PeriodValue[i]);
  }
}

// Only rows whose quantity is not zero; the group's gap when it is entered
// (by default when one of its rows is drawn).
void InvoiceBuilder::ExcessGroup(const PeriodRows& rows, const char* unit, std::optional<bool> entered) {
  // Works on a copy because the flags are rewritten: row gaps are cleared and a row is drawn only
  // if its quantity is not zero. With overruns of 0 at P and 12 at FP, one gap and the FP row come
  // out.
  PeriodRows drawn = rows;
  bool any = false;
  for (std::size_t i = 0; i < drawn.Count; ++i) {
    drawn.PeriodFlag[i] = {false, drawn.PeriodValue[i][0] != 0};
    any = any || drawn.PeriodFlag[i][1];
  }
  // A given `entered` overrides the scan of the rows: false draws nothing even if a quantity is
  // not zero, and true takes the gap even if no row follows.
  if (!entered.value_or(any)) return;
  Down(MmY);
  DrawRows(drawn, RowKind::Excess, unit);
}

void InvoiceBuilder::ConsumptionRows(const PeriodRows& rows) { DrawRows(rows, RowKind::Plain, "[kWh]"); }

// The surcharge gets rows of its own only under resolution 3, with flag 1 (yellow) or 2 (red), and
// when it is not already in the energy price. Otherwise it returns before the gap, so Y stays put.
// SupplyConventional repeats this condition for its single row; change both together.
void InvoiceBuilder::FlagGroup() {
  if (Fat.NormativeResolution != 3 || Fat.FlagInEnergyPrice || (Fat.TariffFlag != 1 && Fat.TariffFlag != 2)) return;
  const bool yellow = Fat.TariffFlag == 1;
  const double price = yellow ? Fat.FlagPriceYellow : Fat.FlagPriceRed;
  const std::string label = std::string("Adic. Bandeira ") + (yellow ? "Amarela" : "Vermelha") + " - ";
  PeriodRows rows;
  rows.Add(label + "P", {Fat.FlagEnergyPeak, price, Fat.FlagValuePeak, 0});
  if (Fat.MergeOffPeakPosts) {
    rows.Add(label + "FP", {Fat.FlagEnergyOffPeak, price, Fat.FlagValueOffPeak, 0});
  } else {
    rows.Add(label + "FPI", {Fat.FlagEnergyFpi, price, Fat.FlagValueFpi, 0});
    rows.Add(label + "FPC", {Fat.FlagEnergyFpc, price, Fat.FlagValueFpc, 0});
  }
  Down(MmY);
  DrawRows(rows, RowKind::Plain, "[kWh]");
}

// The groups are drawn from top to bottom, each starting where the previous one left Y, so the
// order of the calls is the order on the invoice. Both demand rows appear even at zero, whereas
// overrun and reactive rows appear only with a quantity. HandOver comes last and passes on the
// totals of this invoice.
void InvoiceBuilder::SupplyBlue() {
  const BlueInvoice& b = Fat.Blue;
  PeriodRows demand;
  demand.Add("Demanda - P", {b.ContractedDemandPeak, b.BilledDemandPeak, b.DemandPricePeak, b.DemandValuePeak});
  demand.Add("Demanda - FP",
             {b.ContractedDemandOffPeak, b.BilledDemandOffPeak, b.DemandPriceOffPeak, b.DemandValueOffPeak});
  Down(MmY);
  DrawRows(demand, RowKind::Demand, "[kW]");

  PeriodRows overrun;
  overrun.Add("Ultrapassagem de demanda - P", {b.ExceededDemandPeak, b.ExceededDemandPricePeak, b.ExceededDemandValuePeak, 0});
  overrun.Add("Ultrapassagem de demanda - FP",
              {b.ExceededDemandOffPeak, b.ExceededDemandPriceOffPeak, b.ExceededDemandValueOffPeak, 0});
  ExcessGroup(overrun, "[kW]");

  Down(MmY);
  ConsumptionRows(PeakOffPeakConsumption(b, FlagSuffix, ConsumptionLayout(Fat)));
  FlagGroup();

  PeriodRows reactive;
  reactive.Add("Demanda reativa excedente - P",
               {b.ExcessReactiveDemandPeak, b.ExcessReactiveDemandPricePeak, b.ExcessReactiveDemandValuePeak, 0});
  reactive.Add("Demanda reativa excedente - FP", {b.ExcessReactiveDemandOffPeak, b.ExcessReactiveDemandPriceOffPeak,
                                                  b.ExcessReactiveDemandValueOffPeak, 0});
  ExcessGroup(reactive, "[kW]");
  ExcessGroup(ReactiveEnergyRows(b, Fat.MergeOffPeakPosts), "[kWh]", AnyReactiveEnergy(b));
  HandOver(b);
}

// Follows the blue layout, but with one demand for all periods. The single reactive demand row is
// therefore tested directly, with the gap built into its step instead of coming from ExcessGroup.
void InvoiceBuilder::SupplyGreen() {
  const GreenInvoice& g = Fat.Green;
  DemandRows(g);
  Down(MmY);
  ConsumptionRows(PeakOffPeakConsumption(g, FlagSuffix, ConsumptionLayout(Fat)));
  FlagGroup();
  if (g.ExcessReactiveDemand != 0) {
    RowStep(LargeLineHeight + MmY);
    Row("Demanda reativa excedente", "[kW]", RowKind::Excess,
        {g.ExcessReactiveDemand, g.ExcessReactiveDemandPrice, g.ExcessReactiveDemandValue, 0});
  }
  ExcessGroup(ReactiveEnergyRows(g, Fat.MergeOffPeakPosts), "[kWh]", AnyReactiveEnergy(g));
  HandOver(g);
}

// This invoice has one energy quantity and no periods, so it builds its own rows instead of using
// ConsumptionLayout. TUSD and TE rows both show that same quantity, each with its own price and
// value.
void InvoiceBuilder::SupplyConventional() {
  const ConventionalInvoice& c = Fat.Conventional;
  DemandRows(c);
  Down(MmY);
  PeriodRows rows;
  // Resolution 1 is tested first, as in ConsumptionLayout, and its label carries no flag suffix.
  if (Fat.NormativeResolution == 1) {
    rows.Add("Consumo ativo", {c.Energy, c.EnergyPrice, c.EnergyValue, 0});
  } else if (Fat.MergeTusdTe) {
    rows.Add("Consumo ativo" + FlagSuffix, {c.Energy, c.EnergyPrice, c.EnergyValue, 0});
  } else {
    rows.Add("Consumo ativo - TUSD", {c.Energy, c.TusdPrice, c.TusdValue, 0});
    rows.Add("Consumo ativo - TE" + FlagSuffix, {c.Energy, c.TePrice, c.TeValue, 0}, true);
  }
  ConsumptionRows(rows);
  if (Fat.NormativeResolution == 3 && !Fat.FlagInEnergyPrice && (Fat.TariffFlag == 1 || Fat.TariffFlag == 2)) {
    const bool yellow = Fat.TariffFlag == 1;
    Down(MmY);
    RowStep(LargeLineHeight);
    Row(std::string("Adic. Bandeira ") + (yellow ? "Amarela" : "Vermelha"), "[kWh]", RowKind::Plain,
        {Fat.FlagEnergyTotal, yellow ? Fat.FlagPriceYellow : Fat.FlagPriceRed, Fat.FlagValueTotal, 0});
  }
  if (c.ExcessReactiveDemand != 0) {
    RowStep(LargeLineHeight + MmY);
    Row("Demanda reativa excedente", "[kW]", RowKind::Excess,
        {c.ExcessReactiveDemand, c.ExcessReactiveDemandPrice, c.ExcessReactiveDemandValue, 0});
  }
  if (c.ExcessReactiveEnergy != 0) {
    RowStep(LargeLineHeight + MmY);
    Row("Energia reativa excedente", "[kWh]", RowKind::Excess,
        {c.ExcessReactiveEnergy, c.ExcessReactiveEnergyPrice, c.ExcessReactiveEnergyValue, 0});
  }
  HandOver(c);
}

// Peak consumption is split into up to three price tiers drawn by hand, because their rows need a
// tag and a limit that Row cannot draw. The off-peak rows then use the shared layout.
void InvoiceBuilder::SupplySpecial() {
  const SpecialInvoice& s = Fat.Special;
  const std::int32_t S = Fonts.SmallFontSize, M = Fonts.MediumFontSize;
  DemandRows(s);

  // Peak tiers: the tag after the label, the limit in the contracted cell.
  const std::string peak = "Consumo ativo - P";
  // The normal tier is always drawn and opens the group with a 1 mm gap. A special tier is drawn
  // when its price or its limit is positive, so one with a price and a limit of 0 still appears
  // and shows that zero limit.
  const struct {
    bool drawn;
    double step;
    const char* tag;
    std::optional<double> limit;
    double energy, price, value;
  } tiers[] = {
      {true, LargeLineHeight + MmY, "(tarifa normal)", std::nullopt, s.EnergyNormal, s.EnergyPricePeak,
       s.EnergyValueNormal},
      {s.SpecialPrice1 > 0 || s.Limit1 > 0, LargeLineHeight, "(tarifa especial 1)", s.Limit1, s.EnergySpecial1,
       s.SpecialPrice1, s.EnergyValueSpecial1},
      {s.SpecialPrice2 > 0 || s.Limit2 > 0, LargeLineHeight, "(tarifa especial 2)", s.Limit2, s.EnergySpecial2,
       s.SpecialPrice2, s.EnergyValueSpecial2},
  };
  for (const auto& t : tiers) {
    if (!t.drawn) continue;
    RowStep(t.step);
    Label(peak);
    // The tag starts 2 mm after the end of the label, which is measured at the medium size from 2
    // mm inside column 1.
    Text(t.tag, Col(1) + 2.0 * MmX + Width(peak, M) + 2.0 * MmX, Y_ + UnitTextDrop, S, kBlack, false, false);
    Unit("[kWh]");
    if (t.limit) {
      // The leading blanks leave room for the ">" drawn at the same x. They count in the measured
      // width, so the number still ends 1.5 mm left of column 5.
      const std::string cell = "    " + FormatNumberPattern(*t.limit, "#,##0.0");
      const double x = Col(5) - (1.5 * MmX + Width(cell, M));
      // 10 points on both devices: on paper it stands taller than the number.
      Text(">", x, Y_ - (LargeLineHeight - MediumLineHeight), 10, kValueColor, false, false);
      Text(cell, x, Y_, M, kValueColor, false, false);
    }
    RightAligned(FormatNumberPattern(t.energy, "#,##0.0"), 6, kValueColor);
    RightAligned(FormatNumberPattern(t.price, "0.000000"), 7, kValueColor);
    RightAligned(FormatNumberPattern(t.value, "#,##0.00"), 8, kValueColor);
  }

  // Off-peak rows of the layout; EnergyValue, TusdValue and TeValue hold FPI, FPC, FP.
  Down(MmY);
  PeriodRows rows;
  bool marked = false;
  for (const LayoutRow& r : Layout(ConsumptionLayout(Fat))) {
    // The tiers above have already covered the peak. The skip must also come before the
    // subtraction below, because P is 0 and an unsigned 0 - 1 would wrap to a huge index.
    if (r.period == P) continue;
    // FPI, FPC and FP (1, 2, 3) become slots 0, 1, 2. Energy still holds P first and is read with
    // the full period, not the slot.
    const std::size_t slot = r.period - 1;
    double tariff = s.EnergyPriceOffPeak, value = s.EnergyValue[slot];
    if (r.part == Component::Tusd) {
      tariff = s.TusdPriceOffPeak;
      value = s.TusdValue[slot];
    } else if (r.part == Component::Te) {
      tariff = s.TePriceOffPeak;
      value = s.TeValue[slot];
    }
    const bool mark = r.part == Component::Te && !marked;
    marked = marked || mark;
    rows.Add(ConsumptionLabel(r.part, FlagSuffix, r.period), {s.Energy[r.period], tariff, value, 0}, mark);
  }
  ConsumptionRows(rows);
  FlagGroup();
  if (s.ExcessReactiveDemand != 0) {
    RowStep(LargeLineHeight + MmY);
    Row("Demanda reativa excedente", "[kW]", RowKind::Excess,
        {s.ExcessReactiveDemand, s.ExcessReactiveDemandPrice, s.ExcessReactiveDemandValue, 0});
  }
  ExcessGroup(ReactiveEnergyRows(s, Fat.MergeOffPeakPosts), "[kWh]", AnyReactiveEnergy(s));
  HandOver(s);
}

void InvoiceBuilder::SupplyFreeMarket() {
  // For another tariff this returns before anything is drawn or handed over.
  if (Tariff != 4 && Tariff != 5) return;
  if (Tariff == 4) {
    const FreeBlueInvoice& v = Fat.FreeBlue;
    PeriodRows demand;
    demand.Add("Uso do sistema - demanda - P",
               {v.ContractedDemandPeak, v.BilledDemandPeak, v.DemandPricePeak, v.DemandValuePeak});
    demand.Add("Uso do sistema - demanda - FP",
               {v.ContractedDemandOffPeak, v.BilledDemandOffPeak, v.DemandPriceOffPeak, v.DemandValueOffPeak});
    Down(MmY);
    DrawRows(demand, RowKind::Demand, "[kW]");
  } else {
    const FreeGreenInvoice& v = Fat.FreeGreen;
    Down(MmY);
    RowStep(LargeLineHeight);
    Row("Uso do sistema - demanda", "[kW]", RowKind::Demand,
        {v.ContractedDemand, v.BilledDemand, v.DemandPrice, v.DemandValue});
  }
  // Draws what follows the demand rows for both free-market invoices. Their types differ, so the
  // lambda is generic, and the caller supplies the peak TUSD price and value and the overrun and
  // reactive rows.
  const auto rest = [&](const auto& v, double tusdPeakPrice, double tusdPeakValue, const PeriodRows& overrun,
                        const PeriodRows& reactive) {
    PeriodRows tusd;
    tusd.Add("Uso do sistema - encargos - P", {v.Energy[P], tusdPeakPrice, tusdPeakValue, 0});
    // The system charges are always split into P and FP, whatever MergeOffPeakPosts says; only the
    // active and reactive energy rows below follow that setting.
    tusd.Add("Uso do sistema - encargos - FP", {v.Energy[FP], v.TusdPriceOffPeak, v.TusdValueOffPeak, 0});
    Down(MmY);
    DrawRows(tusd, RowKind::Plain, "[kWh]");
    ExcessGroup(overrun, "[kW]");
    PeriodRows energy;
    for (std::size_t x : ReactivePeriods(Fat.MergeOffPeakPosts))
      energy.Add(std::string("Consumo ativo - ") + kPeriod[x], {v.Energy[x], v.EnergyPrice, v.EnergyValue[x], 0});
    Down(MmY);
    DrawRows(energy, RowKind::Plain, "[kWh]");
    // Losses are charged at the same energy price as the consumption above, and the row is left
    // out when the factor is zero.
    if (v.LossFactor != 0) {
      RowStep(LargeLineHeight + MmY);
      Row("Perdas de transmissão", "[kWh]", RowKind::Loss, {v.LossFactor, v.LossEnergy, v.EnergyPrice, v.LossValue});
    }
    ExcessGroup(reactive, "[kW]");
    ExcessGroup(ReactiveEnergyRows(v, Fat.MergeOffPeakPosts), "[kWh]", AnyReactiveEnergy(v));
    HandOver(v);
  };
  if (Tariff == 4) {
    const FreeBlueInvoice& v = Fat.FreeBlue;
    // Tariff 4 has separate P and FP rows for overrun and reactive demand, tariff 5 one of each.
    // Zero quantities may be added freely, as ExcessGroup drops them.
    PeriodRows overrun, reactive;
    overrun.Add("Ultrapassagem de demanda - P",
                {v.ExceededDemandPeak, v.ExceededDemandPricePeak, v.ExceededDemandValuePeak, 0});
    overrun.Add("Ultrapassagem de demanda - FP",
                {v.ExceededDemandOffPeak, v.ExceededDemandPriceOffPeak, v.ExceededDemandValueOffPeak, 0});
    reactive.Add("Demanda reativa excedente - P",
                 {v.ExcessReactiveDemandPeak, v.ExcessReactiveDemandPricePeak, v.ExcessReactiveDemandValuePeak, 0});
    reactive.Add("Demanda reativa excedente - FP", {v.ExcessReactiveDemandOffPeak, v.ExcessReactiveDemandPriceOffPeak,
                                                    v.ExcessReactiveDemandValueOffPeak, 0});
    rest(v, v.TusdPricePeak, v.TusdValuePeak, overrun, reactive);
  } else {
    const FreeGreenInvoice& v = Fat.FreeGreen;
    PeriodRows overrun, reactive;
    overrun.Add("Ultrapassagem de demanda", {v.ExceededDemand, v.ExceededDemandPrice, v.ExceededDemandValue, 0});
    reactive.Add("Demanda reativa excedente",
                 {v.ExcessReactiveDemand, v.ExcessReactiveDemandPrice, v.ExcessReactiveDemandValue, 0});
    rest(v, v.TusdPricePeak, v.TusdValuePeak, overrun, reactive);
  }
  // These two amounts come from the record itself, not from the invoice passed to HandOver. Either
  // may end up missing if the conversion fails, so whoever reads them must allow for an empty
  // value.
  Handed.ConnectionChargeCy = Currency::FromDouble(Fat.FreeMarketConnectionCharge);
  Handed.CceeContributionCy = Currency::FromDouble(Fat.FreeMarketCceeContribution);
}

}  // namespace vexor::invoices
