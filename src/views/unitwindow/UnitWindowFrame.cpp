/*
 * Holds what the unit windows share: the selector at the left, the pages beside it and the
 * listener for the unit's events. LoadUnitView drops the old unit, fetches the one at the window's
 * index through the hooks, lets the derived window bind its parts, registers the listener and
 * shows the selected page. Pages are prepared when first shown and marked in prepared_, which
 * Unbind clears so that they are bound afresh. A derived window has to build its widgets before
 * calling LoadUnitView, and to call Unbind in its own destructor, while its UnbindUnit can still
 * be reached.
 */
#include "views/unitwindow/UnitWindowFrame.h"

#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMenu>

#include "comm/ui/frmModemConnectionOptions.h"
#include "common/AppSettings.h"
#include "common/LocaleFormat.h"
#include "platform/ProgramIcons.h"
#include "platform/TextMeasure.h"
#include "ui/Controls.h"
#include "ui/GraphsMenu.h"
#include "ui/IUnitPage_.h"
#include "ui/WindowHost.h"
#include "units/framework/Unit_.h"
#include "views/barinfo/frmBarInfo.h"
#include "views/graph/xGraph.h"
#include "views/panels/xCaption.h"
#include "views/panels/xPanelConnection.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {

// x and y are twips. The label is sized to its present text and font, so a caller who puts in a
// longer text later must resize it.
QLabel* UnitWindowLabel(QWidget* parent, const QString& text, int x, int y, const char* colour) {
  auto* l = new QLabel(text, parent);
  l->setFont(DesignFont("MS Sans Serif", 8.25));
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(colour)));
  l->move(TwipsToPixels(x), TwipsToPixels(y));
  l->adjustSize();
  return l;
}
namespace {

// Identifier of a selector page and its slot among the prepared flags.
int SlotOf(std::int32_t panel) {
  // Any other identifier gives -1, on which ShowPage returns without changing the page.
  switch (panel) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
  }
}

}  // namespace

std::string UnitWindowCaption(const std::string& Id, const std::string& Identification, bool ShowId,
                              const std::string& IdPrefix, std::size_t IdWidth) {
  if (!ShowId) return Identification;
  std::string id = IdPrefix + Id;
  // Keeps the end of the padded Id: prefix "0000", Id "123" and width 4 turn "0000123" into
  // "0123". Width 0 leaves prefix and Id whole.
  if (IdWidth > 0 && id.size() > IdWidth) id = id.substr(id.size() - IdWidth);
  return id + "   " + Identification;
}

std::string UnitValuesTime(double date) { return FormatDatePattern(date, "yyyy.mm.dd  hh:mm:ss"); }

UnitWindowFrame::UnitWindowFrame(std::string name, std::int32_t FormIndex, UnitWindowHooks hooks,
                                 std::uint8_t EventGroups, QWidget* parent)
    : ChildWindowBase(std::move(name), parent), hooks_(std::move(hooks)), groups_(EventGroups) {
  // Qualified, because the parameter of the same name hides the method here.
  ChildWindowBase::FormIndex(FormIndex);
  // Closing only hides the window; it lives on until its parent or owner deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  FillWhiteBackground(*this);

  selector_ = new xPanelSelector(this);
  selector_->move(TwipsToPixels(45), TwipsToPixels(45));
  selector_->SetImageList(QPixmap::fromImage(PanelSelectorStrip()));
  connect(selector_, &xPanelSelector::Click, this, [this](std::int32_t panel) { ShowPage(panel); });

  auto* bar = new QFrame(this);
  bar->setGeometry(TwipsToPixels(570), 0, 2, TwipsToPixels(18000));
  bar->setStyleSheet(QStringLiteral("background: rgb(224, 224, 224);"));
  imgVerticalBar_ = bar;

  mainPage_ = new QWidget(this);
  mainPage_->setObjectName(QStringLiteral("picPanel"));
  mainPage_->move(kUnitWindowPageLeft, 0);
  FillWhiteBackground(*mainPage_);

  // The handler calls back through this, so it must be off the unit's lists before the window is
  // gone; Withdraw sees to that.
  mEventHandler_ = std::make_unique<EventHandler>(
      [this](ObjectEventSource&, std::int32_t code, const EventArgs& args) { ObjectEvent(code, args); });
}

// Calls Withdraw and not Unbind, because the derived part no longer exists and its UnbindUnit
// could not be reached from here.
UnitWindowFrame::~UnitWindowFrame() {
  // The derived window unbound its parts already; the listener goes here at
  // the latest.
  Withdraw();
}

// May be called repeatedly: with registered_ null nothing is removed. registered_ is kept apart
// from unit_, which LoadUnitView sets before the listener is added.
void UnitWindowFrame::Withdraw() {
  // A removal takes one registration out of one list: each group apart.
  if (registered_ != nullptr)
    for (const std::uint8_t group : {EventGroupConnection, EventGroupData, EventGroupUnit})
      if ((groups_ & group) != 0) registered_->EventHandlerRemove(*mEventHandler_, group);
  registered_ = nullptr;
  unit_ = nullptr;
}

// The listener goes first, so no event finds the parts half released. The widgets stay and are
// reused for the next unit; only their link to the old one is cut.
void UnitWindowFrame::Unbind() {
  Withdraw();
  UnbindUnit();
  if (connection_ != nullptr) connection_->SetUnit(nullptr);
  // A page not yet created is null, and dynamic_cast then gives null too, so it is passed over
  // like a page without IUnitPage_.
  for (QWidget* page : {reports_, exportation_}) {
    if (auto* bound = dynamic_cast<IUnitPage_*>(page)) bound->SetUnit(nullptr);
  }
  prepared_.fill(false);
}

void UnitWindowFrame::LoadUnitView(bool FirstLoad) {
  // A reload may have destroyed the unit the pages were showing.
  Unbind();
  unit_ = hooks_.UnitAt ? hooks_.UnitAt(FormIndex()) : nullptr;
  // The window stays open without a unit, and ShowPage ignores the selector until a later load
  // finds one.
  if (unit_ == nullptr) return;
  if (FirstLoad) setWindowIcon(ProgramIconPixmap(16, 0));
  setWindowTitle(QString::fromStdString(Caption(*unit_, ShowIdEnabled())));
  // 0 leaves the selector's buttons as they are.
  if (const std::int32_t panels = Panels(*unit_); panels != 0) selector_->SetPanels(panels);
  // Binding precedes the registration, so UnitEvent is not called for parts still without their
  // unit.
  BindUnit(*unit_, FirstLoad);
  unit_->EventHandlerAdd(*mEventHandler_, groups_);
  registered_ = unit_;
  // Unbind cleared the marks, so this also gives the new unit to the page in view; the others
  // follow when chosen.
  ShowPage(selector_->SelectedPanel());
}

void UnitWindowFrame::Reload() { LoadUnitView(false); }

std::string UnitWindowFrame::Caption(const Unit_& unit, bool ShowId) const {
  return UnitWindowCaption(unit.Id(), unit.Identification(), ShowId);
}

void UnitWindowFrame::UnitEvent(std::int32_t, const EventArgs&) {}

void UnitWindowFrame::ReloadOnEvent(std::int32_t code) {
  if (code == ObjectEventCode::SettingsLoaded || code == ObjectEventCode::BillingStored) Reload();
}

// Terminate ends here and is not passed to UnitEvent, so derived windows release their parts in
// UnbindUnit instead.
void UnitWindowFrame::ObjectEvent(std::int32_t code, const EventArgs& args) {
  if (code == ObjectEventCode::Terminate) {
    // The unit is going away: nothing of it may be used any more.
    Unbind();
    return;
  }
  UnitEvent(code, args);
}

QWidget* UnitWindowFrame::Page(std::int32_t Panel) const {
  switch (Panel) {
    case 1: return mainPage_;
    case 2: return reports_;
    case 4: return exportation_;
    case 8: return connection_;
    default: return nullptr;
  }
}

void UnitWindowFrame::ShowPage(std::int32_t Panel) {
  const int slot = SlotOf(Panel);
  if (slot < 0 || unit_ == nullptr) return;
  // A reference, so setting it below marks the slot itself. It is set before the work starts, and
  // a nested call for the same page does not prepare it twice.
  bool& prepared = prepared_[static_cast<std::size_t>(slot)];
  switch (Panel) {
    case 1:
      if (!prepared) {
        prepared = true;
        PrepareMainPage(*unit_);
      }
      break;
    case 2:
    case 4: {
      // Refers to the member pointer, so a created page is stored at once and found again by Page
      // and Unbind.
      QWidget*& page = Panel == 2 ? reports_ : exportation_;
      if (!prepared) {
        prepared = true;
        // Runs once per page as long as it succeeds; after a reload only SetUnit is repeated. If
        // no page comes back, the next try waits until Unbind has cleared the mark.
        if (page == nullptr && hooks_.CreatePage) {
          page = hooks_.CreatePage(Panel, this);
          if (page != nullptr) page->move(kUnitWindowPageLeft, 0);
        }
        if (auto* bound = dynamic_cast<IUnitPage_*>(page)) bound->SetUnit(unit_);
      }
      break;
    }
    case 8:
      if (!prepared) {
        prepared = true;
        if (connection_ == nullptr) {
          connection_ = new xPanelConnection(this);
          connection_->setObjectName(QStringLiteral("xPanelConnection"));
          connection_->move(kUnitWindowPageLeft, 0);
          // Reads unit_ when the signal arrives, so one connection serves every later unit and
          // does nothing while there is none.
          connect(connection_, &xPanelConnection::Connect, this, [this] {
            if (unit_ != nullptr && hooks_.Connect) hooks_.Connect(*unit_, this);
          });
          connect(connection_, &xPanelConnection::Disconnect, this, [this] {
            if (unit_ != nullptr && hooks_.Disconnect) hooks_.Disconnect(*unit_);
          });
        }
        connection_->SetUnit(unit_);
      }
      break;
  }
  shownPage_ = Panel;
  // The chosen page first, then the others hidden.
  if (QWidget* w = Page(Panel)) w->setVisible(true);
  for (std::int32_t p : {1, 2, 4, 8}) {
    if (QWidget* w = Page(p); w != nullptr && p != Panel) w->setVisible(false);
  }
  PageShown(Panel);
}

// The lambda keeps a reference to the graph; Qt drops the connection when the graph, as its
// sender, is destroyed.
void UnitWindowFrame::AttachGraph(graph::xGraph& graph, std::int32_t BarInfoType) {
  connect(&graph, &graph::xGraph::MouseDown, this,
          [this, &graph, BarInfoType](std::int32_t button, std::int32_t, float, float, std::int32_t element) {
            GraphMouseDown(graph, BarInfoType, button, element);
          });
  connect(&graph, &graph::xGraph::MouseUp, this, [](std::int32_t, std::int32_t, float, float, std::int32_t) {
    if (barinfo::frmBarInfo* popup = barinfo::frmBarInfo::Existing(); popup != nullptr && popup->isVisible())
      popup->hide();
  });
}

void UnitWindowFrame::GraphMouseDown(graph::xGraph& graph, std::int32_t BarInfoType, std::int32_t Button,
                                     std::int32_t DataArrayElement) {
  if (Button == 1 && DataArrayElement != -1) {
    const QPoint at = QCursor::pos();
    barinfo::frmBarInfo::Instance().ShowBarInfo(BarInfoType, at.x() * kUnitWindowTwips, at.y() * kUnitWindowTwips,
                                                DataArrayElement, graph);
  } else if (Button == 2) {
    setFocus();
    // One menu serves all graphs of the window and is filled anew at each opening, as its entries
    // depend on the graph clicked.
    if (popup_ == nullptr) popup_ = new QMenu(this);
    FillGraphsMenu(popup_, MenuGraphsCreate(GraphsMenuContext(graph)),
                   [this](std::int32_t id) { MenuGraphs_Click(id); });
    popup_->popup(QCursor::pos());
  }
}

// Numbers the boxes row by row: with three columns, box 7 lies in column 1, row 2, so origin (0,
// 15) and size 2040 x 630 put it at (2040, 1275) twips. The parent owns the boxes; the returned
// pointers do not.
std::vector<xCaption*> UnitWindowFrame::AddValueBoxes(QWidget* parent, int rows, int columns, QPoint originTwips,
                                                      QSize boxTwips) {
  std::vector<xCaption*> boxes;
  for (int k = 0; k < rows * columns; ++k) {
    auto* box = new xCaption(parent);
    box->setObjectName(QStringLiteral("xCaption%1").arg(k));
    box->setGeometry(TwipsToPixels(originTwips.x() + (k % columns) * boxTwips.width()),
                     TwipsToPixels(originTwips.y() + (k / columns) * boxTwips.height()),
                     TwipsToPixels(boxTwips.width()), TwipsToPixels(boxTwips.height()));
    boxes.push_back(box);
  }
  return boxes;
}

UnitWindowHooks ProgramUnitWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                       const std::function<void(Unit_&, bool, bool)>& AddClient,
                                       std::function<QWidget*(std::int32_t Page, QWidget* parent)> CreatePage) {
  UnitWindowHooks h;
  // Looks the unit up at each call, so a changed list is seen at the next load. A missing host or
  // an index out of range gives null, which LoadUnitView accepts.
  h.UnitAt = [](std::int32_t index) -> Unit_* {
    const IWindowHost_* host = WindowHost();
    if (host == nullptr) return nullptr;
    const std::vector<Unit_*> units = host->HostedUnits();
    if (index < 0 || index >= static_cast<std::int32_t>(units.size())) return nullptr;
    return units[static_cast<std::size_t>(index)];
  };
  h.ShowIdEnabled = [] { return AppSettings.ShowIdEnabled; };
  // AddClient is captured by value, because the hook outlives this call and the reference
  // parameter may not.
  h.Connect = [mainWindow, AddClient](Unit_& unit, QWidget*) {
    const IWindowHost_* host = WindowHost();
    (void)frmModemConnectionOptions::ShowForm(unit, host != nullptr ? host->HostedUnits() : std::vector<Unit_*>{},
                                              AddClient, mainWindow);
  };
  h.Disconnect = RemoveClient;
  h.CreatePage = std::move(CreatePage);
  return h;
}

}  // namespace vexor
