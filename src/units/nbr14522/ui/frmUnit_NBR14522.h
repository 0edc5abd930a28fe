// The NBR 14522 meter's unit window: fifteen live values, the time of the
// values and the phasor diagram on page 1, the connection page behind the
// selector. No graph, no graphs menu, nothing to print.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "ui/unitwindow/UnitWindowFrame.h"
#include "units/nbr14522/ui/Nbr14522WindowModel.h"

class QLabel;
class QMenu;

namespace vexor {

class Unit_NBR14522;
class xCaption;
class xGraphPhasorial;

class frmUnit_NBR14522 : public UnitWindowFrame {
  Q_OBJECT

 public:
  frmUnit_NBR14522(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
  ~frmUnit_NBR14522() override;

  bool ReadyToPrint() override { return false; }
  std::vector<GraphMenuItem> MenuGraphsCreate(std::int32_t) override { return {}; }
  void MenuGraphs_Click(std::int32_t) override {}

  // In debug mode: what a double click runs on the unit (its DebugEx).
  std::function<void(Unit_NBR14522&)> DebugEx;

  const std::array<xCaption*, kNbr14522ValueBoxes>& ValueBoxes() const { return boxes_; }
  QLabel* TimeLabel() const { return lblVarsValue_; }
  xGraphPhasorial* Phasors() const { return phasors_; }
  // The debug menu last opened by a right click (null before).
  QMenu* DebugMenu() const { return debugMenu_; }

 protected:
  void BindUnit(Unit_& unit, bool FirstLoad) override;
  void UnbindUnit() override;
  std::int32_t Panels(Unit_&) override { return Nbr14522Panels(exportationPage_); }
  void UnitEvent(std::int32_t code, const EventArgs& args) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  double ValuesTime() const;
  void ShowValuesTime();

  std::array<xCaption*, kNbr14522ValueBoxes> boxes_{};
  QLabel* lblVars_ = nullptr;
  QLabel* lblVarsValue_ = nullptr;
  xGraphPhasorial* phasors_ = nullptr;
  QMenu* debugMenu_ = nullptr;
  bool exportationPage_ = false;
};

// The window factory of unit type 50; its windows run the unit's DebugEx on
// a double click in debug mode.
void RegisterNbr14522UnitWindow(UnitWindowHooks hooks);

// The program's hooks, with the exportation page (4) on the unit's source.
UnitWindowHooks ProgramNbr14522WindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                           const std::function<void(Unit_&, bool, bool)>& AddClient);

}  // namespace vexor
