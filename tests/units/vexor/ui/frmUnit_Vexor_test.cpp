// The registrar unit window offscreen over a fake unit: pages, caption,
// arrangement, graphs menu, bar popup, the unit's events and printing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "../../../views/graph/catalogue_units_fixture.h"
#include "ui/GraphsMenu.h"
#include "ui/IUnitPage_.h"
#include "units/framework/cConnPars.h"
#include "units/vexor/ui/frmUnit_Vexor.h"
#include "views/barinfo/frmBarInfo.h"
#include "views/graph/xGraph.h"
#include "views/panels/xPanelConnection.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

using graph::test::RegistrarUnit;

// A registrar meter or a virtual unit with the Id and link kind it is given.
struct VexorWindowUnit : RegistrarUnit {
  std::string id = "00000101";
  std::string Id(bool = false) const override { return id; }
  std::string Identification() const override { return "Subestação 1"; }
  using cUnitBase::RaiseUnitEvent;
};

// A page that shows the unit it is bound to.
struct BoundPage : QWidget, IUnitPage_ {
  using QWidget::QWidget;
  void SetUnit(Unit_* u) override { unit = u; }
  Unit_* unit = nullptr;
};

struct HostedVexor {
  VexorWindowUnit unit;
  // What the program's unit list holds at index 0.
  Unit_* listed = &unit;
  bool showId = true;
  int connects = 0, disconnects = 0;
  BoundPage* reports = nullptr;
  UnitWindowHooks Hooks() {
    UnitWindowHooks h;
    h.UnitAt = [this](std::int32_t i) -> Unit_* { return i == 0 ? listed : nullptr; };
    h.ShowIdEnabled = [this] { return showId; };
    h.Connect = [this](Unit_&, QWidget*) { ++connects; };
    h.Disconnect = [this](Unit_&) { ++disconnects; };
    h.CreatePage = [this](std::int32_t page, QWidget* parent) -> QWidget* {
      if (page != 2) return nullptr;
      reports = new BoundPage(parent);
      return reports;
    };
    return h;
  }
};

int PanelCount(frmUnit_Vexor& w) { return w.PanelSelector()->Model().PanelCount(); }

TEST(frmUnit_Vexor, PagesByIdAndLinkAndTheCaption) {
  struct Case {
    const char* id;
    std::int32_t connType;
    int panels;
  } const cases[] = {{"00000101", ConnTypeSerial, 4},
                     {"00000101", ConnTypeWebServer, 3},
                     {"00000101", ConnTypeModem, 4},
                     {"0000010000001", ConnTypeSerial, 3}};
  for (const Case& c : cases) {
    HostedVexor h;
    h.unit.id = c.id;
    h.unit.ConnPars().ConnType = c.connType;
    frmUnit_Vexor w(0, h.Hooks());
    EXPECT_EQ(PanelCount(w), c.panels) << c.id << " " << c.connType;
    EXPECT_EQ(w.windowTitle().toStdString(), std::string(c.id) + "   Subestação 1");
  }
  HostedVexor h;
  h.showId = false;
  frmUnit_Vexor w(0, h.Hooks());
  EXPECT_EQ(w.windowTitle().toStdString(), "Subestação 1");
  // The graph page first, with graph 2 and the legend.
  EXPECT_EQ(w.PanelSelector()->SelectedPanel(), 1);
  EXPECT_EQ(w.Graph()->Graph(), 2);
  EXPECT_EQ(w.Graph()->Unit(), &h.unit);
  EXPECT_TRUE(w.Graph()->Props().OrthogonalMode);
  EXPECT_EQ(w.Graph()->AbstractPicture(), w.SummaryPicture());
  QStringList legend;
  for (QLabel* l : w.GraphPage()->findChildren<QLabel*>()) legend << l->text();
  for (const char* t :
       {"Ponta", "Fora de ponta indutivo", "Fora de ponta capacitivo", "Ultrapassagem", "Intervalo de demanda atual"})
    EXPECT_TRUE(legend.contains(QString::fromUtf8(t))) << t;
}

// The first drawing of the graph page comes before the control has its
// size; the window must still show its graph (frame, axes and bars) as soon
// as it is on screen, not after another graph was picked.
TEST(frmUnit_Vexor, ANewWindowShowsItsGraphAfterTheFirstTurnOfTheLoop) {
  HostedVexor h;
  QWidget host;
  host.resize(1366, 768);
  auto* w = new frmUnit_Vexor(0, h.Hooks(), &host);
  host.show();
  QCoreApplication::processEvents();
  graph::xGraph& g = *w->Graph();
  ASSERT_TRUE(g.isVisible());
  EXPECT_EQ(g.Image().size(), g.picGraph()->size());
  const QImage shown = g.picGraph()->grab().toImage();
  const QColor back = graph::ToQColor(g.Props().BackColor);
  const QColor bar = graph::ToQColor(g.Props().BarOutPeakColor);
  int ink = 0, bars = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QColor c = shown.pixelColor(x, y);
      if (c != back) ++ink;
      if (c == bar) ++bars;
    }
  EXPECT_GT(ink, shown.width()) << "the picture is blank";
  EXPECT_GT(bars, 0) << "no bar is drawn";
}

TEST(frmUnit_Vexor, ArrangementSizesPagesAndWaitsForTheDragToEnd) {
  HostedVexor h;
  frmUnit_Vexor w(0, h.Hooks());
  w.resize(400, 200);
  w.ArrangePanels(false);
  EXPECT_EQ(w.ArrangedSize(), QSize(542, 301));
  EXPECT_EQ(w.GraphPage()->size(), QSize(542 - 44 + 2, 301 + 4));

  w.resize(900, 600);
  w.ArrangePanels(false);
  w.ShowPage(2);
  ASSERT_NE(h.reports, nullptr);
  EXPECT_TRUE(h.reports->isVisibleTo(&w));
  EXPECT_FALSE(w.GraphPage()->isVisibleTo(&w));
  EXPECT_EQ(h.reports->geometry(), QRect(44, 0, 900 - 44 - 3, 600 - 3));
  w.ShowPage(1);
  EXPECT_FALSE(h.reports->isVisibleTo(&w));
  // The exportation page has no panel yet: it shows nothing.
  w.ShowPage(4);
  EXPECT_EQ(w.Page(4), nullptr);
  EXPECT_FALSE(w.GraphPage()->isVisibleTo(&w));
}

TEST(frmUnit_Vexor, ABurstOfResizesIsArrangedOnceWhenItStops) {
  HostedVexor h;
  QWidget host;  // the main window's area: a child resizes at once
  host.resize(1200, 800);
  auto* w = new frmUnit_Vexor(0, h.Hooks(), &host);
  host.show();
  w->resize(900, 600);
  QTRY_COMPARE(w->ArrangedSize(), QSize(900, 600));
  for (int i = 0; i < 5; ++i) w->resize(700 + 10 * i, 500);
  EXPECT_EQ(w->ArrangedSize(), QSize(900, 600));
  QTRY_COMPARE(w->ArrangedSize(), QSize(740, 500));
}

TEST(frmUnit_Vexor, GraphsMenuMarksTheGraphOnShowAndTogglesOrthogonalMode) {
  HostedVexor h;
  frmUnit_Vexor w(0, h.Hooks());
  w.show();
  w.Graph()->PictureMouseDown(2, 0, 500, 500);
  QMenu* menu = w.GraphsPopup();
  ASSERT_NE(menu, nullptr);
  QAction* current = nullptr;
  std::function<void(QMenu*)> find = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->menu() != nullptr) find(a->menu());
      if (a->data().toInt() == kMenuGraphBase + 2) current = a;
    }
  };
  find(menu);
  ASSERT_NE(current, nullptr);
  EXPECT_TRUE(current->isChecked());
  EXPECT_FALSE(current->isEnabled());
  menu->hide();

  w.MenuGraphs_Click(kMenuGraphBase + 29);
  EXPECT_EQ(w.Graph()->Graph(), 29);
  w.MenuGraphs_Click(kMenuOrthogonal);
  EXPECT_FALSE(w.Graph()->Props().OrthogonalMode);
  EXPECT_EQ(w.Graph()->Graph(), 29);
  w.MenuGraphs_Click(kMenuGraphBase + 1200);
  EXPECT_EQ(w.Graph()->Graph(), 29);
  EXPECT_TRUE(w.ReadyToPrint());
  w.ShowPage(8);
  EXPECT_FALSE(w.ReadyToPrint());
}

TEST(frmUnit_Vexor, BarPressShowsTheDetailAndReleaseHidesIt) {
  HostedVexor h;
  frmUnit_Vexor w(0, h.Hooks());
  w.resize(1000, 600);
  w.show();
  w.Graph()->ShowGraph(1);
  const auto& rects = w.Graph()->State().BarHitRects;
  ASSERT_GE(rects.size(), 2u);
  const graph::HitRect& r = rects[1];
  QCursor::setPos(800, 700);
  w.Graph()->PictureMouseDown(1, 0, static_cast<float>((r.Left + r.Right) / 2),
                              static_cast<float>((r.Top + r.Bottom) / 2));
  barinfo::frmBarInfo* popup = barinfo::frmBarInfo::Existing();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->geometry().bottomRight(), QCursor::pos() - QPoint(1, 1));
  w.Graph()->PictureMouseUp(1, 0, 0);
  EXPECT_FALSE(popup->isVisible());
  // No bar under the press: no popup.
  w.Graph()->PictureMouseDown(1, 0, -50, 500);
  EXPECT_FALSE(popup->isVisible());
  w.Graph()->PictureMouseUp(1, 0, 0);
}

TEST(frmUnit_Vexor, UnitEventsRebindAndAClosedWindowHearsNothing) {
  HostedVexor h;
  auto* w = new frmUnit_Vexor(0, h.Hooks());
  w->MenuGraphs_Click(kMenuGraphBase + 5);
  w->ShowPage(8);
  w->ShowPage(1);
  ASSERT_EQ(w->Graph()->Graph(), 5);
  h.unit.RaiseUnitEvent(4);
  EXPECT_EQ(w->Graph()->Graph(), 2);
  EXPECT_EQ(w->PanelSelector()->SelectedPanel(), 1);
  // The connection page's buttons reach the hooks.
  w->ShowPage(8);
  ASSERT_NE(w->ConnectionPanel(), nullptr);
  EXPECT_EQ(w->ConnectionPanel()->Unit(), &h.unit);
  Q_EMIT w->ConnectionPanel()->Connect();
  Q_EMIT w->ConnectionPanel()->Disconnect();
  EXPECT_EQ(h.connects, 1);
  EXPECT_EQ(h.disconnects, 1);
  delete w;
  // Under ASan a listener left behind would be a use after free here.
  h.unit.RaiseUnitEvent(4);
  h.unit.RaiseUnitEvent(-1);
}

TEST(frmUnit_Vexor, UnitGoingAwayUnbindsEverything) {
  HostedVexor h;
  frmUnit_Vexor w(0, h.Hooks());
  h.unit.RaiseUnitEvent(-1);
  EXPECT_EQ(w.Unit(), nullptr);
  EXPECT_EQ(w.Graph()->Unit(), nullptr);
  h.unit.RaiseUnitEvent(4);
  EXPECT_EQ(w.Unit(), nullptr);
}

// The pages hold the unit only through the window: a reload that replaced or
// removed the unit leaves no page on the old one.
TEST(frmUnit_Vexor, PagesFollowTheWindowsBindingThroughEventsAndReloads) {
  HostedVexor h;
  frmUnit_Vexor w(0, h.Hooks());
  w.ShowPage(2);
  ASSERT_NE(h.reports, nullptr);
  EXPECT_EQ(h.reports->unit, &h.unit);
  w.ShowPage(8);
  EXPECT_EQ(w.ConnectionPanel()->Unit(), &h.unit);

  h.unit.RaiseUnitEvent(-1);
  EXPECT_EQ(h.reports->unit, nullptr);
  EXPECT_EQ(w.ConnectionPanel()->Unit(), nullptr);

  // The reload puts another unit at the window's index: the selector's page
  // (the graph) shows it at once, the others once shown again.
  VexorWindowUnit replacement;
  h.listed = &replacement;
  w.Reload();
  EXPECT_EQ(w.Unit(), &replacement);
  EXPECT_EQ(w.Graph()->Unit(), &replacement);
  EXPECT_EQ(h.reports->unit, nullptr);
  EXPECT_EQ(w.ConnectionPanel()->Unit(), nullptr);
  w.ShowPage(2);
  EXPECT_EQ(h.reports->unit, &replacement);
  w.ShowPage(8);
  EXPECT_EQ(w.ConnectionPanel()->Unit(), &replacement);
  w.ShowPage(2);

  // A reload that finds no unit at the index drops it from every page.
  h.listed = nullptr;
  w.Reload();
  EXPECT_EQ(w.Unit(), nullptr);
  EXPECT_EQ(h.reports->unit, nullptr);
  EXPECT_EQ(w.ConnectionPanel()->Unit(), nullptr);
  EXPECT_EQ(w.Graph()->Unit(), nullptr);
}

}  // namespace
}  // namespace vexor
