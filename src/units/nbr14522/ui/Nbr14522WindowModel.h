// The rules of the NBR 14522 meter window without its widgets: what each of
// its fifteen value boxes shows and where, and what the phasor diagram reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vexor {

class VarsGraphPars;

struct Nbr14522ValueBox {
  int LeftTwips = 0, TopTwips = 0;
  std::int32_t Var = 0;
  std::string Caption;
  double PrefixFactor = 1;
  std::string Format;
};

inline constexpr std::size_t kNbr14522ValueBoxes = 15;

// The boxes for the unit's graph parameters (set 0 voltages, 1 currents,
// 2 powers, 3 power factors).
std::array<Nbr14522ValueBox, kNbr14522ValueBoxes> Nbr14522ValueBoxes(VarsGraphPars& pars);

// Panels of the selector: values (1) and connection (8); the exportation
// page (4) joins them when the program offers it.
constexpr std::int32_t Nbr14522Panels(bool exportationPage) { return exportationPage ? 13 : 9; }

}  // namespace vexor
