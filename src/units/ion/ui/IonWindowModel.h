// The rules of the ION meter window without its widgets: what each of its
// fifteen value captions shows, and the panels of its selector.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vexor {

class VarsGraphPars;

struct IonValueBox {
  std::int32_t Var = 0;
  std::string Caption;
  double PrefixFactor = 1;
  std::string Format;
};

inline constexpr std::size_t kIonValueBoxes = 15;

// The captions row by row (three a row) for the unit's graph variables
// (0 voltages, 1 currents, 2 powers, 3 power factors).
std::array<IonValueBox, kIonValueBoxes> IonValueBoxes(VarsGraphPars& pars);

// Panels of the selector: values (1) and connection (8); the exportation
// page (4) joins them when the program offers it.
constexpr std::int32_t IonWindowPanels(bool exportationPage) { return exportationPage ? 13 : 9; }

}  // namespace vexor
