// The windows of the Weg MMW03 and the Schneider PM2100: the meter window
// over units loaded from their databases, read through their own answers.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/TextMeasure.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"
#include "units/modbus/ModbusMeterSources.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_Schneider_PM2100.h"
#include "units/modbus/modUnit_Weg_MMW03.h"
#include "units/modbus/ui/frmUnit_ModbusMeter.h"
#include "reports/ui/RecordingDialogs.h"
#include "views/barinfo/frmBarInfo.h"
#include "views/graph/SummaryPanel.h"
#include "views/graph/xGraph.h"
#include "views/panels/xCaption.h"
#include "views/panels/xGraphPhasorial.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

// Midnight of the readings' day as a day serial; adding q / 96.0 moves it on by q quarter hours.
const double kReadingsDay = DateTimeSerial(2024, 5, 17, 0, 0, 0);

// Each test makes its own unit, loads it, feeds it two hours of quarter-hour readings through
// Cycle and then opens the window on it. ExpectMeterWindow holds the checks that both meters
// share, and its expected time and record count depend on those readings.
class WegSchneiderWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    savedOffset = ServerTimeOffset;
  }
  void TearDown() override { ServerTimeOffset = savedOffset; }
  // The database is created for the unit's own model, so one loader serves both meters.
  void Load(ModbusMeterUnit& unit, const char* id, const char* name) {
    // Graph bounds that hold the demands read (the defaults are 0 to 0).
    ASSERT_TRUE(test::CreateMeterDatabase(id,
                                          {{"Identificação", DaoValue(std::string(name))},
                                           {"Cota máxima - demandas", DaoValue(250000.0)},
                                           {"Cota máxima - fatores de potência", DaoValue(1.0)}},
                                          unit.Model())
                    .ok());
    ASSERT_TRUE(unit.LoadSettings(id, "", 0));
    unit.Clock([this] { return tick; });
  }
  // One polling cycle at time t with the answers given, in order.
  static void Cycle(ModbusMeterUnit& unit, double t, const std::vector<ByteString>& answers) {
    // The 5000 must equal the fixture's tick, which this static function cannot read: tick plus
    // offset then gives t in milliseconds.
    ServerTimeOffset = t * 86400000.0 - 5000;
    // A request is taken from the unit before each answer is handed over, so the answers must
    // stand in the order in which the unit asks for them.
    for (const ByteString& a : answers) {
      (void)unit.ConnGetNextMessage();
      (void)unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false);
    }
  }
  // The unit may be null: index 0 then yields no unit either, which is how the windows are opened
  // without one below.
  static UnitWindowHooks Hooks(Unit_* unit) {
    UnitWindowHooks h;
    h.UnitAt = [unit](std::int32_t i) -> Unit_* { return i == 0 ? unit : nullptr; };
    h.ShowIdEnabled = [] { return true; };
    h.CreatePage = ModbusMeterPages(test::SharedReportDialogs());
    return h;
  }
  // The template's page 1, a reading shown, and the bar detail of a stored interval.
  static void ExpectMeterWindow(frmUnit_ModbusMeter& w, const char* title) {
    EXPECT_EQ(w.windowTitle().toStdString(), title);
    EXPECT_FALSE(w.WebFedLayout());
    EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 4);
    ASSERT_EQ(w.ValueBoxes().size(), 15u);
    EXPECT_EQ(w.Graph()->geometry(), QRect(0, TwipsToPixels(3780), TwipsToPixels(8850), TwipsToPixels(3900)));
    EXPECT_TRUE(w.Summary()->isVisibleTo(&w));
    // The summary covers neither the phasor diagram's caption nor its legend.
    ASSERT_NE(w.Phasor(), nullptr);
    EXPECT_GE(w.Summary()->x(), w.Phasor()->geometry().right());
    EXPECT_EQ(w.Graph()->Graph(), 2);
    // The last cycle ran at q = 8, and 8 / 96 of a day is two hours after midnight.
    EXPECT_EQ(w.TimeLabel()->text().toStdString(), "2024.05.17  02:00:00");
    // The active energy's box (Tot. energia ativa +) shows the total.
    EXPECT_FALSE(w.ValueBoxes()[1]->ShownValue().isEmpty());
    w.Graph()->LoadGraph(2, kReadingsDay, 0, 0);
    // Four records fill the positions 0 to 3, and the press below passes 3 as its last argument.
    // An ASSERT stops here if the readings were not stored.
    ASSERT_GE(w.Graph()->VarsView().RecordCount(), 4u);
    // The graph's signal is emitted directly, so the check covers the window's reaction to a press
    // and does not depend on where a bar is drawn.
    Q_EMIT w.Graph()->MouseDown(1, 0, 10, 10, 3);
    barinfo::frmBarInfo* popup = barinfo::frmBarInfo::Existing();
    ASSERT_NE(popup, nullptr) << "the meters' bar detail is registered for the window's type";
    EXPECT_TRUE(popup->isVisible());
    // The release hides the popup without deleting it, so the pointer is still good for the check
    // that follows.
    Q_EMIT w.Graph()->MouseUp(1, 0, 10, 10, 3);
    EXPECT_FALSE(popup->isVisible());
  }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  double savedOffset = 0;
  double tick = 5000;
};

TEST_F(WegSchneiderWindow, MMW03) {
  // The registration must come before ExpectMeterWindow, which expects a press on the graph to
  // bring up the bar detail.
  barinfo::RegisterMeterBarDetails();
  // Declared before the window, so that the window is destroyed first and does not outlive its
  // unit.
  Unit_Weg_MMW03 unit;
  Load(unit, "00000081", "Quadro da bomba");
  // Nine readings bound eight quarter hours. The first counter climbs by 25 each time, from 1000
  // at 00:00 to 1200 at 02:00, so the intervals are equal.
  for (int q = 0; q <= 8; ++q) {
    const std::int32_t kwh = 1000 + 25 * q;
    Cycle(unit, kReadingsDay + q / 96.0, {test::MMW03Answer(1, {kwh, 0, 300 + 9 * q, 0, kwh, 0, 0, 0})});
  }
  // The window opens after the cycles, so the time and values it shows come from readings the unit
  // already holds.
  frmUnit_Weg_MMW03 w(0, Hooks(&unit));
  ExpectMeterWindow(w, "00000081   Quadro da bomba");
  test::WindowShot(w, "mmw03_values");
  // The user picks the reports, then the exportation: each bound to the unit's own source.
  QTest::mouseClick(w.PanelSelector(), Qt::LeftButton, {}, QPoint(10, PanelSelectorModel::kButtonPx * 3 / 2));
  ASSERT_EQ(w.ShownPage(), 2);
  // The cast gives null if page 2 is of another type, and the ASSERT stops before it is used.
  const auto* reports = dynamic_cast<ModbusMeterReportsPage*>(w.Page(2));
  ASSERT_NE(reports, nullptr);
  EXPECT_EQ(reports->DataSource(), &unit.ReportSource());
  test::WindowShot(w, "mmw03_reports");
  // Two and a half button heights down is the middle of the third button. The multiplication comes
  // first, so 5 / 2 is not cut to 2.
  QTest::mouseClick(w.PanelSelector(), Qt::LeftButton, {}, QPoint(10, PanelSelectorModel::kButtonPx * 5 / 2));
  // Page numbers are not button positions: the second button showed page 2, the third shows page
  // 4.
  ASSERT_EQ(w.ShownPage(), 4);
  const auto* exportation = dynamic_cast<ModbusMeterExportationPage*>(w.Page(4));
  ASSERT_NE(exportation, nullptr);
  EXPECT_EQ(exportation->DataSource(), &unit.ExportationSource());
  EXPECT_EQ(unit.ExportationSource().Id(), "Weg-MMW03-00000081");
  test::WindowShot(w, "mmw03_exportation");
}

TEST_F(WegSchneiderWindow, PM2100) {
  barinfo::RegisterMeterBarDetails();
  Unit_Schneider_PM2100 unit;
  Load(unit, "00040961", "Subestação 2");
  // This meter takes two answers a cycle, its serial and then its energies. The serial sent,
  // 40961, agrees with the id the unit was loaded under.
  for (int q = 0; q <= 8; ++q) {
    Cycle(unit, kReadingsDay + q / 96.0,
          {test::PM2100SerialAnswer(1, 40961),
           test::PM2100EnergiesAnswer(1, {1000.0F + 25 * q, 0, 0, 0, 300.0F + 9 * q, 0})});
  }
  frmUnit_Schneider_PM2100 w(0, Hooks(&unit));
  ExpectMeterWindow(w, "00040961   Subestação 2");
  test::WindowShot(w, "pm2100_values");
}

TEST_F(WegSchneiderWindow, OpenedForTheirTypes) {
  ClearWindowFactories();
  // Without a unit the windows have no id or name to show, so their titles fall back to the
  // designed captions in the table below.
  RegisterModbusMeterWindows(Hooks(nullptr));
  for (const auto& [type, name, title] :
       {std::tuple<std::int32_t, const char*, const char*>{81, "frmUnit_Weg_MMW03", "Weg MMW03"},
        std::tuple<std::int32_t, const char*, const char*>{201, "frmUnit_Schneider_PM2100", "Schneider PM2100"}}) {
    const ChildWindowFactory* factory = UnitWindowFactory(type);
    ASSERT_NE(factory, nullptr) << type;
    IChildWindow_* w = (*factory)(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Name(), name);
    EXPECT_EQ(w->Widget()->windowTitle().toStdString(), title) << "no unit: the designed caption";
    delete w->Widget();
  }
  // The registry is global, so it is emptied again to keep these factories out of later tests.
  ClearWindowFactories();
}

}  // namespace
}  // namespace vexor
