// The unit window of a registrar meter or a virtual unit: the graph page
// (the interval in progress, the graph with its summary and legend), the
// reports and exportation pages and the connection page, chosen with the
// panel selector. The window owns no data: it binds the unit to the pages.
#pragma once

#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/EventHandler.h"
#include "views/unitwindow/UnitWindowFrame.h"

class QFrame;
class QLabel;
class QMenu;

namespace vexor {

class IReportDialogs_;
class Unit_;
class VexorInfoPanel;
class xPanelConnection;
class xPanelSelector;
namespace graph {
class xGraph;
}

class frmUnit_Vexor : public UnitWindowFrame {
  Q_OBJECT

 public:
  frmUnit_Vexor(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
  ~frmUnit_Vexor() override;

  // IChildWindow_
  bool ReadyToPrint() override;
  void PrintContent() override;
  std::vector<GraphMenuItem> MenuGraphsCreate(std::int32_t Context) override;
  void MenuGraphs_Click(std::int32_t ItemId) override;

  // Lays the pages out for the client size; unless forced, only when it
  // changed.
  void ArrangePanels(bool Force);
  // Content size of the last arrangement, in pixels.
  QSize ArrangedSize() const { return arranged_; }

  graph::xGraph* Graph() const { return graph_; }
  QWidget* GraphPage() const { return MainPage(); }
  QWidget* SummaryPicture() const { return picGraphAbstract_; }
  VexorInfoPanel* InfoPanel() const { return info_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void BindUnit(Unit_& unit, bool FirstLoad) override;
  void UnbindUnit() override;
  std::int32_t Panels(Unit_& unit) override;
  void UnitEvent(std::int32_t code, const EventArgs& args) override;
  void PrepareMainPage(Unit_& unit) override;
  void PageShown(std::int32_t Panel) override;

 private:
  QSize arranged_;
  bool suspended_ = false;
  // Resizes come in bursts while the user drags: the pages are arranged
  // once, when they stop.
  QTimer arrangeTimer_;

  QLabel* lblFrame_ = nullptr;
  QFrame* shpFrame_ = nullptr;
  VexorInfoPanel* info_ = nullptr;
  graph::xGraph* graph_ = nullptr;
  QWidget* picGraphAbstract_ = nullptr;
  QWidget* fraLegend_ = nullptr;
};

// The program's hooks with the registrar's reports and exportation pages.
UnitWindowHooks ProgramVexorWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                        const std::function<void(Unit_&, bool, bool)>& AddClient,
                                        IReportDialogs_& dialogs);
// The window factory of unit types -3 and -1 to 3.
void RegisterVexorUnitWindow(UnitWindowHooks hooks);

}  // namespace vexor
