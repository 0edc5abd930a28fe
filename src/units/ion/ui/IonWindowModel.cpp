// The ION meter window's value captions.
#include "units/ion/ui/IonWindowModel.h"

#include "units/framework/MeterVarIds.h"
#include "units/framework/VarsGraphPars.h"

namespace vexor {

// The captions hold copies of the prefixes and formats, so they must be built again after the
// graph parameters change. The order of the entries is the order on the window.
std::array<IonValueBox, kIonValueBoxes> IonValueBoxes(VarsGraphPars& p) {
  namespace mv = meter_vars;
  const std::string phi = "\u00F8";
  // set -1: no graph variable, one decimal.
  const auto box = [&](std::int32_t var, std::string caption, int set) {
    // Factor 1 and one decimal remain for set -1, which reads no graph parameter.
    IonValueBox b{var, std::move(caption), 1, "0.0"};
    if (set == 3) {
      // A power factor has no unit to scale, so its factor stays 1 and just the number of decimals
      // follows the settings.
      b.Format = p.Format(3);
    } else if (set >= 0) {
      b.PrefixFactor = p.PrefixFactor(set);
      b.Format = p.Format(set);
    }
    return b;
  };
  // Each prefix is shared by a whole group: with "k" for the powers the captions read [kW], [kvar]
  // and [kVA].
  const std::string v = p.Prefix(0), a = p.Prefix(1), w = p.Prefix(2);
  return {{
      box(mv::ActivePower, "Potência ativa 3" + phi + " [" + w + "W]", 2),
      box(mv::ReactivePower, "Potência reativa 3" + phi + " [" + w + "var]", 2),
      box(mv::ApparentPower, "Potência aparente 3" + phi + " [" + w + "VA]", 2),
      box(mv::PowerFactor, "Fator de potência 3" + phi, 3),
      box(mv::Frequency, "Frequência [Hz]", -1),
      // The meter's values carry no temperature: this caption stays empty.
      box(mv::Temperature, "Temperatura [\u00B0C]", -1),
      box(mv::LineVoltage(1), "Tensão de linha 12 [" + v + "V]", 0),
      box(mv::LineVoltage(2), "Tensão de linha 23 [" + v + "V]", 0),
      box(mv::LineVoltage(3), "Tensão de linha 31 [" + v + "V]", 0),
      box(mv::PhaseVoltage(1), "Tensão de fase 1 [" + v + "V]", 0),
      box(mv::PhaseVoltage(2), "Tensão de fase 2 [" + v + "V]", 0),
      box(mv::PhaseVoltage(3), "Tensão de fase 3 [" + v + "V]", 0),
      box(mv::Current(1), "Corrente 1 [" + a + "A]", 1),
      box(mv::Current(2), "Corrente 2 [" + a + "A]", 1),
      box(mv::Current(3), "Corrente 3 [" + a + "A]", 1),
  }};
}

}  // namespace vexor
