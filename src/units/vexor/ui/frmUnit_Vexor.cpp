/*
 * Shows one unit in a window whose main page holds the interval panel, the graph, its summary and
 * a legend. The constructor builds these widgets once; PrepareMainPage later gives them the unit
 * and UnbindUnit takes it away. Resizes pass through a single-shot timer to ArrangePanels, which
 * records the size in arranged_; PageShown reads it to size the reports page when that page
 * appears. While suspended_ is set, nothing is arranged. The free functions at the end supply the
 * pages and register the window for its unit types.
 */
#include "units/vexor/ui/frmUnit_Vexor.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>
#include <string_view>

#include "platform/TextMeasure.h"
#include "reports/ui/xPanelReports.h"
#include "ui/GraphsMenu.h"
#include "units/framework/Unit_.h"
#include "units/framework/cConnPars.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/vexor/VexorReportSource.h"
#include "units/vexor/ui/VexorExportationPage.h"
#include "units/vexor/ui/VexorInfoPanel.h"
#include "units/vexor/ui/VexorReportsPage.h"
#include "views/graph/SummaryPanel.h"
#include "views/graph/xGraph.h"

namespace vexor {
namespace {

constexpr int kTwips = kUnitWindowTwips;
constexpr int Px(int twips) { return TwipsToPixels(twips); }
constexpr int kPageLeftPx = kUnitWindowPageLeft;
// Smallest size ArrangePanels works with: a window of 400 by 500 pixels is laid out as 542 by 500,
// so the pages never get a negative or cramped size from a tiny window.
constexpr int kMinClientW = 542;
constexpr int kMinClientH = 301;
// A drag sends many resizes; the arrangement waits for them to stop.
constexpr int kArrangeDelayMs = 120;

QLabel* Label(QWidget* parent, const QString& text, int x, int y, std::string_view font, bool bold) {
  auto* l = new QLabel(text, parent);
  l->setFont(DesignFont(font, 8.25, bold));
  l->setStyleSheet(QStringLiteral("color: rgb(64, 64, 64);"));
  l->move(x, y);
  // Measured after the font is set, since the size depends on it.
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

}  // namespace

frmUnit_Vexor::frmUnit_Vexor(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : UnitWindowFrame("frmUnit_Vexor", FormIndex, std::move(hooks), EventGroupUnit, parent) {
  setWindowTitle(QStringLiteral("Vexor MW7, MW3, TZK, QN"));

  QWidget* fraPanel = MainPage();
  fraPanel->setGeometry(kPageLeftPx, 0, Px(18000), Px(9000));
  lblFrame_ = Label(fraPanel, QStringLiteral("Intervalo de demanda atual"), Px(150), Px(30), "MS Sans Serif", true);
  shpFrame_ = Box(fraPanel, QRect(Px(120), Px(300), Px(8730), Px(1710)),
                  QStringLiteral("background: white; border: 1px solid rgb(192, 192, 192);"));
  info_ = new VexorInfoPanel(fraPanel);
  info_->move(Px(300), Px(480));
  graph_ = new graph::xGraph(fraPanel);
  graph_->setGeometry(0, Px(2160), Px(8850), Px(4695));
  graph_->SetProperty("ShowFrame", 0);
  // Hidden until PrepareMainPage has given it a unit.
  graph_->hide();
  auto* summary = new graph::AbstractPicture(fraPanel);
  summary->move(Px(9000), Px(165));
  // The member is a plain QWidget pointer, but PrepareMainPage casts it back to AbstractPicture
  // without a check, so it must always hold that type.
  picGraphAbstract_ = summary;
  fraLegend_ = new QWidget(fraPanel);
  fraLegend_->setGeometry(Px(9000), Px(5940), Px(2400), Px(915));
  fraLegend_->setStyleSheet(QStringLiteral("background: rgb(247, 247, 247);"));
  const QString legends[] = {QStringLiteral("Ponta"), QStringLiteral("Fora de ponta indutivo"),
                             QStringLiteral("Fora de ponta capacitivo"), QStringLiteral("Ultrapassagem")};
  const QString colours[] = {QStringLiteral("rgb(255, 128, 0)"), QStringLiteral("rgb(0, 0, 255)"),
                             QStringLiteral("rgb(0, 128, 0)"), QStringLiteral("rgb(255, 0, 0)")};
  const int squareY[] = {105, 300, 495, 690};
  const int labelY[] = {60, 255, 450, 660};
  // The four arrays are read in step: entry i gives the text, colour and heights of one legend
  // line, so a new line needs an entry in each and a higher loop limit.
  for (int i = 0; i < 4; ++i) {
    Box(fraLegend_, QRect(Px(120), Px(squareY[i]), Px(135), Px(135)),
        QStringLiteral("background: ") + colours[i] + ";");
    QLabel* l = Label(fraLegend_, legends[i], Px(330), Px(labelY[i]), "Tahoma", false);
    // Replaces the whole style set by Label, so the text colour has to be repeated here.
    l->setStyleSheet(QStringLiteral("color: rgb(64, 64, 64); background: transparent;"));
    l->resize(Px(1995), Px(195));
  }
  AttachGraph(*graph_, 3);

  arrangeTimer_.setSingleShot(true);
  arrangeTimer_.setInterval(kArrangeDelayMs);
  connect(&arrangeTimer_, &QTimer::timeout, this, [this] { ArrangePanels(false); });

  // Keeps a resize event delivered during this call from starting the timer. The flag is cleared
  // before LoadUnitView because ArrangePanels returns at once while it is set.
  suspended_ = true;
  resize(Px(16170), Px(8685));
  suspended_ = false;
  LoadUnitView(true);
}

frmUnit_Vexor::~frmUnit_Vexor() {
  // The listener dies with the window: no later event of the unit reaches it.
  suspended_ = true;
  // Done in this body because a virtual call made later, from a base destructor, would no longer
  // reach this class's UnbindUnit. The graph and the info panel are child widgets and still exist
  // here.
  Unbind();
}

void frmUnit_Vexor::UnbindUnit() {
  graph_->SetUnit(nullptr);
  info_->SetUnit(nullptr);
}

// The length of the Id decides: 8 characters give 15, or 7 for a web server connection; 13 give 7
// whatever the connection; any other length gives 0. 7 is the sum of the page numbers 1, 2 and 4
// used in this file, and 15 adds 8.
std::int32_t frmUnit_Vexor::Panels(Unit_& unit) {
  const std::string id = unit.Id();
  if (id.size() == 8) return unit.ConnPars().ConnType == ConnTypeWebServer ? 7 : 15;
  if (id.size() == 13) return 7;
  return 0;
}

void frmUnit_Vexor::BindUnit(Unit_&, bool FirstLoad) {
  if (FirstLoad) ArrangePanels(false);
}

void frmUnit_Vexor::UnitEvent(std::int32_t code, const EventArgs&) {
  if (code != ObjectEventCode::SettingsLoaded) return;
  // Mid-assembly (the progress window lets events in) the pages stay as
  // they are: the report source raises the event again when it is done.
  if (auto* registrar = dynamic_cast<Unit_Vexor*>(Unit()); registrar != nullptr && registrar->ReportSource().Busy())
    return;
  Reload();
}

void frmUnit_Vexor::PrepareMainPage(Unit_& unit) {
  // A unit of another class gives null here, so the info panel is left without a unit while the
  // graph still gets it.
  info_->SetUnit(dynamic_cast<Unit_Vexor*>(&unit));
  graph_->SetUnit(&unit);
  graph_->SetProperty("OrthogonalMode", 1);
  graph_->show();
  graph::InstallSummaryPanel(*graph_, *static_cast<graph::AbstractPicture*>(picGraphAbstract_));
  graph_->ShowGraph(2);
}

void frmUnit_Vexor::PageShown(std::int32_t Panel) {
  QWidget* page = Page(2);
  // ArrangePanels skips the reports page while it is hidden, so its size may be out of date when
  // it appears. The size wanted follows the last arrangement: with a height of 600 and the page at
  // y 30, it is 600 - 30 - 3 = 567. An equal size avoids a second layout.
  if (Panel != 2 || page == nullptr) return;
  const QSize want(arranged_.width() - kPageLeftPx - 3, arranged_.height() - page->y() - 3);
  if (page->size() != want) SizePage(page, want);
}

void frmUnit_Vexor::resizeEvent(QResizeEvent* event) {
  UnitWindowFrame::resizeEvent(event);
  // Starting a running timer restarts it, so the pages are arranged 120 ms after the last resize
  // of a burst.
  if (!suspended_) arrangeTimer_.start();
}

void frmUnit_Vexor::ArrangePanels(bool Force) {
  if (suspended_) return;
  const QSize size(std::max(width(), kMinClientW), std::max(height(), kMinClientH));
  // arranged_ starts as an invalid size, which no clamped size can equal, so the first call always
  // goes through. Force skips this test but not the one on suspended_.
  if (!Force && size == arranged_) return;
  arranged_ = size;
  MainPage()->resize(size.width() - kPageLeftPx + 2, size.height() + 4);
  QWidget* reports = Page(2);
  if (reports != nullptr && reports->isVisible())
    SizePage(reports, QSize(size.width() - kPageLeftPx - 3, size.height() - reports->y() - 3));
}

bool frmUnit_Vexor::ReadyToPrint() {
  switch (ShownPage()) {
    case 1: return graph_->ReadyToPrint();
    case 2: {
      // The panel must be on screen and report that it prints; a missing page gives false.
      const auto* panel = dynamic_cast<xPanelReports*>(Page(2));
      return panel != nullptr && panel->isVisible() && panel->PrintsReports();
    }
    default: return false;
  }
}

void frmUnit_Vexor::PrintContent() {
  if (ShownPage() == 1) {
    graph_->PrintGraph();
  } else if (ShownPage() == 2) {
    if (auto* panel = dynamic_cast<xPanelReports*>(Page(2)); panel != nullptr && panel->isVisible())
      panel->PrintReports(false);
  }
}

std::vector<GraphMenuItem> frmUnit_Vexor::MenuGraphsCreate(std::int32_t) {
  // Built from the graph and mode of the moment, so the menu has to be created again after either
  // changes.
  return BuildGraphsMenu(GetGraphsMenuTable(), graph_->Graph(), graph_->Props().OrthogonalMode);
}

void frmUnit_Vexor::MenuGraphs_Click(std::int32_t ItemId) {
  // Codes 1 to 998 are graph numbers, so kMenuGraphBase + 2 shows the same graph as
  // PrepareMainPage. 999 switches the orthogonal mode, and other codes do nothing.
  const std::int32_t code = ItemId - kMenuGraphBase;
  if (code >= 1 && code < 999) {
    graph_->ShowGraph(code);
  } else if (code == 999) {
    graph_->SetProperty("OrthogonalMode", graph_->Props().OrthogonalMode ? 0 : 1);
    graph_->ShowGraph(0);
  }
}

UnitWindowHooks ProgramVexorWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                        const std::function<void(Unit_&, bool, bool)>& AddClient,
                                        IReportDialogs_& dialogs) {
  // The page factory keeps the mainWindow pointer and a reference to dialogs, so both must outlive
  // the hooks. Pages other than 2 and 4 give null.
  return ProgramUnitWindowHooks(mainWindow, RemoveClient, AddClient,
                                [mainWindow, &dialogs](std::int32_t Page, QWidget* parent) -> QWidget* {
                                  if (Page == 2) return new VexorReportsPage(dialogs, mainWindow, parent);
                                  if (Page == 4) return new VexorExportationPage(parent);
                                  return nullptr;
                                });
}

void RegisterVexorUnitWindow(UnitWindowHooks hooks) {
  // Type -2 is left out. Each factory holds its own copy of the hooks and copies it again for
  // every window it opens.
  for (std::int32_t type : {-3, -1, 0, 1, 2, 3}) {
    RegisterUnitWindow(type, [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_Vexor(index, hooks); });
  }
}

}  // namespace vexor
