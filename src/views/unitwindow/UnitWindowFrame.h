// The frame every unit window is built on (registrars, flow and quantities
// registrars, meters, Itron, hotel, CVM96, legacy units): each window uses
// the parts its unit has.
//
// What the frame holds: the panel selector at the top left and the thin bar
// right of it; the pages right of the bar (page 1 the window's own, built
// on MainPage(); pages 2 and 4 made by the hooks; page 8 the connection
// panel); the caption; the small icon; and the window's one listener on its
// unit.
//
// How a window uses it:
//  - derive, build page 1 on MainPage() in the constructor (value boxes with
//    AddValueBoxes, graphs attached with AttachGraph), then call
//    LoadUnitView(true) at the constructor's end;
//  - BindUnit fills page 1 for the unit (every load and reload), UnbindUnit
//    drops the unit from whatever page 1 gave it to;
//  - Panels gives the selector's mask, Caption the window's caption rule;
//  - UnitEvent receives the unit's events other than -1 (the frame unbinds
//    everything on -1 by itself); ReloadOnEvent reloads on 4 and 5;
//  - the derived destructor calls Unbind() first: its page-1 parts are gone
//    once the frame's own destructor runs.
//
// The listener belongs to the window: registered once per binding for the
// window's event groups, withdrawn on -1, before every reload and when the
// window is destroyed, so no event reaches a closed or rebound window.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/EventHandler.h"
#include "ui/ChildWindow.h"

class QLabel;
class QMenu;
class QWidget;

namespace vexor {

class Unit_;
class xCaption;
class xPanelConnection;
class xPanelSelector;
namespace graph {
class xGraph;
}

// What a unit window needs of the program around it.
struct UnitWindowHooks {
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

// Hooks over the program's unit list, its ShowId setting, the modem
// connection dialog and the main window's transports; CreatePage as given.
UnitWindowHooks ProgramUnitWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                       const std::function<void(Unit_&, bool, bool)>& AddClient,
                                       std::function<QWidget*(std::int32_t Page, QWidget* parent)> CreatePage);

// Design figures are in twips, 15 a pixel.
inline constexpr int kUnitWindowTwips = 15;
constexpr int TwipsToPixels(int twips) { return twips / kUnitWindowTwips; }
// Where the pages start, right of the selector and its bar.
inline constexpr int kUnitWindowPageLeft = TwipsToPixels(660);
// A caption of the windows' design: 8.25-point "MS Sans Serif" in colour on
// a transparent ground, at (x, y) in twips, sized to its text.
QLabel* UnitWindowLabel(QWidget* parent, const QString& text, int x, int y, const char* colour);

// The caption: with ShowId, the last IdWidth characters of IdPrefix and the
// Id (IdWidth 0: all of them), three spaces and the identification;
// otherwise the identification alone.
std::string UnitWindowCaption(const std::string& Id, const std::string& Identification, bool ShowId,
                              const std::string& IdPrefix = {}, std::size_t IdWidth = 0);
// The time of a unit's current values as the windows show it: "yyyy.mm.dd  hh:mm:ss".
std::string UnitValuesTime(double date);

class UnitWindowFrame : public ChildWindowBase {
  Q_OBJECT

 public:
  ~UnitWindowFrame() override;

  // Binds the window to the unit at FormIndex again (after a settings reload
  // the opener has set the new FormIndex first).
  void Reload() override;
  // Shows page 1, 2, 4 or 8, preparing it for the unit the first time; the
  // others, or any page while no unit is bound, do nothing.
  void ShowPage(std::int32_t Panel);

  Unit_* Unit() const { return unit_; }
  xPanelSelector* PanelSelector() const { return selector_; }
  QWidget* MainPage() const { return mainPage_; }
  xPanelConnection* ConnectionPanel() const { return connection_; }
  QWidget* Page(std::int32_t Panel) const;
  std::int32_t ShownPage() const { return shownPage_; }
  // The graphs menu last opened by a right press on a graph (null before).
  QMenu* GraphsPopup() const { return popup_; }

 protected:
  // EventGroups: the unit's event groups the window listens to.
  UnitWindowFrame(std::string name, std::int32_t FormIndex, UnitWindowHooks hooks, std::uint8_t EventGroups,
                  QWidget* parent = nullptr);

  // Takes the unit at FormIndex and binds it: caption, selector mask, page 1
  // (BindUnit), the listener; then shows the selected page again.
  void LoadUnitView(bool FirstLoad);
  // Withdraws the listener and drops the unit from every page.
  void Unbind();

  virtual void BindUnit(Unit_& unit, bool FirstLoad) = 0;
  virtual void UnbindUnit() = 0;
  // The selector's panel mask for the unit; 0 leaves it as it is.
  virtual std::int32_t Panels(Unit_& unit) = 0;
  virtual std::string Caption(const Unit_& unit, bool ShowId) const;
  virtual void UnitEvent(std::int32_t code, const EventArgs& args);
  // Page 1 shown for the first time since the unit was bound.
  virtual void PrepareMainPage(Unit_& unit) { (void)unit; }
  // A page was just shown.
  virtual void PageShown(std::int32_t Panel) { (void)Panel; }
  // What a right press on a graph opens: the window's graphs menu.
  virtual std::int32_t GraphsMenuContext(const graph::xGraph& graph) const {
    (void)graph;
    return 0;
  }

  // Reloads on events 4 (settings loaded) and 5 (billing stored).
  void ReloadOnEvent(std::int32_t code);
  // A left press on a bar shows the bar detail of BarInfoType at the cursor
  // and any release hides it; a right press focuses the window and opens its
  // graphs menu at the cursor.
  void AttachGraph(graph::xGraph& graph, std::int32_t BarInfoType);
  // Value boxes on `parent`, row by row: box k at origin + (k mod columns)
  // box widths across, (k div columns) box heights down (twips).
  std::vector<xCaption*> AddValueBoxes(QWidget* parent, int rows, int columns, QPoint originTwips,
                                       QSize boxTwips);
  const UnitWindowHooks& Hooks() const { return hooks_; }
  bool ShowIdEnabled() const { return hooks_.ShowIdEnabled ? hooks_.ShowIdEnabled() : true; }

 private:
  void ObjectEvent(std::int32_t code, const EventArgs& args);
  void Withdraw();
  void GraphMouseDown(graph::xGraph& graph, std::int32_t BarInfoType, std::int32_t Button,
                      std::int32_t DataArrayElement);

  UnitWindowHooks hooks_;
  std::uint8_t groups_;
  Unit_* unit_ = nullptr;
  // Whose list holds the listener now (null: none).
  Unit_* registered_ = nullptr;
  std::unique_ptr<EventHandler> mEventHandler_;
  std::array<bool, 4> prepared_{};
  std::int32_t shownPage_ = 0;

  xPanelSelector* selector_ = nullptr;
  QWidget* imgVerticalBar_ = nullptr;
  QWidget* mainPage_ = nullptr;
  QWidget* reports_ = nullptr;
  QWidget* exportation_ = nullptr;
  xPanelConnection* connection_ = nullptr;
  QMenu* popup_ = nullptr;
};

}  // namespace vexor
