#include "units/vexor/ui/frmUnit_Vexor.h"

#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <algorithm>
#include <string_view>

#include "comm/ui/frmModemConnectionOptions.h"
#include "common/AppSettings.h"
#include "platform/TextMeasure.h"
#include "reports/ui/xPanelReports.h"
#include "ui/GraphsMenu.h"
#include "ui/IUnitPage_.h"
#include "ui/WindowHost.h"
#include "units/framework/Unit_.h"
#include "units/framework/cConnPars.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/vexor/VexorReportSource.h"
#include "units/vexor/ui/VexorExportationPage.h"
#include "units/vexor/ui/VexorInfoPanel.h"
#include "units/vexor/ui/VexorReportsPage.h"
#include "views/barinfo/frmBarInfo.h"
#include "views/graph/SummaryPanel.h"
#include "views/graph/xGraph.h"
#include "views/panels/xPanelConnection.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

constexpr int kTwips = 15;
constexpr int Px(int twips) { return twips / kTwips; }
// The pages sit right of the selector and its bar.
constexpr int kPageLeftPx = Px(660);
constexpr int kMinClientW = 542;
constexpr int kMinClientH = 301;
// A drag sends many resizes; the arrangement waits for them to stop.
constexpr int kArrangeDelayMs = 120;

QLabel* Label(QWidget* parent, const QString& text, int x, int y, std::string_view font, bool bold) {
  auto* l = new QLabel(text, parent);
  l->setFont(DesignFont(font, 8.25, bold));
  l->setStyleSheet(QStringLiteral("color: rgb(64, 64, 64);"));
  l->move(x, y);
  l->adjustSize();
  return l;
}

QFrame* Box(QWidget* parent, const QRect& r, const QString& style) {
  auto* f = new QFrame(parent);
  f->setGeometry(r);
  f->setStyleSheet(style);
  return f;
}

// The report panel lays its parts out in twips; other pages take the size as it is.
void SizePage(QWidget* page, const QSize& size) {
  if (auto* panel = dynamic_cast<xPanelReports*>(page))
    panel->Resize(size.width() * kTwips, size.height() * kTwips);
  else
    page->resize(size);
}

// Identifier of a selector page and its slot among the prepared flags.
int SlotOf(std::int32_t panel) {
  switch (panel) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
  }
}

}  // namespace

frmUnit_Vexor::frmUnit_Vexor(std::int32_t FormIndex, VexorWindowHooks hooks, QWidget* parent)
    : ChildWindowBase("frmUnit_Vexor", parent), hooks_(std::move(hooks)) {
  ChildWindowBase::FormIndex(FormIndex);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setWindowTitle(QStringLiteral("Vexor MW7, MW3, TZK, QN"));

  selector_ = new xPanelSelector(this);
  selector_->move(Px(45), Px(45));
  selector_->SetImageList(QPixmap::fromImage(PanelSelectorStrip()));
  connect(selector_, &xPanelSelector::Click, this, [this](std::int32_t panel) { ShowPage(panel); });

  imgVerticalBar_ = Box(this, QRect(Px(570), 0, 2, Px(18000)), QStringLiteral("background: rgb(224, 224, 224);"));

  fraPanel_ = new QWidget(this);
  fraPanel_->setGeometry(kPageLeftPx, 0, Px(18000), Px(9000));
  fraPanel_->setAutoFillBackground(true);
  fraPanel_->setPalette(pal);
  lblFrame_ = Label(fraPanel_, QStringLiteral("Intervalo de demanda atual"), Px(150), Px(30), "MS Sans Serif", true);
  shpFrame_ = Box(fraPanel_, QRect(Px(120), Px(300), Px(8730), Px(1710)),
                  QStringLiteral("background: white; border: 1px solid rgb(192, 192, 192);"));
  info_ = new VexorInfoPanel(fraPanel_);
  info_->move(Px(300), Px(480));
  graph_ = new graph::xGraph(fraPanel_);
  graph_->setGeometry(0, Px(2160), Px(8850), Px(4695));
  graph_->SetProperty("ShowFrame", 0);
  graph_->hide();
  auto* summary = new graph::AbstractPicture(fraPanel_);
  summary->move(Px(9000), Px(165));
  picGraphAbstract_ = summary;
  fraLegend_ = new QWidget(fraPanel_);
  fraLegend_->setGeometry(Px(9000), Px(5940), Px(2400), Px(915));
  fraLegend_->setStyleSheet(QStringLiteral("background: rgb(247, 247, 247);"));
  const QString legends[] = {QStringLiteral("Ponta"), QStringLiteral("Fora de ponta indutivo"),
                             QStringLiteral("Fora de ponta capacitivo"), QStringLiteral("Ultrapassagem")};
  const QString colours[] = {QStringLiteral("rgb(255, 128, 0)"), QStringLiteral("rgb(0, 0, 255)"),
                             QStringLiteral("rgb(0, 128, 0)"), QStringLiteral("rgb(255, 0, 0)")};
  const int squareY[] = {105, 300, 495, 690};
  const int labelY[] = {60, 255, 450, 660};
  for (int i = 0; i < 4; ++i) {
    Box(fraLegend_, QRect(Px(120), Px(squareY[i]), Px(135), Px(135)),
        QStringLiteral("background: ") + colours[i] + ";");
    QLabel* l = Label(fraLegend_, legends[i], Px(330), Px(labelY[i]), "Tahoma", false);
    l->setStyleSheet(QStringLiteral("color: rgb(64, 64, 64); background: transparent;"));
    l->resize(Px(1995), Px(195));
  }

  connect(graph_, &graph::xGraph::MouseDown, this,
          [this](std::int32_t button, std::int32_t, float, float, std::int32_t element) {
            GraphMouseDown(button, element);
          });
  connect(graph_, &graph::xGraph::MouseUp, this,
          [this](std::int32_t button, std::int32_t, float, float, std::int32_t) { GraphMouseUp(button); });

  mEventHandler_ = std::make_unique<EventHandler>(
      [this](ObjectEventSource& s, std::int32_t code, const EventArgs& a) { ObjectEvent(s, code, a); });
  arrangeTimer_.setSingleShot(true);
  arrangeTimer_.setInterval(kArrangeDelayMs);
  connect(&arrangeTimer_, &QTimer::timeout, this, [this] { ArrangePanels(false); });

  suspended_ = true;
  resize(Px(16170), Px(8685));
  suspended_ = false;
  InitializeWindow(true);
}

frmUnit_Vexor::~frmUnit_Vexor() {
  // The listener dies with the window: no later event of the unit reaches it.
  suspended_ = true;
  Unbind();
}

// The listener itself lives as long as the window (an event may be running
// in it); only its registration follows the unit.
void frmUnit_Vexor::Withdraw() {
  if (unit_ != nullptr) unit_->EventHandlerRemove(*mEventHandler_, 4);
  unit_ = nullptr;
}

void frmUnit_Vexor::Unbind() {
  Withdraw();
  graph_->SetUnit(nullptr);
  info_->SetUnit(nullptr);
  if (connection_ != nullptr) connection_->SetUnit(nullptr);
  for (QWidget* page : {reports_, exportation_}) {
    if (auto* bound = dynamic_cast<IUnitPage_*>(page)) bound->SetUnit(nullptr);
  }
  prepared_.fill(false);
}

void frmUnit_Vexor::InitializeWindow(bool FirstLoad) {
  // A reload may have destroyed the unit the pages were showing.
  Unbind();
  unit_ = hooks_.UnitAt ? hooks_.UnitAt(FormIndex()) : nullptr;
  if (unit_ == nullptr) return;
  unit_->EventHandlerAdd(*mEventHandler_, 4);

  const std::string id = unit_->Id();
  const bool showId = hooks_.ShowIdEnabled ? hooks_.ShowIdEnabled() : true;
  setWindowTitle(QString::fromStdString(showId ? id + "   " + unit_->Identification() : unit_->Identification()));
  if (id.size() == 8)
    selector_->SetPanels(unit_->ConnPars().ConnType == ConnTypeWebServer ? 7 : 15);
  else if (id.size() == 13)
    selector_->SetPanels(7);

  if (FirstLoad) ArrangePanels(false);
  ShowPage(selector_->SelectedPanel());
}

void frmUnit_Vexor::Reload() { InitializeWindow(false); }

void frmUnit_Vexor::ObjectEvent(ObjectEventSource&, std::int32_t code, const EventArgs&) {
  if (code == -1) {
    // The unit is going away: nothing of it may be used any more.
    Unbind();
  } else if (code == 4) {
    // Mid-assembly (the progress window lets events in) the pages stay as
    // they are: the report source raises the event again when it is done.
    if (auto* registrar = dynamic_cast<Unit_Vexor*>(unit_); registrar != nullptr && registrar->ReportSource().Busy())
      return;
    Reload();
  }
}

QWidget* frmUnit_Vexor::Page(std::int32_t Panel) const {
  switch (Panel) {
    case 1: return fraPanel_;
    case 2: return reports_;
    case 4: return exportation_;
    case 8: return connection_;
    default: return nullptr;
  }
}

void frmUnit_Vexor::ShowPage(std::int32_t Panel) {
  const int slot = SlotOf(Panel);
  if (slot < 0 || unit_ == nullptr) return;
  bool& prepared = prepared_[static_cast<std::size_t>(slot)];
  switch (Panel) {
    case 1:
      if (!prepared) {
        prepared = true;
        info_->SetUnit(dynamic_cast<Unit_Vexor*>(unit_));
        graph_->SetUnit(unit_);
        graph_->SetProperty("OrthogonalMode", 1);
        graph_->show();
        graph::InstallSummaryPanel(*graph_, *static_cast<graph::AbstractPicture*>(picGraphAbstract_));
        graph_->ShowGraph(2);
      }
      break;
    case 2:
    case 4: {
      QWidget*& page = Panel == 2 ? reports_ : exportation_;
      if (!prepared) {
        prepared = true;
        if (page == nullptr && hooks_.CreatePage) {
          page = hooks_.CreatePage(Panel, this);
          if (page != nullptr) page->move(kPageLeftPx, 0);
        }
        if (auto* bound = dynamic_cast<IUnitPage_*>(page)) bound->SetUnit(unit_);
      }
      if (Panel == 2 && page != nullptr) {
        const QSize want(arranged_.width() - kPageLeftPx - 3, arranged_.height() - page->y() - 3);
        if (page->size() != want) SizePage(page, want);
      }
      break;
    }
    case 8:
      if (!prepared) {
        prepared = true;
        if (connection_ == nullptr) {
          connection_ = new xPanelConnection(this);
          connection_->setObjectName(QStringLiteral("xPanelConnection"));
          connection_->move(kPageLeftPx, 0);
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
  for (std::int32_t p : {1, 2, 4, 8}) {
    if (QWidget* w = Page(p)) w->setVisible(p == Panel);
  }
}

void frmUnit_Vexor::resizeEvent(QResizeEvent* event) {
  ChildWindowBase::resizeEvent(event);
  if (!suspended_) arrangeTimer_.start();
}

void frmUnit_Vexor::ArrangePanels(bool Force) {
  if (suspended_) return;
  const QSize size(std::max(width(), kMinClientW), std::max(height(), kMinClientH));
  if (!Force && size == arranged_) return;
  arranged_ = size;
  fraPanel_->resize(size.width() - kPageLeftPx + 2, size.height() + 4);
  if (reports_ != nullptr && reports_->isVisible())
    SizePage(reports_, QSize(size.width() - kPageLeftPx - 3, size.height() - reports_->y() - 3));
}

bool frmUnit_Vexor::ReadyToPrint() {
  switch (shownPage_) {
    case 1: return graph_->ReadyToPrint();
    case 2: {
      const auto* panel = dynamic_cast<xPanelReports*>(reports_);
      return panel != nullptr && panel->isVisible() && panel->ReadyToPrint();
    }
    default: return false;
  }
}

void frmUnit_Vexor::PrintContent() {
  if (shownPage_ == 1) {
    graph_->PrintGraph();
  } else if (shownPage_ == 2) {
    if (auto* panel = dynamic_cast<xPanelReports*>(reports_); panel != nullptr && panel->isVisible())
      panel->PrintReports();
  }
}

std::vector<GraphMenuItem> frmUnit_Vexor::MenuGraphsCreate(std::int32_t) {
  return BuildGraphsMenu(GetGraphsMenuTable(), graph_->Graph(), graph_->Props().OrthogonalMode);
}

void frmUnit_Vexor::MenuGraphs_Click(std::int32_t ItemId) {
  const std::int32_t code = ItemId - kMenuGraphBase;
  if (code >= 1 && code < 999) {
    graph_->ShowGraph(code);
  } else if (code == 999) {
    graph_->SetProperty("OrthogonalMode", graph_->Props().OrthogonalMode ? 0 : 1);
    graph_->ShowGraph(0);
  }
}

void frmUnit_Vexor::GraphMouseDown(std::int32_t Button, std::int32_t DataArrayElement) {
  if (Button == 1 && DataArrayElement != -1) {
    const QPoint at = QCursor::pos();
    barinfo::frmBarInfo::Instance().ShowBarInfo(3, at.x() * kTwips, at.y() * kTwips, DataArrayElement, *graph_);
  } else if (Button == 2) {
    setFocus();
    if (popup_ == nullptr) popup_ = new QMenu(this);
    FillGraphsMenu(popup_, MenuGraphsCreate(0), [this](std::int32_t id) { MenuGraphs_Click(id); });
    popup_->popup(QCursor::pos());
  }
}

void frmUnit_Vexor::GraphMouseUp(std::int32_t Button) {
  if (Button != 1) return;
  if (barinfo::frmBarInfo* popup = barinfo::frmBarInfo::Existing()) popup->hide();
}

VexorWindowHooks ProgramVexorWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                         const std::function<void(Unit_&, bool, bool)>& AddClient) {
  VexorWindowHooks h;
  h.UnitAt = [](std::int32_t index) -> Unit_* {
    const IWindowHost_* host = WindowHost();
    if (host == nullptr) return nullptr;
    const std::vector<Unit_*> units = host->HostedUnits();
    if (index < 0 || index >= static_cast<std::int32_t>(units.size())) return nullptr;
    return units[static_cast<std::size_t>(index)];
  };
  h.ShowIdEnabled = [] { return AppSettings.ShowIdEnabled; };
  h.Connect = [mainWindow, AddClient](Unit_& unit, QWidget*) {
    const IWindowHost_* host = WindowHost();
    (void)frmModemConnectionOptions::ShowForm(unit, host != nullptr ? host->HostedUnits() : std::vector<Unit_*>{},
                                              AddClient, mainWindow);
  };
  h.Disconnect = RemoveClient;
  h.CreatePage = [mainWindow](std::int32_t Page, QWidget* parent) -> QWidget* {
    if (Page == 2) return new VexorReportsPage(mainWindow, parent);
    if (Page == 4) return new VexorExportationPage(parent);
    return nullptr;
  };
  return h;
}

void RegisterVexorUnitWindow(VexorWindowHooks hooks) {
  for (std::int32_t type : {-3, -1, 0, 1, 2, 3}) {
    RegisterUnitWindow(type, [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_Vexor(index, hooks); });
  }
}

}  // namespace vexor
