// The unit windows of the flow (HX, unit type 4) and quantities (HY, type 5)
// registrars: sixteen live value boxes, the time of the values and the
// unit's graph on page 1; the exportation page (4) and the connection page
// (8) behind the selector. The rules are ChannelsWindowModel's; the window
// binds them. Its controls keep their places whatever the window's size.
#pragma once

#include <cstdint>
#include <vector>

#include "reports/ui/xPanelExportation.h"
#include "ui/IUnitPage_.h"
#include "views/unitwindow/UnitWindowFrame.h"

class QLabel;

namespace vexor {

class xCaption;
namespace graph {
class xGraph;
}

class frmUnit_Vexor_Channels : public UnitWindowFrame {
  Q_OBJECT

 public:
  ~frmUnit_Vexor_Channels() override;

  std::int32_t UnitType() const { return type_; }
  // IChildWindow_
  bool ReadyToPrint() override { return false; }
  std::vector<GraphMenuItem> MenuGraphsCreate(std::int32_t Context) override;
  void MenuGraphs_Click(std::int32_t ItemId) override;

  const std::vector<xCaption*>& ValueBoxes() const { return boxes_; }
  QLabel* TimeLabel() const { return lblVarsValue_; }
  graph::xGraph* Graph() const { return graph_; }

 protected:
  frmUnit_Vexor_Channels(const char* name, std::int32_t UnitType, std::int32_t FormIndex, UnitWindowHooks hooks,
                         QWidget* parent);
  void BindUnit(Unit_& unit, bool FirstLoad) override;
  void UnbindUnit() override;
  std::int32_t Panels(Unit_&) override { return 13; }
  std::string Caption(const Unit_& unit, bool ShowId) const override;
  void UnitEvent(std::int32_t code, const EventArgs& args) override;

 private:
  // The time of the unit's current values; 0 when none was read yet.
  double ValuesTime() const;
  void ShowValuesTime();

  std::int32_t type_;
  std::vector<xCaption*> boxes_;
  QLabel* lblVars_ = nullptr;
  QLabel* lblVarsValue_ = nullptr;
  graph::xGraph* graph_ = nullptr;
};

class frmUnit_Vexor_HX : public frmUnit_Vexor_Channels {
  Q_OBJECT

 public:
  frmUnit_Vexor_HX(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
};

class frmUnit_Vexor_HY : public frmUnit_Vexor_Channels {
  Q_OBJECT

 public:
  frmUnit_Vexor_HY(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
};

// Page 4: the exportation panel bound to the registrar's exportation source.
class ChannelsExportationPage : public xPanelExportation, public IUnitPage_ {
  Q_OBJECT

 public:
  explicit ChannelsExportationPage(QWidget* parent = nullptr);
  ~ChannelsExportationPage() override;
  // Binds a flow or quantities registrar (anything else, or null, unbinds).
  void SetUnit(Unit_* unit) override;
};

// The program's hooks with the exportation page.
UnitWindowHooks ProgramChannelsWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                           const std::function<void(Unit_&, bool, bool)>& AddClient);
// The window factories of unit types 4 and 5.
void RegisterChannelsUnitWindows(UnitWindowHooks hooks);

}  // namespace vexor
