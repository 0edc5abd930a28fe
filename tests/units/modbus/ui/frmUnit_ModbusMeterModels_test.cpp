// The windows of the ABB IDM96 (the older fixed design) and the Kron MultK
// (the meter window) over units loaded from their databases.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/TextMeasure.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_ABB_IDM96.h"
#include "units/modbus/modUnit_Kron_MultK.h"
#include "units/modbus/ui/frmUnit_ModbusMeter.h"
#include "reports/ui/RecordingDialogs.h"
#include "units/vexor/Unit_Vexor.h"
#include "views/graph/SummaryPanel.h"
#include "views/graph/xGraph.h"
#include "views/panels/xCaption.h"
#include "views/panels/xGraphPhasorial.h"
#include "views/panels/xPanelConnection.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

// Checks two window designs built on the same meter window code: first the layout table of the
// fixed design as plain data, then real windows over units loaded from databases made for the
// test. The fixture supplies the hooks through which a window finds its unit, makes its pages and
// asks for a connection, and it records those requests instead of opening a port. Positions in the
// tables are in twips, so the window tests convert them before comparing them with widget
// geometry.
constexpr int Px(int twips) { return TwipsToPixels(twips); }

TEST(ModbusMeterWindowModel, TheFixedLayout) {
  const ModbusWindowLayout& l = kModbusMeterFixedWindowLayout;
  // Both feeds must give the same page, since this layout has no web-fed variant.
  for (bool webFed : {false, true}) {
    const ModbusGraphsPage page = ModbusGraphsPageOf(l, webFed);
    EXPECT_EQ(page.Boxes, 15u);
    EXPECT_TRUE(page.Phasor);
    EXPECT_FALSE(page.Summary);
    EXPECT_EQ(page.GraphTop, 3780);
    EXPECT_EQ(page.GraphHeight, 3900);
    EXPECT_FALSE(ModbusWebFedLayout(l, webFed));
  }
  // The same question put to the other layout gives true, so the false above comes from the layout
  // and not from the feed argument.
  EXPECT_TRUE(ModbusWebFedLayout(kModbusMeterWindowLayout, true));
  const std::int32_t tops[] = {15, 648, 1275, 1908, 2535};
  // Five rows of three: i / 3 picks the row and i % 3 the column. Box 14 is row 4, column 2, so
  // its top is 2535 and its left 4080.
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(l.Boxes[i].Top, tops[i / 3]) << i;
    EXPECT_EQ(l.Boxes[i].Left, 2040 * static_cast<std::int32_t>(i % 3)) << i;
    // The same quantities and captions as the meter window's.
    EXPECT_EQ(l.Boxes[i].Var, kModbusMeterWindowLayout.Boxes[i].Var) << i;
    // The heads are C strings, so they are compared by their text and not by address.
    EXPECT_STREQ(l.Boxes[i].Head, kModbusMeterWindowLayout.Boxes[i].Head) << i;
  }
  EXPECT_EQ(l.GraphWidth, 10920);
  EXPECT_EQ(l.FirstGraph, 1);
  EXPECT_EQ(ModbusPrintTarget(1, false), 0) << "the graph does not print";
  EXPECT_EQ(ModbusPrintTarget(2, false), 2);
}

// Keeps the data home, the clock and the hooks' records for one test. The units and windows are
// locals of the tests and are destroyed before these members, which their callbacks use through
// this.
class ModelWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    savedOffset = ServerTimeOffset;
  }
  void TearDown() override { ServerTimeOffset = savedOffset; }
  // The registrar comes first, because the unit is loaded through it as "001234-1" while its own
  // database is kept under "001234".
  void LoadIDM96(Unit_ABB_IDM96& u, const test::SettingsValues& values) {
    registrar = std::make_unique<test::LoadedRegistrarMeter>("001234-1");
    ASSERT_TRUE(registrar->ready);
    ASSERT_TRUE(test::CreateMeterDatabase("001234", values, kABBIDM96Model).ok());
    ASSERT_TRUE(u.LoadSettings("001234", "001234-1", 0));
    u.Clock([this] { return tick; });
  }
  // Index 0 gives the unit and other indexes give null; with a null unit the window finds none at
  // all.
  UnitWindowHooks Hooks(Unit_* unit) {
    UnitWindowHooks h;
    h.UnitAt = [unit](std::int32_t i) -> Unit_* { return i == 0 ? unit : nullptr; };
    h.ShowIdEnabled = [] { return true; };
    h.CreatePage = ModbusMeterPages(test::SharedReportDialogs());
    h.Connect = [this](Unit_& u, QWidget*) { connected.push_back(&u); };
    h.Disconnect = [this](Unit_& u) { disconnected.push_back(&u); };
    return h;
  }
  void Shot(QWidget& w, const char* name) { test::WindowShot(w, name); }

  test::TempDir dir;
  // Declared after dir, whose path it needs when it is constructed.
  test::DataHome home{dir.path()};
  double savedOffset = 0;
  // The unit's clock in milliseconds. It is read at the time of the call, and stands still unless
  // a test changes it.
  double tick = 5000;
  std::unique_ptr<test::LoadedRegistrarMeter> registrar;
  std::vector<Unit_*> connected, disconnected;
};

// Fed by the web server or not, the IDM96 shows its one layout.
TEST_F(ModelWindow, IDM96OlderLayout) {
  Unit_ABB_IDM96 unit;
  LoadIDM96(unit, {{"Identificação", DaoValue(std::string("Bloco B"))}, {"Conexão", 2}});
  frmUnit_ABB_IDM96 w(0, Hooks(&unit));
  // The title pads the number to eight digits and leaves out the registrar's "-1".
  EXPECT_EQ(w.windowTitle().toStdString(), "00001234   Bloco B");
  EXPECT_FALSE(w.WebFedLayout());
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 4);
  ASSERT_EQ(w.ValueBoxes().size(), 15u);
  for (xCaption* box : w.ValueBoxes()) EXPECT_TRUE(box->isVisibleTo(&w));
  // Box 3 opens the second row, box 9 the fourth, and box 14 ends the fifth.
  EXPECT_EQ(w.ValueBoxes()[3]->geometry().topLeft(), QPoint(0, Px(648)));
  EXPECT_EQ(w.ValueBoxes()[9]->geometry().topLeft(), QPoint(0, Px(1908)));
  EXPECT_EQ(w.ValueBoxes()[14]->geometry().topLeft(), QPoint(Px(4080), Px(2535)));
  ASSERT_NE(w.Phasor(), nullptr);
  EXPECT_TRUE(w.Phasor()->isVisibleTo(&w));
  // At 15 twips to the pixel this is 252 down, 728 wide and 260 high.
  EXPECT_EQ(w.Graph()->geometry(), QRect(0, Px(3780), Px(10920), Px(3900)));
  EXPECT_FALSE(w.Summary()->isVisibleTo(&w));
  EXPECT_EQ(w.Graph()->Graph(), 1);
  Shot(w, "idm96_values");

  // A reload keeps the page and redraws the graph shown.
  w.MenuGraphs_Click(4002);
  // Menu ids count from 4000, and the third entry, 4002, stands for graph 6.
  EXPECT_EQ(w.Graph()->Graph(), 6);
  EXPECT_FALSE(w.ReadyToPrint()) << "only the reports print";
  // Both events reload the window. Graph 6 is not the one it opened with, so a fall back to graph
  // 1 would show.
  for (std::int32_t code : {ObjectEventCode::SettingsLoaded, ObjectEventCode::BillingStored}) {
    unit.DispatchListenerEvent(code);
    EXPECT_EQ(w.Graph()->Graph(), 6) << code;
  }
  // The user picks the reports (the second button) in the selector.
  QTest::mouseClick(w.PanelSelector(), Qt::LeftButton, {}, QPoint(10, PanelSelectorModel::kButtonPx * 3 / 2));
  // Pages are numbered 1, 2, 4 and 8 in the order of the buttons, so the second button shows page
  // 2.
  ASSERT_EQ(w.ShownPage(), 2);
  w.Reload();
  EXPECT_EQ(w.ShownPage(), 2);
  EXPECT_EQ(w.Graph()->Graph(), 6);

  // The connection panel connects and disconnects the unit as the other windows do.
  w.ShowPage(8);
  ASSERT_NE(w.ConnectionPanel(), nullptr);
  Q_EMIT w.ConnectionPanel()->Connect();
  Q_EMIT w.ConnectionPanel()->Disconnect();
  // Comparing whole vectors also proves that a press of either button made one request and not
  // several.
  EXPECT_EQ(connected, std::vector<Unit_*>{&unit});
  EXPECT_EQ(disconnected, std::vector<Unit_*>{&unit});
  Shot(w, "idm96_connection");
}

TEST_F(ModelWindow, MultKIsTheMeterWindow) {
  Unit_Kron_MultK unit;
  ASSERT_TRUE(test::CreateMeterDatabase("00004711", {{"Identificação", DaoValue(std::string("Bomba 2"))}},
                                        kKronMultKModel)
                  .ok());
  ASSERT_TRUE(unit.LoadSettings("00004711", "", 0));
  frmUnit_Kron_MultK w(0, Hooks(&unit));
  EXPECT_EQ(w.windowTitle().toStdString(), "00004711   Bomba 2");
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 4);
  // The graph is 8850 twips wide here against 10920 in the fixed design, which hides the summary
  // shown in this one.
  EXPECT_EQ(w.Graph()->geometry(), QRect(0, Px(3780), Px(8850), Px(3900)));
  EXPECT_TRUE(w.Summary()->isVisibleTo(&w));
  EXPECT_EQ(w.Graph()->Graph(), 2);
  // Its values read: the frequency and the voltages of the meter's singles.
  ServerTimeOffset = DateTimeSerial(2024, 5, 17, 8, 0, 0) * 86400000.0 - tick;
  // The offset above was worked out with this same tick, so the unit's server time is exactly
  // 08:00:00.
  unit.Clock([this] { return tick; });
  (void)unit.ConnGetNextMessage();
  // The pairs are a register and its value. The first four registers go up by two, as a single
  // takes two 16-bit Modbus registers. The number 4711 is the unit's own id without its zeros.
  const ByteString answer =
      test::MultKAnswer(1, 4711, {{14, 60.0F}, {16, 127.0F}, {18, 127.0F}, {20, 127.0F}, {52, 1234.5F}});
  (void)unit.ConnProcessResponse(answer, static_cast<std::int32_t>(answer.size()), false);
  // The window was open before the answer came, so its label was updated by the unit's event and
  // not by a reload.
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "2024.05.17  08:00:00");
  EXPECT_FALSE(w.ValueBoxes()[9]->ShownValue().isEmpty());
  Shot(w, "multk_values");
}

TEST_F(ModelWindow, OpenedForTheirTypes) {
  // The factories are kept globally, so what earlier tests registered is dropped first.
  ClearWindowFactories();
  // A null unit suffices here: the windows must open even when the hook finds nothing at their
  // index.
  RegisterModbusMeterWindows(Hooks(nullptr));
  for (const auto& [type, name] : {std::pair<std::int32_t, const char*>{61, "frmUnit_ABB_IDM96"},
                                   std::pair<std::int32_t, const char*>{32, "frmUnit_Kron_MultK"}}) {
    const ChildWindowFactory* factory = UnitWindowFactory(type);
    ASSERT_NE(factory, nullptr) << type;
    IChildWindow_* w = (*factory)(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Name(), name);
    // The factory hands over a plain pointer, so the test deletes the window itself, through its
    // widget.
    delete w->Widget();
  }
  // The registered hooks hold this fixture's address and must not outlast it.
  ClearWindowFactories();
}

}  // namespace
}  // namespace vexor
