// The meter windows' value boxes.
#include "views/unitwindow/MeterValueBoxes.h"

#include "units/framework/MeterVarIds.h"
#include "units/framework/VarsGraphPars.h"

namespace vexor {

// Copies the prefixes, factors and formats out of p, so changed graph parameters reach the boxes
// only through a new call.
std::array<MeterValueBox, kMeterValueBoxes> MeterValueBoxes(VarsGraphPars& p, const std::array<int, 5>& rowTops,
                                                            bool powerFactorPrefixFactor) {
  namespace mv = meter_vars;
  const std::string phi = "\u00F8";
  // set is the graph parameter group, or -1 for a quantity that belongs to none.
  const auto box = [&](int col, int row, std::int32_t var, std::string caption, int set) {
    MeterValueBox b;
    b.LeftTwips = 2040 * col;
    b.TopTwips = rowTops[static_cast<std::size_t>(row)];
    b.Var = var;
    b.Caption = std::move(caption);
    if (set >= 0) {
      // Group 3 without the flag keeps the default factor 1 but still takes the group's format
      // below.
      if (set != 3 || powerFactorPrefixFactor) b.PrefixFactor = p.PrefixFactor(set);
      b.Format = p.Format(set);
    } else {
      b.Format = "0.0";
    }
    return b;
  };
  // A prefix "k" gives captions such as "[kW]" and "[kvar]"; an empty one leaves "[W]".
  const std::string v = p.Prefix(0), a = p.Prefix(1), w = p.Prefix(2);
  // The order counts, since MeterValuesWindow pairs entries with its widgets by index: entry i
  // lies in row i / 3, column i % 3, so entry 7 is line voltage 23 in row 2, column 1.
  return {{
      box(0, 0, mv::ActivePower, "Potência ativa 3" + phi + " [" + w + "W]", 2),
      box(1, 0, mv::ReactivePower, "Potência reativa 3" + phi + " [" + w + "var]", 2),
      box(2, 0, mv::ApparentPower, "Potência aparente 3" + phi + " [" + w + "VA]", 2),
      box(0, 1, mv::PowerFactor, "Fator de potência 3" + phi, 3),
      box(1, 1, mv::Frequency, "Frequência [Hz]", -1),
      box(2, 1, mv::Temperature, "Temperatura [\u00B0C]", -1),
      box(0, 2, mv::LineVoltage(1), "Tensão de linha 12 [" + v + "V]", 0),
      box(1, 2, mv::LineVoltage(2), "Tensão de linha 23 [" + v + "V]", 0),
      box(2, 2, mv::LineVoltage(3), "Tensão de linha 31 [" + v + "V]", 0),
      box(0, 3, mv::PhaseVoltage(1), "Tensão de fase 1 [" + v + "V]", 0),
      box(1, 3, mv::PhaseVoltage(2), "Tensão de fase 2 [" + v + "V]", 0),
      box(2, 3, mv::PhaseVoltage(3), "Tensão de fase 3 [" + v + "V]", 0),
      box(0, 4, mv::Current(1), "Corrente 1 [" + a + "A]", 1),
      box(1, 4, mv::Current(2), "Corrente 2 [" + a + "A]", 1),
      box(2, 4, mv::Current(3), "Corrente 3 [" + a + "A]", 1),
  }};
}

}  // namespace vexor
