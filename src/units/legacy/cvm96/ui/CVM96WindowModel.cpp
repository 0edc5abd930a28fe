// Rules of the analyser's window.
#include "units/legacy/cvm96/ui/CVM96WindowModel.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"

namespace vexor {

namespace {

using Pos = std::size_t;

// Supplies the texts of the analyser's window: the captions of the present values and the submenus
// of the graph menu. Present values are divided by the factor of their group and labelled with its
// prefix and unit. The submenus all but one derive from a single caption list, by adding entries
// or replacing words, and are built once. The graph menu hands that list to its legacy base.
std::string Scaled(double value, double factor, const std::string& prefix, const char* unit,
                   const LocaleInfo& locale) {
  return FormatNumberPattern(value / factor, "0.0", locale) + "  [" + prefix + unit + "]";
}

// The captions of one submenu, "|" between groups.
using Captions = std::vector<std::string>;

// Four groups of four captions and a last one of three, parted by "|": 19 captions in 23 entries.
// Other submenus are derived from this list, so a change here reaches them too.
const Captions& DemandCaptions() {
  static const Captions c = {"Trifásica",
                             "Trifásica - mínima",
                             "Trifásica - máxima",
                             "Trifásica - média, mínima e máxima",
                             "|",
                             "Fase 1",
                             "Fase 1 - mínima",
                             "Fase 1 - máxima",
                             "Fase 1 - média, mínima e máxima",
                             "|",
                             "Fase 2",
                             "Fase 2 - mínima",
                             "Fase 2 - máxima",
                             "Fase 2 - média, mínima e máxima",
                             "|",
                             "Fase 3",
                             "Fase 3 - mínima",
                             "Fase 3 - máxima",
                             "Fase 3 - média, mínima e máxima",
                             "|",
                             "Fases 1, 2 e 3",
                             "Fases 1, 2 e 3 - mínima",
                             "Fases 1, 2 e 3 - máxima"};
  return c;
}

// Works on a copy, so the shared list stays as it is. The added captions come after a further "|"
// and leave the positions of the earlier ones unchanged.
Captions With(const Captions& head, std::initializer_list<const char*> tail) {
  Captions c = head;
  c.emplace_back("|");
  c.insert(c.end(), tail.begin(), tail.end());
  return c;
}

// The captions with each pair's first text replaced by its second, in order.
Captions Replace(Captions c, std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  // Each pair works on the result of the pairs before it and replaces only the first match, which
  // is enough because no caption repeats a searched word. "Trifásica - média, mínima e máxima"
  // becomes "Trifásico - médio, mínimo e máximo" after all four pairs.
  for (std::string& t : c)
    for (const auto& [from, to] : pairs)
      if (const auto at = t.find(from); at != std::string::npos) t.replace(at, from.size(), to);
  return c;
}

const std::vector<LegacyGraphSubmenu>& Submenus() {
  // Built by a lambda that runs on the first call. It has to be static because CVM96GraphMenu
  // passes its address on.
  static const std::vector<LegacyGraphSubmenu> menus = [] {
    const Captions demand = With(DemandCaptions(), {"Demanda e Fator de Potência - trifásico",
                                                    "Demanda e Fator de Potência - fase 1",
                                                    "Demanda e Fator de Potência - fase 2",
                                                    "Demanda e Fator de Potência - fase 3"});
    // The power factor is masculine in Portuguese, so the adjectives change their endings; "Fase
    // 1" and the like match no pair and stay.
    const Captions pf = Replace(
        DemandCaptions(), {{"Trifásica", "Trifásico"}, {"média", "médio"}, {"mínima", "mínimo"}, {"máxima", "máximo"}});
    // "Fase 1 - mínima" becomes "Linha 12 - mínima". The three-phase captions match no pair and
    // are kept.
    const Captions lines = Replace(DemandCaptions(), {{"Fases 1, 2 e 3", "Linhas 12, 23 e 31"},
                                                      {"Fase 1", "Linha 12"},
                                                      {"Fase 2", "Linha 23"},
                                                      {"Fase 3", "Linha 31"}});
    // Entries with a null title have no captions; code that walks the list must test the title
    // before using it as text. The active, reactive and apparent demands share one set of
    // captions.
    return std::vector<LegacyGraphSubmenu>{
        {"P   - Demandas Ativas", demand},
        {"Q  - Demandas Reativas", demand},
        {"S   - Demandas Aparentes", demand},
        {nullptr, {}},
        {"Fp - Fatores de Potência", pf},
        {"C   - Correções Capacitivas", With(DemandCaptions(), {"Correção Capacitiva e Fator de Potência - trifásico",
                                                                "Correção Capacitiva e Fator de Potência - fase 1",
                                                                "Correção Capacitiva e Fator de Potência - fase 2",
                                                                "Correção Capacitiva e Fator de Potência - fase 3"})},
        {nullptr, {}},
        {"Vf  - Tensões de Fase", DemandCaptions()},
        {"Vl  - Tensões de Linha", lines},
        {nullptr, {}},
        {"I   - Correntes", With(DemandCaptions(), {"Neutro", "Neutro - mínima", "Neutro - máxima",
                                                    "Neutro - média, mínima e máxima"})},
        {nullptr, {}},
        {"f   - Frequências",
         {"Frequência", "Frequência - mínima", "Frequência - máxima", "Frequência - média, mínima e máxima"}},
        {nullptr, {}},
    };
  }();
  return menus;
}

}  // namespace

std::array<std::string, 21> CVM96NowCaptions(const CVM96IntervalVars& r, const std::array<CVM96GroupScale, 3>& s,
                                             const LocaleInfo& locale) {
  using namespace CVM96Q;
  // Of the record only Now and Date are shown; sums and extremes play no part here.
  const auto& n = r.Now;
  std::array<std::string, 21> c;
  // Line voltages come first, then phase voltages, each led by its three-phase value. This order
  // fixes captions 0 to 7.
  const Pos volts[] = {V, V12, V12 + 1, V12 + 2, Vf, Vf1, Vf1 + 1, Vf1 + 2};
  // Scale 0 is for voltages, 1 for currents and 2 for powers. A value of 13800 with factor 1000
  // and prefix "k" reads 13.8  [kV], with the decimal sign of the locale. The factor is a divisor
  // and must not be 0.
  for (std::size_t k = 0; k < 8; ++k) c[k] = Scaled(n[volts[k]], s[0].Factor, s[0].Prefix, "V", locale);
  const Pos amps[] = {I, I1, I1 + 1, I1 + 2};
  // The currents follow the eight voltages, in captions 8 to 11.
  for (std::size_t k = 0; k < 4; ++k) c[8 + k] = Scaled(n[amps[k]], s[1].Factor, s[1].Prefix, "A", locale);
  c[12] = Scaled(n[P], s[2].Factor, s[2].Prefix, "W", locale);
  c[13] = Scaled(n[Q], s[2].Factor, s[2].Prefix, "var", locale);
  c[14] = Scaled(n[S], s[2].Factor, s[2].Prefix, "VA", locale);
  // The capacitive correction is a reactive power, so it shares the power scale and the unit of Q.
  c[15] = Scaled(n[Corr], s[2].Factor, s[2].Prefix, "var", locale);
  // Power factor, frequency and distortion are shown unscaled; no group factor applies to them.
  c[16] = FormatNumberPattern(n[FP], "0.000", locale);
  c[17] = FormatNumberPattern(n[f], "0.0", locale) + "  [Hz]";
  // One figure stands for the three phases, their plain mean: 2.1, 2.4 and 3.0 show as 2.5. The
  // next caption does the same for the currents.
  c[18] = FormatNumberPattern((n[DHTv1] + n[DHTv1 + 1] + n[DHTv1 + 2]) / 3, "0.0", locale) + "   [%]";
  c[19] = FormatNumberPattern((n[DHTi1] + n[DHTi1 + 1] + n[DHTi1 + 2]) / 3, "0.0", locale) + "   [%]";
  c[20] = FormatDatePattern(r.Date, "dd/mm/yyyy   hh:mm:ss", locale);
  return c;
}

// The base receives a pointer to the list, which stays valid because Submenus() keeps it in a
// static.
CVM96GraphMenu::CVM96GraphMenu() : LegacyGraphMenu(&Submenus(), kCVM96Orthogonal, 19) {}

}  // namespace vexor
