// The condominium meter's window over a unit loaded from its database and
// read through its polling: captions, graph and menu, panels, printing.
#include "units/nbr14522/ui/frmUnit_LandisGyr_E34A.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "common/moduleCRC16.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "reports/ui/RecordingDialogs.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/modDatabase.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"
#include "views/barinfo/frmBarInfo.h"
#include "views/graph/RecordingSurface.h"
#include "views/graph/SummaryPanel.h"
#include "views/graph/xGraph.h"
#include "views/panels/xCaption.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

// Builds a meter database in a temporary data folder, loads a unit from it, feeds it made-up
// answers and checks the window opened over that unit. Load comes first, since Read needs a unit
// with settings; Read then passes one answer through the unit's polling calls at a chosen server
// time. Windows reach the unit through Hooks or through the factory registered for type 90. Server
// time offset, window factories and the bar detail popup are global, so the tests put them back or
// clear them. Bcd packs two decimal digits in a byte: 78 becomes 0x78.
std::uint8_t Bcd(unsigned v) { return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

// A 258-byte answer with the serial in bytes 1 to 4 and the energy total in bytes 6 to 9, both
// packed from the last digit pair backwards: 1025000 becomes 01 02 50 00. The CRC covers the first
// 256 bytes and goes in high byte first, so the data must be complete before it is computed.
ByteString Answer(std::uint32_t serial, std::uint32_t ep) {
  ByteString b(258, '\0');
  for (std::size_t i = 4; i >= 1; --i, serial /= 100) b[i] = static_cast<char>(Bcd(serial % 100));
  for (std::size_t i = 9; i >= 6; --i, ep /= 100) b[i] = static_cast<char>(Bcd(ep % 100));
  const std::int32_t crc = Crc16Modbus(std::string_view(b).substr(0, 256), 0, -1, 0);
  b[256] = static_cast<char>(crc >> 8);
  b[257] = static_cast<char>(crc & 0xFF);
  return b;
}

// Searches depth first. An item that opens a submenu is passed over even when its id matches, but
// its children are searched. The result points into the given vector and dies when that menu is
// rebuilt.
const GraphMenuItem* FindItem(const std::vector<GraphMenuItem>& items, std::int32_t id) {
  for (const GraphMenuItem& i : items) {
    if (i.Id == id && i.Submenu.empty() && !i.Separator) return &i;
    if (const GraphMenuItem* f = FindItem(i.Submenu, id)) return f;
  }
  return nullptr;
}

// The fixture plays both the clock and the meter: tick is the millisecond count handed to the
// unit, and Read shifts the server offset against it.
class E34aWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    savedOffset = ServerTimeOffset;
    DateFormatLong = "dd.mm.yyyy";
    DateFormatShort = "dd.mm.yy";
  }
  void TearDown() override { ServerTimeOffset = savedOffset; }
  // Creates the one settings record the unit loads from; connection goes into its "Conexão" field.
  // A failed ASSERT here ends Load but not the test that called it.
  void Load(std::int32_t connection) {
    const std::string path = DataFolder() + "Landis+Gyr-E34A-12345678.mdb";
    ASSERT_TRUE(DatabaseCreate(path, GetLandisGyrE34ADatabaseSchema()).ok());
    {
      // Recordset and database live in this inner block, so both are closed before LoadSettings
      // reads the same data.
      auto db = DaoDatabase::Open(path);
      auto rs = db->OpenRecordset("Configurações gerais");
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Id", DaoValue(std::string("12345678"))).ok());
      ASSERT_TRUE(rs->SetField("Identificação", DaoValue(std::string("Apto 101"))).ok());
      ASSERT_TRUE(rs->SetField("Unidade - demandas", DaoValue(1)).ok());
      ASSERT_TRUE(rs->SetField("Unidade - fatores de potência", DaoValue(1)).ok());
      ASSERT_TRUE(rs->SetField("Conexão", DaoValue(connection)).ok());
      // The graph's axes: demands to 200 kW, power factors to 1.
      ASSERT_TRUE(rs->SetField("Cota máxima - demandas", DaoValue(200000.0)).ok());
      ASSERT_TRUE(rs->SetField("Cota máxima - fatores de potência", DaoValue(1.0)).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    ASSERT_TRUE(unit.LoadSettings("12345678", "", 0)) << unit.LoadSettingsStatus().description();
    unit.Clock([this] { return tick; });
  }
  // Chooses the offset so that tick plus offset equals t, a day serial turned into milliseconds.
  // The request is taken before its answer is processed, as in real polling, and the clock then
  // moves on one second whatever the step in t.
  void Read(double t, std::uint32_t ep) {
    ServerTimeOffset = t * 86400000.0 - tick;
    (void)unit.ConnGetNextMessage();
    (void)unit.ConnProcessResponse(Answer(12345678, ep), 258, false);
    tick += 1000;
  }
  // The lambdas hold this fixture, so a window or factory made from them must not be used after
  // the test ends.
  UnitWindowHooks Hooks() {
    UnitWindowHooks h;
    h.UnitAt = [this](std::int32_t i) -> Unit_* { return i == 0 ? &unit : nullptr; };
    h.ShowIdEnabled = [] { return true; };
    h.CreatePage = E34aPages(test::SharedReportDialogs());
    return h;
  }
  // Does nothing unless VEXOR_SHOTS names a folder. When it does, the window is resized to 1326 x
  // 648 and shown, so size checks belong before the call or after a new resize.
  void Shot(QWidget& w, const char* name) {
    const char* folder = std::getenv("VEXOR_SHOTS");
    if (folder == nullptr) return;
    w.resize(1366 - 40, 768 - 120);
    w.show();
    QTest::qWait(300);
    std::filesystem::create_directories(folder);
    (void)w.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }
  // The whole screen, with the windows of other top levels (the bar detail).
  static void ScreenShot(const char* name) {
    const char* folder = std::getenv("VEXOR_SHOTS");
    if (folder == nullptr || QGuiApplication::primaryScreen() == nullptr) return;
    QTest::qWait(300);
    (void)QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }

  // Order matters: home is built from dir's path, and unit, declared last, is destroyed before the
  // clock and folders it uses.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  double savedOffset = 0;
  double tick = 5000;
  Unit_LandisGyr_E34A unit;
};

// Day serials count in days, so a quarter of an hour is 1/96.
const double kDay = DateTimeSerial(2024, 5, 17, 0, 0, 0);

TEST_F(E34aWindow, CaptionsGraphMenuAndPanels) {
  Load(0);
  // Nine readings bound eight quarter-hour intervals. The last falls at 8/96 of the day, which is
  // the 02:00:00 expected on the time label.
  for (int q = 0; q <= 8; ++q) Read(kDay + q / 96.0, 1000000 + 25000 * q);
  frmUnit_LandisGyr_E34A w(0, Hooks());
  EXPECT_EQ(w.windowTitle().toStdString(), "12345678   Apto 101");
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 4);
  const char* captions[] = {"Demanda [kW]",       "Fator de potência",        "Consumo ativo [kWh]",
                            "Consumo reativo [kvarh]", "Tempo restande [s]", "Tot. energia ativa [kWh]",
                            "Tot. energia reativa I [kvarh]", "Tot. energia reativa C [kvarh]"};
  ASSERT_EQ(w.ValueBoxes().size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(w.ValueBoxes()[i]->ShownCaption().toStdString(), captions[i]) << i;
    // Two rows of four boxes, 136 pixels apart: box 5 sits at x = 136, y = 43.
    EXPECT_EQ(w.ValueBoxes()[i]->geometry().topLeft(), QPoint(static_cast<int>(i % 4) * 136, i < 4 ? 1 : 43)) << i;
  }
  // The current values hold no remaining time; the others show.
  EXPECT_TRUE(w.ValueBoxes()[4]->ShownValue().isEmpty());
  EXPECT_FALSE(w.ValueBoxes()[5]->ShownValue().isEmpty());
  EXPECT_EQ(w.Phasor(), nullptr);
  EXPECT_EQ(w.TimeLabel()->y(), 1470 / 15);
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "2024.05.17  02:00:00");
  // Measures are in twips, 15 to the pixel: 8160 / 15 = 544, the width of four boxes.
  EXPECT_EQ(w.Graph()->geometry(), QRect(0, 1980 / 15, 8160 / 15, 5100 / 15));
  EXPECT_TRUE(w.Summary()->isVisibleTo(&w));
  EXPECT_EQ(w.Graph()->Graph(), 1);
  EXPECT_TRUE(w.Graph()->Props().OrthogonalMode);
  Shot(w, "e34a_open");

  // The menu is a snapshot of the graph's state, so it is built again after the clicks before its
  // check marks are read.
  std::vector<GraphMenuItem> menu = w.MenuGraphsCreate(0);
  ASSERT_NE(FindItem(menu, 4000), nullptr);
  EXPECT_TRUE(FindItem(menu, 4000)->Checked);
  EXPECT_TRUE(FindItem(menu, 4009)->Checked);
  w.MenuGraphs_Click(4009);
  EXPECT_FALSE(w.Graph()->Props().OrthogonalMode);
  w.MenuGraphs_Click(4007);
  EXPECT_EQ(w.Graph()->Graph(), 17);
  menu = w.MenuGraphsCreate(0);
  EXPECT_TRUE(FindItem(menu, 4007)->Checked && !FindItem(menu, 4007)->Enabled);
  EXPECT_FALSE(FindItem(menu, 4009)->Checked);

  // Printing follows the page: the graph, the bills, nothing elsewhere.
  w.ShowPage(2);
  EXPECT_NE(dynamic_cast<E34aReportsPage*>(w.Page(2)), nullptr);
  EXPECT_FALSE(w.ReadyToPrint());  // nothing assembled yet
  w.ShowPage(4);
  EXPECT_NE(dynamic_cast<E34aExportationPage*>(w.Page(4)), nullptr);
  EXPECT_FALSE(w.ReadyToPrint());
  w.PrintContent();
  w.ShowPage(8);
  EXPECT_FALSE(w.ReadyToPrint());
  w.ShowPage(1);
  EXPECT_EQ(w.ReadyToPrint(), w.Graph()->ReadyToPrint());
  // No smaller than 8130 x 2265 twips.
  w.resize(200, 80);
  // Lays the window out at once, so the size can be checked without waiting for events.
  w.ArrangeNow();
  // 8130 / 15 = 542 and 2265 / 15 = 151, so the page keeps its minimum although the window was
  // asked for 200 x 80.
  EXPECT_EQ(w.MainPage()->size(), QSize(542 - kUnitWindowPageLeft + 2, 151 + 4));
  Shot(w, "e34a_graph");
  w.ShowPage(2);
  Shot(w, "e34a_reports");
}

// Nothing is read here: the panels and boxes are there from the start, while time and values stay
// blank.
TEST_F(E34aWindow, EveryPanelForAUnitFedByTheServer) {
  Load(2);
  frmUnit_LandisGyr_E34A w(0, Hooks());
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 4);
  EXPECT_EQ(w.ValueBoxes().size(), 8u);
  EXPECT_TRUE(w.Summary()->isVisibleTo(&w));
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "-");
  for (xCaption* box : w.ValueBoxes()) EXPECT_TRUE(box->ShownValue().isEmpty());
}

TEST_F(E34aWindow, OpenedForTypeNinety) {
  Load(0);
  ClearWindowFactories();
  RegisterE34aUnitWindow(Hooks());
  const ChildWindowFactory* factory = UnitWindowFactory(90);
  ASSERT_NE(factory, nullptr);
  IChildWindow_* w = (*factory)(0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Name(), "frmUnit_LandisGyr_E34A");
  // Deleting the widget destroys the window, so w must not be used afterwards.
  delete w->Widget();
  ClearWindowFactories();
}

// The window registered alone, as the program does for type 90: a press on a
// bar shows that interval's detail with the condominium meter's totalisers.
TEST_F(E34aWindow, APressOnABarShowsItsIntervalDetail) {
  Load(0);
  for (int q = 0; q <= 8; ++q) Read(kDay + q / 96.0, 1000000 + 25000 * q);
  ClearWindowFactories();
  RegisterE34aUnitWindow(Hooks());
  IChildWindow_* opened = (*UnitWindowFactory(90))(0);
  // The registry is emptied as soon as the window exists; the window does not need its factory any
  // more.
  ClearWindowFactories();
  std::unique_ptr<QWidget> owner(opened->Widget());
  auto* w = dynamic_cast<frmUnit_LandisGyr_E34A*>(owner.get());
  ASSERT_NE(w, nullptr);
  w->Graph()->LoadGraph(1, kDay, 0, 0);
  // The presses below pass 3 as their last argument, so fewer than four records end the test here.
  ASSERT_GE(w->Graph()->VarsView().RecordCount(), 4u);
  Shot(*w, "e34a_bar_graph");
  barinfo::frmBarInfo& popup = barinfo::frmBarInfo::Instance();
  graph::RecordingSurface recorder{400, 640, false};
  popup.SetRecorder(&recorder);
  Q_EMIT w->Graph()->MouseDown(1, 0, 10, 10, 3);
  // The popup is a shared instance that outlives the local recorder, so it must let go of it; the
  // second press then draws into the popup's own picture.
  popup.SetRecorder(nullptr);
  EXPECT_TRUE(popup.isVisible());
  EXPECT_DOUBLE_EQ(popup.DetailWidth(), 3600);
  const std::string log = recorder.LogText();
  for (const char* line : {"Totalizador ativo", "Totalizador indutivo", "Totalizador capacitivo"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  Q_EMIT w->Graph()->MouseUp(1, 0, 10, 10, 3);
  EXPECT_FALSE(popup.isVisible());
  // Drawn into the popup's own picture as well.
  Q_EMIT w->Graph()->MouseDown(1, 0, 10, 10, 3);
  EXPECT_TRUE(popup.isVisible());
  // Two differing pixels show that something was drawn, as a blank picture would have the same
  // colour at both.
  EXPECT_NE(popup.Picture().pixel(40, 40), popup.Picture().pixel(1, 1));
  ScreenShot("e34a_bar_detail");
  Q_EMIT w->Graph()->MouseUp(1, 0, 10, 10, 3);
}

}  // namespace
}  // namespace vexor
