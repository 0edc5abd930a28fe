// The Itron Q1000 meter's unit window: fifteen live values, the time of the
// values and the phasor diagram on page 1, the exportation and connection
// pages behind the selector. No graph, no graphs menu, nothing to print.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "views/unitwindow/MeterValuesWindow.h"

namespace vexor {

inline constexpr std::array<int, 5> kItronQ1000RowTops{15, 645, 1275, 1905, 2535};

class frmUnit_Itron_Q1000 : public MeterValuesWindow {
  Q_OBJECT

 public:
  frmUnit_Itron_Q1000(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
};

// The window factory of unit type 70.
void RegisterItronQ1000UnitWindow(UnitWindowHooks hooks);

// The program's hooks, with the exportation page (4).
UnitWindowHooks ProgramItronQ1000WindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                             const std::function<void(Unit_&, bool, bool)>& AddClient);

}  // namespace vexor
