/*
 * Turns a graph code into a finished drawing on an xGraph control. ShowGraphCatalogue picks the
 * family by code range: day graphs 1 to 24, period and monthly graphs 25 to 74 and 125 to 174,
 * free-market graphs 75 and 76, and the flow and temperature channels through ShowGraph_ex. Tables
 * or arithmetic on the code give titles, variables and colours. Each drawing function then sets
 * the axes, fetches the records, computes the axis width, plots bars before lines and ends with
 * the frame, passing scale and prefix through the control's shared GraphState.
 */
#include "views/graph/GraphCatalogue.h"

#include <array>
#include <cmath>

#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"
#include "views/graph/GraphMath.h"
#include "views/graph/xGraph.h"

namespace vexor::graph {
namespace {

// --- day graphs of the energy registrar ----------------------------------

enum class LineColour : std::uint8_t { Pf1, Pf2, BillingDemand, Red };
// Which graph variables fill the axes: the demands on axis 0, the demands
// and the power factors on axes 0 and 1, or the power factors on axis 0.
enum class DayAxes : std::uint8_t { Demand, DemandAndPf, PfOnly };
enum class CaptionKind : std::uint8_t { P, Q, S, None, Corr };

// Holds a colour role, not a colour, so LineColourOf reads the control's current properties at
// each drawing.
struct DayLine {
  std::int32_t VarId;
  LineColour Colour;
};

struct DayCase {
  const char* Title;
  DayAxes Axes;
  std::int32_t BarVarId;  // 0: no bars
  std::array<DayLine, 2> Lines;
  // How many entries of Lines are plotted; the rest are kNoLine fillers.
  std::int32_t LineCount;
  // Goes with Axes in each row: 0 for demand alone, 1 for demand with power factor, 2 for power
  // factor alone.
  std::int32_t FrameKind;
  CaptionKind Caption;
};

constexpr DayLine kNoLine{0, LineColour::Pf1};
constexpr DayLine kPf{200, LineColour::Pf1};
constexpr DayLine kHourlyPf{204, LineColour::Pf1};
constexpr DayLine kHourlyPf2{204, LineColour::Pf2};

// Rows for codes 1 to 24. A single power-factor line is always LinePf1Color;
// where both are drawn the hourly one comes first in LinePf2Color.
constexpr std::array<DayCase, 24> kDayCases{{
    {"Demanda Ativa", DayAxes::Demand, 184, {kNoLine, kNoLine}, 0, 0, CaptionKind::P},
    {"Demanda Ativa e Fator de Potência", DayAxes::DemandAndPf, 184, {kPf, kNoLine}, 1, 1, CaptionKind::P},
    {"Demanda Ativa e Fator de Potência Horário",
     DayAxes::DemandAndPf,
     184,
     {kHourlyPf, kNoLine},
     1,
     1,
     CaptionKind::P},
    {"Demanda Ativa e Fatores de Potência", DayAxes::DemandAndPf, 184, {kHourlyPf2, kPf}, 2, 1, CaptionKind::P},
    {"Demanda Ativa e Demanda Contratada",
     DayAxes::Demand,
     184,
     {DayLine{11, LineColour::BillingDemand}, DayLine{12, LineColour::Red}},
     2,
     0,
     CaptionKind::P},
    {"Demanda Reativa", DayAxes::Demand, 188, {kNoLine, kNoLine}, 0, 0, CaptionKind::Q},
    {"Demanda Reativa e Fator de Potência", DayAxes::DemandAndPf, 188, {kPf, kNoLine}, 1, 1, CaptionKind::Q},
    {"Demanda Reativa e Fator de Potência Horário",
     DayAxes::DemandAndPf,
     188,
     {kHourlyPf, kNoLine},
     1,
     1,
     CaptionKind::Q},
    {"Demanda Reativa e Fatores de Potência", DayAxes::DemandAndPf, 188, {kHourlyPf2, kPf}, 2, 1, CaptionKind::Q},
    {"Demanda Aparente", DayAxes::Demand, 192, {kNoLine, kNoLine}, 0, 0, CaptionKind::S},
    {"Demanda Aparente e Fator de Potência", DayAxes::DemandAndPf, 192, {kPf, kNoLine}, 1, 1, CaptionKind::S},
    {"Demanda Aparente e Fator de Potência Horário",
     DayAxes::DemandAndPf,
     192,
     {kHourlyPf, kNoLine},
     1,
     1,
     CaptionKind::S},
    {"Demanda Aparente e Fatores de Potência", DayAxes::DemandAndPf, 192, {kHourlyPf2, kPf}, 2, 1, CaptionKind::S},
    {"Fator de Potência", DayAxes::PfOnly, 0, {kPf, kNoLine}, 1, 2, CaptionKind::None},
    {"Fator de Potência Horário", DayAxes::PfOnly, 0, {kHourlyPf, kNoLine}, 1, 2, CaptionKind::None},
    {"Fatores de Potência", DayAxes::PfOnly, 0, {kHourlyPf2, kPf}, 2, 2, CaptionKind::None},
    {"Correção Capacitiva", DayAxes::Demand, 208, {kNoLine, kNoLine}, 0, 0, CaptionKind::Corr},
    {"Correção Capacitiva e Fator de Potência", DayAxes::DemandAndPf, 208, {kPf, kNoLine}, 1, 1, CaptionKind::Corr},
    {"Correção Capacitiva e Fator de Potência Horário",
     DayAxes::DemandAndPf,
     208,
     {kHourlyPf, kNoLine},
     1,
     1,
     CaptionKind::Corr},
    {"Correção Capacitiva e Fatores de Potência",
     DayAxes::DemandAndPf,
     208,
     {kHourlyPf2, kPf},
     2,
     1,
     CaptionKind::Corr},
    {"Correção Capacitiva Horária", DayAxes::Demand, 212, {kNoLine, kNoLine}, 0, 0, CaptionKind::Corr},
    {"Correção Capacitiva Horária e Fator de Potência",
     DayAxes::DemandAndPf,
     212,
     {kPf, kNoLine},
     1,
     1,
     CaptionKind::Corr},
    {"Correção Capacitiva e Fator de Potência Horários",
     DayAxes::DemandAndPf,
     212,
     {kHourlyPf, kNoLine},
     1,
     1,
     CaptionKind::Corr},
    {"Correção Capacitiva Horária e Fatores de Potência",
     DayAxes::DemandAndPf,
     212,
     {kHourlyPf2, kPf},
     2,
     1,
     CaptionKind::Corr},
}};

// The prefix is the axis's own, so "M" with kind P gives "P [MW]". A graph without demand bars
// gets an empty caption.
std::string DayCaption(CaptionKind kind, const std::string& prefix) {
  switch (kind) {
    case CaptionKind::P: return "P [" + prefix + "W]";
    case CaptionKind::Q: return "Q [" + prefix + "var]";
    case CaptionKind::S: return "S [" + prefix + "VA]";
    case CaptionKind::Corr: return "Corr.[" + prefix + "var]";
    case CaptionKind::None: break;
  }
  return {};
}

Colour LineColourOf(const GraphProperties& p, LineColour c) {
  switch (c) {
    case LineColour::Pf1: return p.LinePf1Color;
    case LineColour::Pf2: return p.LinePf2Color;
    case LineColour::BillingDemand: return p.LineBillingDemandColor;
    case LineColour::Red: return 0xFF;
  }
  return p.LinePf1Color;
}

// The code indexes the table unchecked, so the caller must keep it within 1 to 24; code 1 is row
// 0.
void DrawDayGraph(xGraph& x, std::int32_t code) {
  const DayCase& c = kDayCases[static_cast<std::size_t>(code - 1)];
  GraphState& g = x.State();
  // Set back to 1 because period, free-market and channel graphs leave their own scale in the same
  // state.
  g.Y1MaxScale = 1;
  switch (c.Axes) {
    case DayAxes::Demand: x.SetAxisFromPars(0, 0); break;
    case DayAxes::DemandAndPf:
      x.SetAxisFromPars(0, 0);
      x.SetAxisFromPars(1, 1);
      break;
    // With no demand on show, graph variable 1, the power factor, moves to axis 0; beside demand
    // bars it takes axis 1.
    case DayAxes::PfOnly: x.SetAxisFromPars(0, 1); break;
  }
  // The power-factor lines of a graph with demand bars use the right axis.
  const std::int32_t lineAxis = c.Axes == DayAxes::DemandAndPf ? 1 : 0;
  x.FetchVars(0);
  x.CalcYAxisWidth();
  // Bars go first so that the lines plotted next lie over them.
  if (c.BarVarId != 0) x.PlotIntervalSeries(c.BarVarId);
  for (std::int32_t i = 0; i < c.LineCount; ++i) {
    const DayLine& l = c.Lines[static_cast<std::size_t>(i)];
    // The contracted demand and its tolerance share the demand axis.
    const std::int32_t axis = c.Axes == DayAxes::Demand ? 0 : lineAxis;
    x.PlotLineSeries(l.VarId, axis, LineColourOf(g.Props, l.Colour));
  }
  if (c.Axes != DayAxes::Demand) x.DrawPf092Line(lineAxis);
  x.DrawGraphFrame(c.FrameKind, c.Title, DayCaption(c.Caption, g.AxisPrefix[0]));
}

// --- period and monthly graphs --------------------------------------------

struct Quantity {
  const char* PeriodTitle;
  const char* MonthlyTitle;
  // Which of the unit's graph variables scales the axis: 0 for the demands and corrections, 1 for
  // the power factors, 2 for the energies.
  std::int32_t GraphVariable;
  // Variable of the whole day or month; those of the four posts follow it at +1 to +4.
  std::int32_t BaseVarId;
  bool PowerFactor;
  const char* CaptionOpen;
  const char* CaptionClose;
  // Title ending for the fifth code of a group, the one that covers all posts.
  const char* WholePost;
};

// Rows are in code order, five codes to a row: codes 25 to 29 use row 0 and 70 to 74 row 9. Moving
// a row changes what the existing codes draw.
constexpr std::array<Quantity, 10> kQuantities{{
    {"Demanda Ativa Máxima", "Demanda Ativa Máxima Mensal", 0, 640, false, "P [", "W]", "Geral"},
    {"Demanda Reativa Máxima", "Demanda Reativa Máxima Mensal", 0, 652, false, "Q [", "var]", "Geral"},
    {"Demanda Aparente Máxima", "Demanda Aparente Máxima Mensal", 0, 664, false, "S [", "VA]", "Geral"},
    {"Fator de Potência Mínimo", "Fator de Potência Mínimo Mensal", 1, 688, true, "", "", "Geral"},
    {"Fator de Potência Horário Mínimo", "Fator de Potência Horário Mínimo Mensal", 1, 700, true, "", "", "Geral"},
    {"Correção Capacitiva Máxima", "Correção Capacitiva Máxima Mensal", 0, 712, false, "Corr. [", "var]", "Geral"},
    {"Correção Capacitiva Horária Máxima", "Correção Capacitiva Horária Máxima Mensal", 0, 724, false, "Corr. [",
     "var]", "Geral"},
    {"Consumo", "Consumo Mensal", 2, 615, false, "Ep [", "Wh]", "Total"},
    {"Consumo Acumulado", "Consumo Mensal Acumulado", 2, 620, false, "Ep [", "Wh]", "Total"},
    {"Energia Reativa Excedente", "Energia Reativa Excedente Mensal", 2, 635, false, "Eqx [", "Wh]", "Total"},
}};

// Indexed by the code's place in its group of five, 0 to 3; place 4 takes the quantity's WholePost
// instead.
constexpr std::array<const char*, 4> kPostNames{"P", "FPI", "FPC", "FP"};

// Ten quantities of five codes make 50 period codes; the monthly ones repeat them 100 higher.
bool IsPeriodCode(std::int32_t code) { return (code >= 25 && code <= 74) || (code >= 125 && code <= 174); }

void DrawPeriodGraph(xGraph& x, std::int32_t code) {
  const bool monthly = code >= 125;
  // Both families fall on the same 0 to 49. Code 162 gives 162 - 100 - 25 = 37, so row 37 / 5 = 7,
  // consumption, and place 37 % 5 = 2, post FPC.
  const std::int32_t n = (monthly ? code - 100 : code) - 25;
  const Quantity& q = kQuantities[static_cast<std::size_t>(n / 5)];
  // Slot of the start and end dates in the state: 0 holds the period range, 1 the monthly one.
  const std::int32_t range = monthly ? 1 : 0;
  const std::size_t r = static_cast<std::size_t>(range);
  GraphState& g = x.State();
  double scale = 1;
  if (n / 5 == 7 && monthly) {
    // A month counts as 30 days, whatever its length.
    scale = 30;
  } else if (n / 5 == 8) {
    // A running total grows over the range, so the axis maximum for one day is multiplied by the
    // days between start and end: 30 from the 1st to the 31st.
    scale = WholeDay(g.GraphEndDate[r]) - WholeDay(g.GraphStartDate[r]);
  }
  g.Y1MaxScale = scale;
  x.SetAxisFromPars(0, q.GraphVariable);
  // The maximum is scaled in place, so SetAxisFromPars must set it afresh first, or repeated
  // drawings would multiply it again.
  g.AxisYmax[0] *= g.Y1MaxScale;
  x.FetchVars(monthly ? 6 : 1);
  x.CalcPeriodYAxisWidth(range);
  const std::int32_t varId = PeriodGraphVarId(code);
  if (q.PowerFactor) {
    x.PlotPeriodLine(range, varId, 0, g.Props.LinePf1Color);
    x.DrawPf092Line(0);
  } else {
    x.PlotPeriodBars(range, varId);
  }
  const GraphTexts t = EnergyGraphTexts(code, g.AxisPrefix[0]);
  // Frame kinds are 3 and 4 for a period, 6 and 7 for months, the higher of each pair for a power
  // factor.
  const std::int32_t frame = (monthly ? 6 : 3) + (q.PowerFactor ? 1 : 0);
  x.DrawGraphFrame(frame, t.Title, t.Caption);
}

// --- free-market graphs ----------------------------------------------------

void DrawFreeMarketGraph(xGraph& x, std::int32_t code) {
  GraphState& g = x.State();
  x.FetchVars(5);
  // The scale and drawing use whole days; the records were loaded over the
  // range as it is, and the range is put back afterwards.
  const double keptStart = g.GraphStartDate[0];
  const double keptEnd = g.GraphEndDate[0];
  // nearbyint goes to the nearest whole day rather than cutting the time off, so an end just
  // before midnight, such as 45029.99999, becomes 45030. With a start of 45000 the cumulative
  // scale is then 30.
  g.GraphStartDate[0] = std::nearbyint(keptStart);
  g.GraphEndDate[0] = std::nearbyint(keptEnd);
  const bool cumulative = code == 76;
  g.Y1MaxScale = cumulative ? g.GraphEndDate[0] - g.GraphStartDate[0] : 1;
  x.SetAxisFromPars(0, 2);
  g.AxisYmax[0] *= g.Y1MaxScale;
  // The energies of a supply contract are shown in MWh whatever the unit's prefix.
  g.AxisPrefixFactor[0] = 0.000001;
  // Factor and prefix change together, and after SetAxisFromPars, so that values and caption
  // agree: 2,500,000 Wh is drawn as 2.5 under "Energia [MWh]".
  g.AxisPrefix[0] = "M";
  x.CalcPeriodYAxisWidth(0);
  x.PlotPeriodBars(0, cumulative ? 923 : 913);
  x.PlotPeriodLine(0, cumulative ? 917 : 904, 0, g.Props.LineValMinColor);
  x.PlotPeriodLine(0, cumulative ? 918 : 905, 0, g.Props.LineValMaxColor);
  x.PlotPeriodLine(0, cumulative ? 916 : 903, 0, g.Props.LineValAveColor);
  const GraphTexts t = EnergyGraphTexts(code, g.AxisPrefix[0]);
  x.DrawGraphFrame(3, t.Title, t.Caption);
  // The dates go back only after the frame, so that bars, lines and frame all use the same whole
  // days.
  g.GraphStartDate[0] = keptStart;
  g.GraphEndDate[0] = keptEnd;
}

// --- flow and temperature graphs -------------------------------------------

constexpr std::array<const char*, 3> kFlowSuffix{" (Volume direto)", " (Volume reverso)", " (Volume líquido)"};
constexpr std::array<const char*, 4> kTemperatureSuffix{
    " (Temperatura média)", " (Temperatura mínima)", " (Temperatura máxima)", " (Temperaturas média, mínima e máxima)"};

// Draws one channel k, with q choosing the volume direction or the temperature figure. dayCode
// matters only when period is true; for a day graph the callers' subtraction gives no usable code
// and it is ignored.
void DrawChannelGraph(xGraph& x, bool flow, bool period, std::int32_t k, std::int32_t q, std::int32_t dayCode) {
  GraphState& g = x.State();
  // The day graph of the same channel and choice, kept in the state for going from a period to one
  // of its days.
  if (period) g.DrillDownGraph = dayCode;
  g.Y1MaxScale = flow && period ? 100 : 1;
  x.SetAxisFromPars(0, k);
  g.AxisYmax[0] *= g.Y1MaxScale;
  std::string identification;
  // Without a unit the identification stays empty and the title is the suffix alone.
  if (Unit_* u = x.Unit()) identification = u->VarsGraphPars().Identification(k);
  x.FetchVars(period ? 1 : 0);
  if (period)
    x.CalcPeriodYAxisWidth(0);
  else
    x.CalcYAxisWidth();
  // Lets the temperature cases below name only a variable and a colour, whether they draw a day or
  // a period.
  const auto line = [&](std::int32_t varId, Colour c) {
    if (period)
      x.PlotPeriodLine(0, varId, 0, c);
    else
      x.PlotLineSeries(varId, 0, c);
  };
  std::string suffix;
  if (flow) {
    // The codes run direct, reverse, net, while Volume numbers them 1, 2 and 0, so q = 2 asks for
    // Volume(k, 0).
    static constexpr std::array<std::int32_t, 3> kDirection{1, 2, 0};
    const std::int32_t varId = channel_vars::Volume(k, kDirection[static_cast<std::size_t>(q)]);
    if (period)
      x.PlotPeriodBars(0, varId);
    else
      x.PlotIntervalSeries(varId);
    suffix = kFlowSuffix[static_cast<std::size_t>(q)];
  } else {
    const std::int32_t mean = channel_vars::TemperatureMean(k);
    const std::int32_t min = channel_vars::TemperatureMin(k);
    const std::int32_t max = channel_vars::TemperatureMax(k);
    switch (q) {
      case 0: line(mean, g.Props.Line1Color); break;
      case 1: line(min, g.Props.LineValMinColor); break;
      case 2: line(max, g.Props.LineValMaxColor); break;
      default:
        // The mean last, over the other two.
        line(min, g.Props.LineValMinColor);
        line(max, g.Props.LineValMaxColor);
        line(mean, g.Props.Line1Color);
        break;
    }
    suffix = kTemperatureSuffix[static_cast<std::size_t>(q)];
  }
  x.DrawGraphFrame(period ? 3 : 0, identification + suffix, "[" + g.AxisPrefix[0] + "]");
}

}  // namespace

// Gives 0 for a code outside the period and monthly ranges. A monthly code shares the variable of
// its period code: 25 and 125 both give 640 + 1 + 0 = 641, and 29, the whole, gives 640.
std::int32_t PeriodGraphVarId(std::int32_t code) {
  if (!IsPeriodCode(code)) return 0;
  const std::int32_t n = (code >= 125 ? code - 100 : code) - 25;
  const std::int32_t p = n % 5;
  const std::int32_t base = kQuantities[static_cast<std::size_t>(n / 5)].BaseVarId;
  return p == 4 ? base : base + 1 + p;
}

// Needs no control, so titles can be had without drawing. Channel codes get empty texts, since
// their titles depend on the unit's identification.
GraphTexts EnergyGraphTexts(std::int32_t code, const std::string& prefix) {
  if (code >= 1 && code <= 24) {
    const DayCase& c = kDayCases[static_cast<std::size_t>(code - 1)];
    return {c.Title, DayCaption(c.Caption, prefix)};
  }
  if (IsPeriodCode(code)) {
    const bool monthly = code >= 125;
    const std::int32_t n = (monthly ? code - 100 : code) - 25;
    const Quantity& q = kQuantities[static_cast<std::size_t>(n / 5)];
    const std::int32_t p = n % 5;
    std::string title = monthly ? q.MonthlyTitle : q.PeriodTitle;
    title += " - ";
    title += p == 4 ? q.WholePost : kPostNames[static_cast<std::size_t>(p)];
    std::string caption;
    // A power factor has no unit, so its caption stays empty.
    if (!q.PowerFactor) caption = std::string(q.CaptionOpen) + prefix + q.CaptionClose;
    return {title, caption};
  }
  if (code == 75) return {"Consumo + Perdas - PROINFA", "Energia [" + prefix + "Wh]"};
  if (code == 76) return {"Consumo + Perdas - PROINFA Acumulados", "Energia [" + prefix + "Wh]"};
  return {};
}

// Codes outside these ranges go on to ShowGraph_ex, which draws nothing for those it does not know
// either.
void ShowGraphCatalogue(xGraph& x, std::int32_t code) {
  if (code >= 1 && code <= 24)
    DrawDayGraph(x, code);
  else if (IsPeriodCode(code))
    DrawPeriodGraph(x, code);
  else if (code == 75 || code == 76)
    DrawFreeMarketGraph(x, code);
  else
    ShowGraph_ex(x);
}

void ShowGraph_ex(xGraph& x) {
  // Read from the control, not passed in, so the control must already hold the code to be drawn.
  const std::int32_t code = x.Graph();
  if (code >= 2000 && code <= 2023) {
    // Twelve day codes, then twelve period codes, each four channels of three directions. Code
    // 2016 gives n = 16, a period, and m = 4, so channel 1, direction 1 and day code 2004.
    const std::int32_t n = code - 2000;
    const bool period = n >= 12;
    const std::int32_t m = n % 12;
    DrawChannelGraph(x, true, period, m / 3, m % 3, code - 12);
  } else if (code >= 3000 && code <= 3031) {
    // Sixteen day codes, then sixteen period codes, each four channels of four choices. Code 3022
    // gives n = 22, a period, and m = 6, so channel 1, choice 2, the maximum, and day code 3006.
    const std::int32_t n = code - 3000;
    const bool period = n >= 16;
    const std::int32_t m = n % 16;
    DrawChannelGraph(x, false, period, m / 4, m % 4, code - 16);
  }
}

}  // namespace vexor::graph
