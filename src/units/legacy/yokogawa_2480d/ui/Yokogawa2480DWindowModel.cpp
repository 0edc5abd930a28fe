// Rules of the analyser's window.
#include "units/legacy/yokogawa_2480d/ui/Yokogawa2480DWindowModel.h"

#include <vector>

#include "common/LocaleFormat.h"

namespace vexor {

namespace {

// Divides by the group's factor and puts its prefix before the unit: 13800 with a factor of 1000
// and prefix "k" reads 13.8 [kV], with the locale's decimal sign. The factor must not be zero.
std::string Scaled(double value, const LegacyGroupScale& s, const char* unit, const LocaleInfo& locale) {
  return FormatNumberPattern(value / s.Factor, "0.0", locale) + "  [" + s.Prefix + unit + "]";
}

using Captions = std::vector<std::string>;

// The four captions of one quantity: the value, its minima, maxima and all three.
Captions Four(const std::string& name, const char* all) {
  return {name, name + " - valores mínimos", name + " - valores máximos", name + " - valores " + all};
}

// Puts a "|" entry between groups. It is added only once something precedes it, so the list never
// starts with one.
Captions Join(std::initializer_list<Captions> groups) {
  Captions c;
  for (const Captions& g : groups) {
    if (!c.empty()) c.emplace_back("|");
    c.insert(c.end(), g.begin(), g.end());
  }
  return c;
}

const std::vector<LegacyGraphSubmenu>& Submenus() {
  // Built on the first call and kept for the rest of the program, so the address handed to
  // LegacyGraphMenu stays valid.
  static const std::vector<LegacyGraphSubmenu> menus = [] {
    const char* mm = "médios, mínimos e máximos";
    const char* m = "médios, mínimos, máximos";
    // Gives 19 graph captions: four groups of four, then three for the trio, which has no combined
    // entry of its own.
    const auto phases = [m](const char* p1, const char* p2, const char* p3, const char* trio) {
      return Join({Four("Trifásica", m), Four(p1, m), Four(p2, m), Four(p3, m),
                   {trio, std::string(trio) + " - valores mínimos", std::string(trio) + " - valores máximos"}});
    };
    return std::vector<LegacyGraphSubmenu>{
        {"P   - Demandas Ativas", Join({Four("Demanda Ativa", mm), {"Demanda Ativa e Fator de Potência"}})},
        {"Q  - Demandas Reativas", Join({Four("Demanda Reativa", mm), {"Demanda Reativa e Fator de Potência"}})},
        {"S   - Demandas Aparentes", Join({Four("Demanda Aparente", m), {"Demanda Aparente e Fator de Potência"}})},
        {nullptr, {}},
        {"Fp - Fatores de Potência", Four("Fator de Potência", m)},
        {"C   - Correções Capacitivas",
         Join({Four("Correção Capacitiva", m), {"Correção Capacitiva e Fator de Potência"}})},
        {nullptr, {}},
        {"Vf  - Tensões de Fase", phases("Fase 1", "Fase 2", "Fase 3", "Fases 1, 2 e 3")},
        {"Vl  - Tensões de Linha", phases("Linha 12", "Linha 23", "Linha 31", "Linhas 12, 23 e 31")},
        {nullptr, {}},
        {"I   - Correntes", phases("Fase 1", "Fase 2", "Fase 3", "Fases 1, 2 e 3")},
        {nullptr, {}},
        {"f   - Frequências", Four("Frequência", m)},
        {nullptr, {}},
    };
  }();
  return menus;
}

}  // namespace

// The order of the captions is the order of the window's labels, so a change here needs the same
// change in kNowCaptions of the window. The scale index follows the quantity: s[0] for volts, s[1]
// for amperes and s[2] for the four powers.
std::array<std::string, 19> Yokogawa2480DNowCaptions(const Yokogawa2480DIntervalVars& r,
                                                     const std::array<LegacyGroupScale, 3>& s,
                                                     const LocaleInfo& locale) {
  using namespace Yokogawa2480DQ;
  const auto& n = r.Now;
  std::array<std::string, 19> c;
  const std::size_t volts[] = {V, V12, V23, V31, Vf, Vf1, Vf2, Vf3};
  for (std::size_t k = 0; k < 8; ++k) c[k] = Scaled(n[volts[k]], s[0], "V", locale);
  const std::size_t amps[] = {I, I1, I2, I3};
  for (std::size_t k = 0; k < 4; ++k) c[8 + k] = Scaled(n[amps[k]], s[1], "A", locale);
  c[12] = Scaled(n[P], s[2], "W", locale);
  c[13] = Scaled(n[Q], s[2], "var", locale);
  c[14] = Scaled(n[S], s[2], "VA", locale);
  c[15] = Scaled(n[Corr], s[2], "var", locale);
  // The power factor has no unit and the frequency is always shown in Hz, so neither goes through
  // a group scale.
  c[16] = FormatNumberPattern(n[FP], "0.000", locale);
  c[17] = FormatNumberPattern(n[f], "0.0", locale) + "  [Hz]";
  c[18] = FormatDatePattern(r.Date, "dd/mm/yyyy   hh:mm:ss", locale);
  return c;
}

// Counting captions without the "|" entries, the submenus hold 15 for P, Q and S, 4 for Fp, 5 for
// C, 57 for the three phase menus and 4 for f: 85, numbered 0 to 84. That leaves 85 for the
// orthogonal mode. The 4 is the fifth caption of the first submenu. Adding or removing a caption
// shifts these numbers.
Yokogawa2480DGraphMenu::Yokogawa2480DGraphMenu() : LegacyGraphMenu(&Submenus(), kYokogawa2480DOrthogonal, 4) {}

}  // namespace vexor
