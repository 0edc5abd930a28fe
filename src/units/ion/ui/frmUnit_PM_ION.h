// The ION meter's unit window: fifteen current values, their time and the
// phasor diagram on page 1, the exportation and connection pages behind the
// selector. No graph, no graphs menu, nothing to print.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "views/unitwindow/MeterValuesWindow.h"

namespace vexor {

inline constexpr std::array<int, 5> kIonRowTops{15, 645, 1275, 1905, 2535};
// The power factor as the plain factor; the caption's Id in eight digits.
inline const MeterValuesOptions kIonValuesOptions{false, "00000000", 8};

class frmUnit_PM_ION : public MeterValuesWindow {
  Q_OBJECT

 public:
  frmUnit_PM_ION(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
};

// The window factory of unit type 200.
void RegisterIonUnitWindow(UnitWindowHooks hooks);

// The program's hooks, with the exportation page (4).
UnitWindowHooks ProgramIonWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                      const std::function<void(Unit_&, bool, bool)>& AddClient);

}  // namespace vexor
