/*
 * Turns a one-record summary into boxes of right-aligned figures, each box with a title band whose
 * colour reports its worst row. BuildSummaryBoxes fixes position, scale, variables and rule;
 * PrintPost then writes one row, reading through SummaryValue and judging the figure by the rule.
 * The rows must be printed before the bands are filled, because PrintPost records its verdict in
 * the box's Band. PostMask supplies the bits that decide which rows may show a figure.
 */
#include "views/graph/GraphPrint.h"

#include <cmath>

#include "common/Intervals.h"
#include "common/LocaleFormat.h"
#include "units/framework/VarsGraphPars.h"
#include "views/graph/GraphState.h"

namespace vexor::graph {

namespace {

// Also the starting state of a band: PrintPost compares with it to see whether a row has already
// raised the colour.
constexpr Colour kGrey = Rgb(247, 247, 247);
constexpr Colour kYellow = Rgb(255, 255, 208);
constexpr Colour kRedBand = Rgb(255, 208, 208);
constexpr Colour kRed = Rgb(255, 0, 0);
constexpr Colour kBlack = 0;

// Indexed by row like Labels and ValueVars, so the order must match theirs, with the total (610)
// last.
constexpr std::array<std::int32_t, 5> kPresence = {611, 612, 613, 614, 610};
// This and the next two tables have three entries, so both contract rules may only go on three-row
// boxes.
constexpr std::array<std::int32_t, 3> kContract = {742, 743, 744};
constexpr std::array<std::int32_t, 3> kTolerance = {747, 748, 749};
constexpr std::array<std::int32_t, 3> kLoadFactor = {737, 738, 739};
// Bit k admits row k: 14 is 2 + 4 + 8, rows 1 to 3, and 31 is all five rows.
constexpr std::array<std::int32_t, 5> kPostBits = {1, 2, 4, 14, 31};

}  // namespace

// The family flags lie above the five row bits, so both fit in one number. Code 28 gives (28 - 25)
// % 5 = 3, hence 256 + 14 = 270.
std::int32_t PostMask(std::int32_t code) {
  if (code <= 24) return 31;
  // 70 to 74 are the one-post excess reactive graphs of a period, 170 to 174
  // of months: the same post order as the families before them.
  if (code <= 74) return kPeriodFamily | kPostBits[static_cast<std::size_t>((code - 25) % 5)];
  if (code <= 76) return kPeriodFamily | 31;
  if (code < 125) return kMonthlyFamily;
  if (code <= 174) return kMonthlyFamily | kPostBits[static_cast<std::size_t>((code - 125) % 5)];
  return 0;
}

std::optional<double> SummaryValue(const VarsSetView& summary, std::int32_t varId) {
  if (summary.RecordCount() == 0) return std::nullopt;
  // The record count is tested first, since record 0 is read next.
  const auto v = summary.Value(0, varId);
  if (!v || IsNaNOrInf(*v)) return std::nullopt;
  return v;
}

std::vector<SummaryBox> BuildSummaryBoxes(const VarsGraphPars& pars) {
  const std::vector<std::string> three = {"P", "FPI", "FPC"};
  const std::vector<std::string> five = {"P", "FPI", "FPC", "FP", "Total"};
  // An entry of 0 or more takes factor, pattern and prefix from pars; a negative one means a plain
  // ratio without unit.
  auto box = [&](int c, int r, std::string title, int entry, std::string unit, BoxRule rule,
                 std::vector<std::int32_t> vars) {
    SummaryBox b;
    b.Column = c;
    b.Row = r;
    b.Title = std::move(title);
    // The number of variables picks the label set, so it has to be read before vars is moved from
    // below.
    b.Labels = vars.size() == 5 ? five : three;
    if (entry >= 0) {
      b.Factor = pars.PrefixFactor(entry);
      b.Pattern = pars.Format(entry);
      b.UnitText = pars.Prefix(entry) + unit;
    } else {
      b.Factor = 1;
      b.Pattern = "0.000";
    }
    b.Rule = rule;
    b.ValueVars = std::move(vars);
    b.Band = kGrey;
    return b;
  };
  std::vector<SummaryBox> out;
  out.push_back(box(0, 0, "Demanda Máxima", 0, "W", BoxRule::AgainstContract, {641, 642, 643}));
  out.push_back(box(1, 0, "Demanda Média", 0, "W", BoxRule::AverageAgainstContract, {641, 642, 643}));
  out.push_back(box(2, 0, "Consumo", 2, "Wh", BoxRule::Plain, {616, 617, 618, 619, 615}));
  out.push_back(box(0, 1, "Fator de Potência Mínimo", 1, "", BoxRule::PowerFactorFloor, {689, 690, 691}));
  out.push_back(box(1, 1, "Fator de Pot. Horário Mínimo", 1, "", BoxRule::PowerFactorFloor, {701, 702, 703}));
  out.push_back(box(2, 1, "Energia Reativa", 2, "varh", BoxRule::Plain, {626, 627, 628, 629, 625}));
  out.push_back(box(0, 2, "Correção Capacitiva Máxima", 0, "var", BoxRule::MustBeZero, {713, 714, 715}));
  out.push_back(box(1, 2, "Correção Cap. Horária Máxima", 0, "var", BoxRule::MustBeZero, {725, 726, 727}));
  out.push_back(box(2, 2, "Energia Reativa Excedente", 2, "Wh", BoxRule::MustBeZero, {636, 637, 638, 639, 635}));
  out.push_back(box(0, 3, "Carregamento", 0, "VA", BoxRule::Plain, {665, 666, 667}));
  out.push_back(box(1, 3, "Demanda Reativa", 0, "var", BoxRule::Plain, {653, 654, 655}));
  out.push_back(box(2, 3, "Fator de Carga", -1, "", BoxRule::Plain, {737, 738, 739, 740, 736}));
  out.back().Labels.back() = "Geral";
  return out;
}

namespace {

// The width is measured in the current font, so the size must be set before the call.
void PrintRight(GraphSurface& s, double right, double y, const std::string& text) {
  s.SetCurrentX(right - s.TextWidth(text));
  s.SetCurrentY(y);
  s.Print(text, false);
}

void PrintPost(GraphSurface& s, SummaryBox& b, std::size_t k, const VarsSetView& sum, std::int32_t postMask, double x0,
               double y) {
  s.SetCurrentX(x0 + 300);
  s.SetCurrentY(y);
  s.SetForeColor(kBlack);
  s.Print(b.Labels[k], false);
  const std::int32_t bit = 1 << k;
  std::optional<double> v;
  // A row shows a figure only when its bit is set and its presence value is above zero; otherwise
  // it prints a dash.
  const auto presence = SummaryValue(sum, kPresence[k]);
  if ((postMask & bit) != 0 && presence && *presence > 0) v = SummaryValue(sum, b.ValueVars[k]);
  if (v && b.Rule == BoxRule::AverageAgainstContract) {
    // The average needs the load factor; without it there is no figure.
    const auto lf = SummaryValue(sum, kLoadFactor[k]);
    // Both demand boxes read the same maximum: 200 with a load factor of 0.5 gives an average of
    // 100.
    v = lf ? std::optional<double>(*lf * *v) : std::nullopt;
  }
  if (!v) {
    s.SetForeColor(kBlack);
    PrintRight(s, x0 + 2685, y, "-");
  } else {
    if (b.Rule == BoxRule::AgainstContract || b.Rule == BoxRule::AverageAgainstContract) {
      // Without the contract or its tolerance the figure prints alone.
      const auto c = SummaryValue(sum, kContract[k]);
      const auto t = SummaryValue(sum, kTolerance[k]);
      if (c && t && *c > 0) {
        const double r = *v / *c;
        if (r > 1) {
          // The tolerance is a fraction of the contract. With 0.1 and a contract of 100, 105 turns
          // the band yellow and 115 turns it red.
          if (r <= *t + 1) {
            // Yellow replaces only grey, so a red set by an earlier row stays.
            if (b.Band == kGrey) b.Band = kYellow;
          } else {
            s.SetForeColor(kRed);
            b.Band = kRedBand;
          }
        }
        const double size = s.FontSize();
        s.SetFontSize(6);
        const double th = s.TextHeight("0");
        PrintRight(s, x0 + 1725, y + 0.25 * th, FormatNumberPattern(r * 100, "0.0") + "%");
        s.SetFontSize(size);
      }
    } else if (b.Rule == BoxRule::PowerFactorFloor) {
      if (*v < 0.92) {
        s.SetForeColor(kRed);
        b.Band = kRedBand;
      }
    } else if (b.Rule == BoxRule::MustBeZero) {
      if (*v > 0) {
        s.SetForeColor(kRed);
        b.Band = kRedBand;
      }
    }
    // Scaling comes last; the rules above compare the unscaled value.
    PrintRight(s, x0 + 2685, y, FormatNumberPattern(*v * b.Factor, b.Pattern));
  }
}

}  // namespace

void PrintSummaryTable(GraphSurface& s, const VarsSetView& summary, const VarsGraphPars& pars, std::int32_t postMask,
                       double th) {
  std::vector<SummaryBox> boxes = BuildSummaryBoxes(pars);
  s.SetFontBold(false);
  s.SetFontSize(9);
  for (SummaryBox& b : boxes) {
    const double x0 = 3525.0 * b.Column;
    const double y0 = 6600.0 + 1980.0 * b.Row;
    for (std::size_t k = 0; k < b.ValueVars.size(); ++k) {
      const double y = y0 + 1.3 * th * static_cast<double>(k + 1);
      PrintPost(s, b, k, summary, postMask, x0, y);
      s.SetCurrentX(x0 + 2775);
      s.SetCurrentY(y + 0.15 * th);
      s.SetFontSize(7);
      s.SetForeColor(Rgb(64, 64, 64));
      s.Print(b.UnitText, true);
      // Back to 9 for the next row, as PrintPost does not set the size of its main text.
      s.SetFontSize(9);
    }
  }
  for (const SummaryBox& b : boxes) {
    const double x0 = 3525.0 * b.Column;
    const double y0 = 6600.0 + 1980.0 * b.Row;
    // Filled before the titles, which are printed on top of it.
    s.FillBox(x0, y0 - 0.1 * th, x0 + 3225, y0 + 1.1 * th, b.Band);
  }
  s.SetForeColor(kBlack);
  s.SetFontBold(true);
  for (const SummaryBox& b : boxes) {
    s.SetCurrentX(3525.0 * b.Column + 150);
    s.SetCurrentY(6600.0 + 1980.0 * b.Row);
    s.Print(b.Title, false);
  }
  s.SetFontBold(false);
}

}  // namespace vexor::graph
