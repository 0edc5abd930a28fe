// The NBR 14522 meter's unit window: fifteen live values, the time of the
// values and the phasor diagram on page 1, the connection page behind the
// selector. No graph, no graphs menu, nothing to print.
#pragma once

#include <cstdint>
#include <functional>

#include "units/nbr14522/ui/Nbr14522WindowModel.h"
#include "views/unitwindow/MeterValuesWindow.h"

class QMenu;

namespace vexor {

class Unit_NBR14522;

class frmUnit_NBR14522 : public MeterValuesWindow {
  Q_OBJECT

 public:
  frmUnit_NBR14522(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
  ~frmUnit_NBR14522() override;

  // In debug mode: what a double click runs on the unit (its DebugEx).
  std::function<void(Unit_NBR14522&)> DebugEx;

  // The debug menu last opened by a right click (null before).
  QMenu* DebugMenu() const { return debugMenu_; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QMenu* debugMenu_ = nullptr;
};

// The window factory of unit type 50; its windows run the unit's DebugEx on
// a double click in debug mode.
void RegisterNbr14522UnitWindow(UnitWindowHooks hooks);

// The program's hooks, with the exportation page (4) on the unit's source.
UnitWindowHooks ProgramNbr14522WindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                           const std::function<void(Unit_&, bool, bool)>& AddClient);

}  // namespace vexor
