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
#include "ui/ChildWindow.h"

class QFrame;
class QLabel;
class QMenu;

namespace vexor {

class Unit_;
class VexorInfoPanel;
class xPanelConnection;
class xPanelSelector;
namespace graph {
class xGraph;
}

// What the window needs of the program around it.
struct VexorWindowHooks {
  // The entry of the unit list at an index (null outside it).
  std::function<Unit_*(std::int32_t FormIndex)> UnitAt;
  // Captions with the unit's Id.
  std::function<bool()> ShowIdEnabled;
  // The connection page's buttons: the modem connection dialog, and taking
  // the unit off its transport.
  std::function<void(Unit_&, QWidget* owner)> Connect;
  std::function<void(Unit_&)> Disconnect;
  // Pages 2 (reports) and 4 (exportation); null while the program has no
  // such page. A page that shows the unit is an IUnitPage_: the window binds
  // it to the unit and drops the unit from it again.
  std::function<QWidget*(std::int32_t Page, QWidget* parent)> CreatePage;
};

class frmUnit_Vexor : public ChildWindowBase {
  Q_OBJECT

 public:
  frmUnit_Vexor(std::int32_t FormIndex, VexorWindowHooks hooks, QWidget* parent = nullptr);
  ~frmUnit_Vexor() override;

  // IChildWindow_
  void Reload() override;
  bool ReadyToPrint() override;
  void PrintContent() override;
  std::vector<GraphMenuItem> MenuGraphsCreate(std::int32_t Context) override;
  void MenuGraphs_Click(std::int32_t ItemId) override;

  // Page shown by the selector's choice (1, 2, 4, 8; others do nothing).
  void ShowPage(std::int32_t Panel);
  // Lays the pages out for the client size; unless forced, only when it
  // changed.
  void ArrangePanels(bool Force);
  // Content size of the last arrangement, in pixels.
  QSize ArrangedSize() const { return arranged_; }

  Unit_* Unit() const { return unit_; }
  xPanelSelector* PanelSelector() const { return selector_; }
  graph::xGraph* Graph() const { return graph_; }
  QWidget* GraphPage() const { return fraPanel_; }
  QWidget* SummaryPicture() const { return picGraphAbstract_; }
  VexorInfoPanel* InfoPanel() const { return info_; }
  xPanelConnection* ConnectionPanel() const { return connection_; }
  QWidget* Page(std::int32_t Panel) const;
  // The graphs menu last opened by a right press on the graph (null before).
  QMenu* GraphsPopup() const { return popup_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void InitializeWindow(bool FirstLoad);
  void ObjectEvent(ObjectEventSource& source, std::int32_t code, const EventArgs& args);
  void Withdraw();
  // Drops the unit from the window and every page; pages are prepared again
  // when next shown.
  void Unbind();
  void GraphMouseDown(std::int32_t Button, std::int32_t DataArrayElement);
  void GraphMouseUp(std::int32_t Button);

  VexorWindowHooks hooks_;
  Unit_* unit_ = nullptr;
  std::unique_ptr<EventHandler> mEventHandler_;
  std::array<bool, 4> prepared_{};
  QSize arranged_;
  std::int32_t shownPage_ = 0;
  bool suspended_ = false;
  // Resizes come in bursts while the user drags: the pages are arranged
  // once, when they stop.
  QTimer arrangeTimer_;

  xPanelSelector* selector_ = nullptr;
  QFrame* imgVerticalBar_ = nullptr;
  QWidget* fraPanel_ = nullptr;
  QLabel* lblFrame_ = nullptr;
  QFrame* shpFrame_ = nullptr;
  VexorInfoPanel* info_ = nullptr;
  graph::xGraph* graph_ = nullptr;
  QWidget* picGraphAbstract_ = nullptr;
  QWidget* fraLegend_ = nullptr;
  QWidget* reports_ = nullptr;
  QWidget* exportation_ = nullptr;
  xPanelConnection* connection_ = nullptr;
  QMenu* popup_ = nullptr;
};

// Hooks over the program's objects and the main window's transports.
VexorWindowHooks ProgramVexorWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                         const std::function<void(Unit_&, bool, bool)>& AddClient);
// The window factory of unit types -3 and -1 to 3.
void RegisterVexorUnitWindow(VexorWindowHooks hooks);

}  // namespace vexor
