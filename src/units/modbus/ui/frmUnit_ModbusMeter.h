// The window of a Modbus energy meter: value boxes, the phasor diagram, the
// time of the values and the graph with its summary on page 1 (the reduced
// layout for a unit fed by the web server), the bills report (2), the
// exportation (4) and the connection (8). The rules and the places are
// ModbusMeterWindowModel's; the window binds them. A model's window is a
// thin class naming its layout, caption, icon and bar-detail type.
#pragma once

#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reports/ui/xPanelExportation.h"
#include "reports/ui/xPanelReports.h"
#include "ui/IUnitPage_.h"
#include "ui/MessagePresenter.h"
#include "units/modbus/ui/ModbusMeterWindowModel.h"
#include "views/unitwindow/UnitWindowFrame.h"

class QLabel;

namespace vexor {

class xCaption;
class xGraphPhasorial;
namespace graph {
class AbstractPicture;
class xGraph;
}  // namespace graph

// The text of a blocked period.
inline constexpr const char* kModbusOnlyBillingPeriods =
    "Por segurança, apenas os períodos de faturamento configurados na instalação podem ser processados.";

class frmUnit_ModbusMeter : public UnitWindowFrame {
  Q_OBJECT

 public:
  ~frmUnit_ModbusMeter() override;

  bool ReadyToPrint() override;
  void PrintContent() override;
  std::vector<GraphMenuItem> MenuGraphsCreate(std::int32_t Context) override;
  void MenuGraphs_Click(std::int32_t ItemId) override;

  const std::vector<xCaption*>& ValueBoxes() const { return boxes_; }
  xGraphPhasorial* Phasor() const { return phasor_; }
  QLabel* TimeLabel() const { return lblVarsValue_; }
  QLabel* DataLabel() const { return lblVars_; }
  graph::xGraph* Graph() const { return graph_; }
  graph::AbstractPicture* Summary() const { return picGraphAbstract_; }
  bool WebFedLayout() const { return webFed_; }
  // Arranges at once, as the end of a drag does (tests and the host).
  void ArrangeNow() { Arrange(); }
  // The arrangements made so far.
  int Arrangements() const { return arrangements_; }

 protected:
  frmUnit_ModbusMeter(const char* name, const ModbusWindowLayout& layout, const char* icon,
                      std::int32_t BarInfoType, std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent);
  void BindUnit(Unit_& unit, bool FirstLoad) override;
  void UnbindUnit() override;
  std::int32_t Panels(Unit_& unit) override;
  std::string Caption(const Unit_& unit, bool ShowId) const override;
  void UnitEvent(std::int32_t code, const EventArgs& args) override;
  void PrepareMainPage(Unit_& unit) override;
  void PageShown(std::int32_t Panel) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double ValuesTime() const;
  void Arrange();
  void SizeReports();

  const ModbusWindowLayout& layout_;
  std::string icon_;
  bool webFed_ = false;
  bool firstLoad_ = true;
  bool suspended_ = true;
  int arrangements_ = 0;
  ModbusSize arranged_;
  QTimer arrangeTimer_;
  std::vector<xCaption*> boxes_;
  xGraphPhasorial* phasor_ = nullptr;
  QLabel* lblVars_ = nullptr;
  QLabel* lblVarsValue_ = nullptr;
  graph::xGraph* graph_ = nullptr;
  graph::AbstractPicture* picGraphAbstract_ = nullptr;
};

// The ABB M1M30 (unit type 62).
class frmUnit_ABB_M1M30 : public frmUnit_ModbusMeter {
  Q_OBJECT

 public:
  frmUnit_ABB_M1M30(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
};

// The ABB IDM96 (unit type 61), in the older fixed design.
class frmUnit_ABB_IDM96 : public frmUnit_ModbusMeter {
  Q_OBJECT

 public:
  frmUnit_ABB_IDM96(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
};

// The Kron MultK (unit type 32).
class frmUnit_Kron_MultK : public frmUnit_ModbusMeter {
  Q_OBJECT

 public:
  frmUnit_Kron_MultK(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
};

// The Schneider PM1200 (unit type 202).
class frmUnit_Schneider_PM1200 : public frmUnit_ModbusMeter {
  Q_OBJECT

 public:
  frmUnit_Schneider_PM1200(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
};

// The Weg MMW03 (unit type 81).
class frmUnit_Weg_MMW03 : public frmUnit_ModbusMeter {
  Q_OBJECT

 public:
  frmUnit_Weg_MMW03(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
};

// The Schneider PM2100 (unit type 201).
class frmUnit_Schneider_PM2100 : public frmUnit_ModbusMeter {
  Q_OBJECT

 public:
  frmUnit_Schneider_PM2100(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
};

// Page 2: the bills report, the print tool alone, only the billing periods.
class ModbusMeterReportsPage : public xPanelReports, public IUnitPage_ {
  Q_OBJECT

 public:
  explicit ModbusMeterReportsPage(IReportDialogs_& dialogs, QWidget* parent = nullptr);
  ~ModbusMeterReportsPage() override;
  void SetUnit(Unit_* unit) override;
  // For tests: the message boxes of the page and its source.
  void UseMessages(IMessagePresenter_* messages);

 protected:
  using SourceMessage = std::function<void(const std::string&)>;
  // The unit's bills report, its messages routed to `message`; null for a
  // unit of another class. A page of another meter class overrides both and
  // unbinds in its own destructor.
  virtual IReport_* SourceFor(Unit_* unit, SourceMessage message);
  // Stops the bound source's messages reaching this page.
  virtual void ReleaseSource();

 private:
  std::unique_ptr<QtMessagePresenter> ownMessages_;
  IMessagePresenter_* messages_ = nullptr;
};

// Page 4: the exportation panel bound to the meter's exportation source.
class ModbusMeterExportationPage : public xPanelExportation, public IUnitPage_ {
  Q_OBJECT

 public:
  explicit ModbusMeterExportationPage(QWidget* parent = nullptr);
  ~ModbusMeterExportationPage() override;
  void SetUnit(Unit_* unit) override;

 protected:
  // The unit's exportation source; null for a unit of another class.
  virtual IExportation_* SourceFor(Unit_* unit);
};

// Pages 2 and 4 of the Modbus meter windows, the reports asking through `dialogs`.
std::function<QWidget*(std::int32_t Page, QWidget* parent)> ModbusMeterPages(IReportDialogs_& dialogs);
// The program's hooks with those pages.
UnitWindowHooks ProgramModbusMeterWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                              const std::function<void(Unit_&, bool, bool)>& AddClient,
                                              IReportDialogs_& dialogs);
// The window factories of unit types 62, 61, 32, 81, 201 and 202 and the meters' bar details.
void RegisterModbusMeterWindows(UnitWindowHooks hooks);

}  // namespace vexor
