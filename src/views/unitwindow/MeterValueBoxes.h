// The rules of the meter windows without graphs, free of widgets: what
// each of their fifteen value boxes shows and where, and their panels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vexor {

class VarsGraphPars;

// What a value box shows and where (twips).
struct MeterValueBox {
  int LeftTwips = 0, TopTwips = 0;
  std::int32_t Var = 0;
  std::string Caption;
  double PrefixFactor = 1;
  std::string Format;
};

inline constexpr std::size_t kMeterValueBoxes = 15;

// What differs between these windows beyond the rows of their boxes.
struct MeterValuesOptions {
  // False: the power factor shows the plain factor, not in its group's unit.
  bool PowerFactorPrefixFactor = true;
  // The caption's Id: IdPad before it, cut to the last IdWidth characters (0: the Id as it is).
  std::string IdPad;
  std::size_t IdWidth = 0;
};

// The boxes in five rows of three at the rows' tops, for the unit's graph
// parameters (group 0 voltages, 1 currents, 2 powers, 3 power factors):
// three-phase powers, power factor, frequency and temperature, line and
// phase voltages, currents. Without powerFactorPrefixFactor the power factor
// takes its group's format but shows the plain factor (prefix factor 1).
std::array<MeterValueBox, kMeterValueBoxes> MeterValueBoxes(VarsGraphPars& pars, const std::array<int, 5>& rowTops,
                                                            bool powerFactorPrefixFactor = true);

// Panels of the selector: values (1) and connection (8); the exportation
// page (4) joins them when the program offers it.
constexpr std::int32_t MeterValuesPanels(bool exportationPage) { return exportationPage ? 13 : 9; }

}  // namespace vexor
