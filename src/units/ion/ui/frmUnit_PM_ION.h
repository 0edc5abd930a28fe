// The ION meter's unit window: fifteen current values, their time and the
// phasor diagram on page 1, the exportation and connection pages behind the
// selector. No graph, no graphs menu, nothing to print.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "ui/unitwindow/UnitWindowFrame.h"
#include "units/ion/ui/IonWindowModel.h"

class QLabel;

namespace vexor {

class xCaption;
class xGraphPhasorial;

class frmUnit_PM_ION : public UnitWindowFrame {
  Q_OBJECT

 public:
  frmUnit_PM_ION(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
  ~frmUnit_PM_ION() override;

  bool ReadyToPrint() override { return false; }
  std::vector<GraphMenuItem> MenuGraphsCreate(std::int32_t) override { return {}; }
  void MenuGraphs_Click(std::int32_t) override {}

  const std::array<xCaption*, kIonValueBoxes>& ValueBoxes() const { return boxes_; }
  QLabel* TimeLabel() const { return lblVarsValue_; }
  QLabel* DataLabel() const { return lblVars_; }
  xGraphPhasorial* Phasors() const { return phasors_; }

 protected:
  void BindUnit(Unit_& unit, bool FirstLoad) override;
  void UnbindUnit() override;
  std::int32_t Panels(Unit_&) override { return IonWindowPanels(exportationPage_); }
  std::string Caption(const Unit_& unit, bool ShowId) const override;
  void UnitEvent(std::int32_t code, const EventArgs& args) override;

 private:
  double ValuesTime() const;
  void ShowValuesTime();

  std::array<xCaption*, kIonValueBoxes> boxes_{};
  QLabel* lblVars_ = nullptr;
  QLabel* lblVarsValue_ = nullptr;
  xGraphPhasorial* phasors_ = nullptr;
  bool exportationPage_ = false;
};

// The window factory of unit type 200.
void RegisterIonUnitWindow(UnitWindowHooks hooks);

// The program's hooks, with the exportation page (4).
UnitWindowHooks ProgramIonWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                      const std::function<void(Unit_&, bool, bool)>& AddClient);

}  // namespace vexor
