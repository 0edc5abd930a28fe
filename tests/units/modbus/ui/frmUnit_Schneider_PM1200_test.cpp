// The Schneider PM1200's window: the meter window over a unit loaded from
// its database and read through its two answers (values, angles, menu marks).
#include <gtest/gtest.h>

#include <QLabel>

#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_Schneider_PM1200.h"
#include "reports/ui/RecordingDialogs.h"
#include "units/modbus/ui/frmUnit_ModbusMeter.h"
#include "views/graph/SummaryPanel.h"
#include "views/graph/xGraph.h"
#include "views/panels/xCaption.h"
#include "views/panels/xGraphPhasorial.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

// Searches the menu tree depth first for an entry without a submenu that carries the id, and
// returns its mark. An absent id also gives false, so a false result does not prove that the entry
// exists.
bool PM1200MenuChecked(const std::vector<GraphMenuItem>& items, std::int32_t id) {
  for (const GraphMenuItem& i : items) {
    if (i.Id == id && i.Submenu.empty()) return i.Checked;
    if (PM1200MenuChecked(i.Submenu, id)) return true;
  }
  return false;
}

class PM1200Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    // ServerTimeOffset is a global that outlives the test, so its value is kept here for TearDown
    // to put back.
    savedOffset = ServerTimeOffset;
  }
  void TearDown() override { ServerTimeOffset = savedOffset; }
  // The database must exist before LoadSettings reads it, under the same id. The clock then
  // returns tick, so time stands still unless a test changes it.
  void Load(const test::SettingsValues& values) {
    ASSERT_TRUE(test::CreateMeterDatabase("00001200", values, kSchneiderPM1200Model).ok());
    ASSERT_TRUE(unit.LoadSettings("00001200", "", 0));
    unit.Clock([this] { return tick; });
  }
  UnitWindowHooks Hooks() {
    UnitWindowHooks h;
    // The windows are opened with index 0, the one index that yields the fixture's unit.
    h.UnitAt = [this](std::int32_t i) -> Unit_* { return i == 0 ? &unit : nullptr; };
    h.ShowIdEnabled = [] { return true; };
    h.CreatePage = ModbusMeterPages(test::SharedReportDialogs());
    return h;
  }

  // The order of these members matters: home is built from dir's path, and the unit, declared
  // last, is destroyed before the folder that holds its database.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  double savedOffset = 0;
  double tick = 5000;
  Unit_Schneider_PM1200 unit;
};

TEST_F(PM1200Window, ValuesAnglesAndMenu) {
  Load({{"Identificação", DaoValue(std::string("Quadro geral"))}, {"Kv", 1.0}, {"Ki", 1.0}});
  frmUnit_Schneider_PM1200 w(0, Hooks());
  EXPECT_EQ(w.windowTitle().toStdString(), "00001200   Quadro geral");
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 4);
  ASSERT_EQ(w.ValueBoxes().size(), 15u);
  // isVisibleTo asks whether the box would show if the window did, so the check does not depend on
  // the window being on screen.
  for (xCaption* box : w.ValueBoxes()) EXPECT_TRUE(box->isVisibleTo(&w));
  ASSERT_NE(w.Phasor(), nullptr);
  EXPECT_TRUE(w.Phasor()->isVisibleTo(&w));
  EXPECT_TRUE(w.Summary()->isVisibleTo(&w));
  // The summary stands clear of the phasor diagram.
  EXPECT_EQ(w.Summary()->pos(), QPoint(TwipsToPixels(11280), TwipsToPixels(120)));
  EXPECT_GE(w.Summary()->x(), w.Phasor()->geometry().right());

  // Day serials times 86400000 are milliseconds. Taking tick off makes tick plus offset equal
  // 09:30:00, the time the label must show below.
  ServerTimeOffset = DateTimeSerial(2024, 3, 5, 9, 30, 0) * 86400000.0 - tick;
  (void)unit.ConnGetNextMessage();
  (void)unit.ConnProcessResponse(
      test::PM1200Answer(1, 3700, {{3704, 0.0F}, {3706, -120.0F}, {3708, 120.0F}, {3710, 30.0F}, {3712, 30.0F},
                                   {3714, 30.0F}}),
      41, false);
  (void)unit.ConnGetNextMessage();
  // Keys are register addresses. Each phase's group lies 14 further on, so the 230 goes to 3926,
  // 3940 and 3954.
  std::map<int, float> values{{3960, 123456.0F}};
  for (int phase = 0; phase < 3; ++phase) {
    values[3924 + 14 * phase] = 400.0F;
    values[3926 + 14 * phase] = 230.0F;
    values[3928 + 14 * phase] = 5.0F;
  }
  (void)unit.ConnProcessResponse(test::PM1200Answer(1, 3900, values), 153, false);
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "2024.03.05  09:30:00");
  // The window was built before the answers came, so filled boxes show that it follows the unit's
  // readings after it is opened.
  EXPECT_FALSE(w.ValueBoxes()[1]->ShownValue().isEmpty());
  EXPECT_FALSE(w.ValueBoxes()[9]->ShownValue().isEmpty());
  // The diagram's phasors: the voltages' angles, the currents' 30 degrees behind.
  const PhasorValues phasors = ReadPhasorValues(unit.Vars(-1));
  EXPECT_EQ(phasors[1][1], -120);
  // Each current's angle is its voltage's less the 30 sent: 0 - 30 = -30 here, and 120 - 30 = 90
  // for the third phase.
  EXPECT_EQ(phasors[3][1], -30);
  EXPECT_EQ(phasors[5][1], 90);
  EXPECT_EQ(phasors[0][0], 230);
  EXPECT_FALSE(w.Phasor()->CaptionTexts()[5][1].empty());
  test::WindowShot(w, "pm1200_values");

  // The entry of the graph shown is marked; a graph outside the menu marks none.
  EXPECT_TRUE(PM1200MenuChecked(w.MenuGraphsCreate(0), 4001));
  for (const std::int32_t graph : {3, 4, 20}) {
    w.Graph()->ShowGraph(graph);
    // The menu is built anew for each check, so its marks reflect the graph just shown.
    for (std::int32_t id = 4000; id <= 4008; ++id) EXPECT_FALSE(PM1200MenuChecked(w.MenuGraphsCreate(0), id)) << graph;
  }
  // Menu ids are not graph numbers plus a base: entry 4003 shows graph 7.
  w.MenuGraphs_Click(4003);
  EXPECT_EQ(w.Graph()->Graph(), 7);
  EXPECT_TRUE(PM1200MenuChecked(w.MenuGraphsCreate(0), 4003));
  // The graph page prints the graph.
  EXPECT_EQ(w.ReadyToPrint(), w.Graph()->ReadyToPrint());
}

TEST_F(PM1200Window, FedByTheServerAndOpenedForItsType) {
  Load({{"Conexão", 2}});
  frmUnit_Schneider_PM1200 w(0, Hooks());
  EXPECT_TRUE(w.WebFedLayout());
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 3);
  // With this connection setting the first six boxes stay, indexes 0 to 5, and the later ones are
  // hidden.
  for (std::size_t i = 0; i < w.ValueBoxes().size(); ++i) EXPECT_EQ(w.ValueBoxes()[i]->isVisibleTo(&w), i < 6) << i;
  EXPECT_TRUE(w.Phasor() == nullptr || !w.Phasor()->isVisibleTo(&w));
  test::WindowShot(w, "pm1200_webfed");

  // The factory registry is global. It is emptied first so that the lookup finds what this test
  // registers, and again at the end because the hooks point into this fixture.
  ClearWindowFactories();
  RegisterModbusMeterWindows(Hooks());
  const ChildWindowFactory* factory = UnitWindowFactory(202);
  ASSERT_NE(factory, nullptr);
  IChildWindow_* opened = (*factory)(0);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->Name(), "frmUnit_Schneider_PM1200");
  // The caller owns the opened window and frees it through its widget, while the unit it shows
  // still exists.
  delete opened->Widget();
  ClearWindowFactories();
}

}  // namespace
}  // namespace vexor
