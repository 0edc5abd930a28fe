// The flow and quantities registrar windows: the window rules of the model,
// and the windows over units loaded from their databases and polled from a
// register map (boxes, time label, caption, menu, pages, bar detail, and
// nothing reaching a closed or rebound window).
#include "units/vexor/channels/ui/frmUnit_Vexor_Channels.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/AppSettings.h"
#include "units/vexor/channels/channels_fixture.h"
#include "units/vexor/channels/channels_unit_fixture.h"
#include "units/vexor/channels/ui/ChannelsWindowModel.h"
#include "views/barinfo/frmBarInfo.h"
#include "views/graph/xGraph.h"
#include "views/panels/xCaption.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

using test::BytePeer;
using test::ClockBytes;

// Searches depth first and skips separators and headings that own a submenu, so a hit is a real
// command; null means the id is absent. The pointer leads into the list passed in, so with a
// temporary list it is good only until the end of that full expression.
const GraphMenuItem* FindItem(const std::vector<GraphMenuItem>& items, std::int32_t id) {
  for (const GraphMenuItem& i : items) {
    if (i.Id == id && i.Submenu.empty() && !i.Separator) return &i;
    if (const GraphMenuItem* f = FindItem(i.Submenu, id)) return f;
  }
  return nullptr;
}

// Adds up the leaves whose id is at least kMenuGraphBase and descends into submenus; a leaf with a
// lower id counts as 0.
int CountCommands(const std::vector<GraphMenuItem>& items) {
  int n = 0;
  for (const GraphMenuItem& i : items) n += i.Submenu.empty() ? (i.Id >= kMenuGraphBase ? 1 : 0) : CountCommands(i.Submenu);
  return n;
}

// The channel argument counts from 0, so 1 goes with "Entrada 2". Variable numbers do not run on
// through a channel's four boxes: they are 20008, 20009, 20020 and 20021 here, so they cannot be
// had by adding the box index.
TEST(ChannelsWindowModel, BoxesOfBothTypes) {
  const ChannelsValueBox flow = ChannelsBox(4, 1, 0, "Entrada 2", "m³");
  EXPECT_EQ(flow.Caption, "Entrada 2 (vol. d) [m³]");
  EXPECT_EQ(flow.Var, 20008);
  EXPECT_EQ(ChannelsBox(4, 1, 1, "Entrada 2", "m³").Var, 20009);
  EXPECT_EQ(ChannelsBox(4, 1, 2, "Entrada 2", "m³").Var, 20020);
  EXPECT_EQ(ChannelsBox(4, 1, 3, "Entrada 2", "m³").Caption, "Entrada 2 (tot. r) [m³]");
  EXPECT_EQ(ChannelsBox(4, 1, 3, "Entrada 2", "m³").Var, 20021);
  const ChannelsValueBox mean = ChannelsBox(5, 2, 1, "Sala 3", "ºC");
  EXPECT_EQ(mean.Caption, "Sala 3 (med) [ºC]");
  EXPECT_EQ(mean.Var, 21015);
  // The first box of a quantities channel has no suffix in parentheses, unlike its mean.
  EXPECT_EQ(ChannelsBox(5, 2, 0, "Sala 3", "ºC").Caption, "Sala 3 [ºC]");
  EXPECT_EQ(ChannelsBox(5, 0, 3, "Sala 1", "ºC").Var, 21006);
}

TEST(ChannelsWindowModel, GraphsMenuAndCommands) {
  const std::array<std::string, 4> channels{"A", "B", "C", "D"};
  const std::vector<GraphMenuItem> flow = ChannelsGraphsMenu(4, channels, 2003, false);
  // Eight submenus with three commands apiece give 24; the nine top entries are four channels, a
  // separator and four daily submenus.
  EXPECT_EQ(CountCommands(flow), 24);
  ASSERT_EQ(flow.size(), 9u);
  EXPECT_EQ(flow[1].Text, "B");
  EXPECT_TRUE(flow[4].Separator);
  EXPECT_EQ(flow[5].Text, "A (diário)");
  ASSERT_EQ(flow[1].Submenu.size(), 4u);
  EXPECT_EQ(flow[1].Submenu[0].Text, "Volume Direto");
  EXPECT_TRUE(flow[1].Submenu[2].Separator);
  EXPECT_EQ(flow[1].Submenu[3].Text, "Volume Líquido");
  // A menu id is the graph number moved to base 4000: graph 2005 has id 4005, and the shown graph
  // 2003 below has id 4003.
  EXPECT_EQ(flow[1].Submenu[3].Id, 4005);
  const GraphMenuItem* shown = FindItem(flow, 4003);
  ASSERT_NE(shown, nullptr);
  // The graph on display is marked and disabled, so choosing it again is not offered.
  EXPECT_TRUE(shown->Checked && shown->Radio && !shown->Enabled);
  for (std::int32_t id = 4000; id <= 4023; ++id)
    if (id != 4003) {
      EXPECT_TRUE(FindItem(flow, id)->Enabled && !FindItem(flow, id)->Checked) << id;
    }
  EXPECT_EQ(FindItem(flow, 4032), nullptr);

  const std::vector<GraphMenuItem> quantities = ChannelsGraphsMenu(5, channels, 3005, true);
  // The 32 graphs take ids 4000 to 4031, and the orthogonal mode command, 4032, makes 33.
  EXPECT_EQ(CountCommands(quantities), 33);
  EXPECT_EQ(quantities[1].Submenu[1].Text, "Temperatura Mínima");
  EXPECT_EQ(quantities[1].Submenu[4].Text, "Todas");
  EXPECT_FALSE(FindItem(quantities, 4005)->Enabled);
  const GraphMenuItem* mode = FindItem(quantities, 4032);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->Text, "Modo ortogonal");
  // The mode is a toggle, not a choice among graphs: it stays enabled while checked, so that it
  // can be switched off.
  EXPECT_TRUE(mode->Checked && mode->Enabled && !mode->Radio);
  EXPECT_FALSE(FindItem(ChannelsGraphsMenu(5, channels, 3000, false), 4032)->Checked);

  // The cases sit on both sides of the limits: 4023 is the last flow id and 4024 gives nothing,
  // while for type 5 graph ids end at 4031, 4032 toggles the mode and 4033 gives nothing.
  struct Case {
    std::int32_t type, id;
    std::optional<std::int32_t> does;
  } const cases[] = {{4, 4014, 2014}, {4, 4000, 2000}, {4, 4023, 2023}, {4, 4024, std::nullopt},
                     {4, 4032, std::nullopt}, {4, 3999, std::nullopt}, {5, 4019, 3019}, {5, 4031, 3031},
                     {5, 4032, kChannelsToggleOrthogonal}, {5, 4033, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ChannelsMenuCommand(c.type, c.id), c.does) << c.type << " " << c.id;
}

// A flow and a quantities registrar in the data folder, polled from their
// register maps so that their current values and memories are in.
class ChannelsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    // The databases must exist before LoadSettings is called with the same ids. Settings left out
    // of the lists are up to the database creation.
    ASSERT_TRUE(test::CreateChannelsDatabase(4, "123456",
                                             {{"Identificação", "Casa de bombas"},
                                              {"Canal 2 - identificação", "Entrada 2"},
                                              {"Canal 2 - unidade", 1},
                                              {"Canal 1 - cota máxima", 15.0}})
                    .ok());
    ASSERT_TRUE(test::CreateChannelsDatabase(5, "005306",
                                             {{"Identificação", "Câmaras"},
                                              {"Canal 3 - identificação", "Sala 3"},
                                              {"Canal 1 - K1", 0.1},
                                              {"Canal 1 - K2", -40.0},
                                              {"Canal 1 - cota máxima", 40.0}})
                    .ok());
    ASSERT_TRUE(hx.LoadSettings("123456", "", 0));
    ASSERT_TRUE(hy.LoadSettings("005306", "", 0));
  }
  // Fills each register map and runs one pass of its unit against it, without a connection object.
  // A window already bound to a unit gets the events of that pass; one built later must read the
  // unit itself.
  void Poll() {
    // The serial number in the map agrees with the id the settings were loaded under, 123456.
    flowPeer.map.SetInfo(4, 123456);
    flowPeer.map.SetFlowInstant(123456, 1000, ClockBytes{24, 5, 18, 0, 3, 0}, ClockBytes{24, 5, 17, 23, 45, 0},
                                {test::FlowDayTotal(2, 95, 0), 0, 0, test::FlowDayTotal(2, 95, 1), 0, 0, 0, 0});
    flowPeer.map.SetMassMemory(4, test::ChannelsImageOf(test::FlowDays(2024, 5, 15, 3)));
    (void)test::RunPass(hx, flowPeer);
    quantitiesPeer.map.SetInfo(5, 5306);
    quantitiesPeer.map.SetQuantitiesInstant(
        5306, 500, ClockBytes{21, 3, 7, 0, 3, 0}, ClockBytes{21, 3, 6, 23, 45, 0},
        {600 + 95, 590 + 95, 610 + 95 + 1, 0xFFFF, 0xFFFF, 0xFFFF, 300 + 95, 395, 395, 0xFFFF, 0xFFFF, 0xFFFF});
    quantitiesPeer.map.SetMassMemory(5, test::ChannelsImageOf(test::QuantitiesDays(2021, 3, 5, 2)));
    (void)test::RunPass(hy, quantitiesPeer);
  }
  UnitWindowHooks Hooks(Unit_* unit) {
    UnitWindowHooks h;
    // The unit is looked up when the window asks, not when the hooks are made, so a test can set
    // listed later and have Reload find another unit at index 0.
    h.UnitAt = [this, unit](std::int32_t i) -> Unit_* { return i == 0 ? (listed != nullptr ? listed : unit) : nullptr; };
    h.ShowIdEnabled = [this] { return showId; };
    h.CreatePage = [](std::int32_t page, QWidget* parent) -> QWidget* {
      return page == 4 ? new ChannelsExportationPage(parent) : nullptr;
    };
    return h;
  }
  // Shows the window and, with VEXOR_SHOTS set, saves a picture of it there.
  void Shot(QWidget& w, const char* name) {
    const char* folder = std::getenv("VEXOR_SHOTS");
    // Without the variable the window is not even shown, so the checks in these tests have to hold
    // for a hidden window.
    if (folder == nullptr) return;
    w.show();
    QTest::qWait(200);
    std::filesystem::create_directories(folder);
    (void)w.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  Unit_Vexor_HX hx;
  Unit_Vexor_HY hy;
  BytePeer flowPeer, quantitiesPeer;
  Unit_* listed = nullptr;
  bool showId = true;
};

TEST_F(ChannelsWindow, BeforeAnyValueAndTheCaption) {
  frmUnit_Vexor_HX w(0, Hooks(&hx));
  EXPECT_EQ(w.windowTitle().toStdString(), "00123456   Casa de bombas");
  // Four channels with four boxes make 16, and box index = 4 × channel + position: box 4 is the
  // first of channel 2, and box 9 below is the second of channel 3.
  ASSERT_EQ(w.ValueBoxes().size(), 16u);
  EXPECT_EQ(w.ValueBoxes()[4]->ShownCaption().toStdString(), "Entrada 2 (vol. d) [m³]");
  for (xCaption* box : w.ValueBoxes()) EXPECT_TRUE(box->ShownValue().isEmpty());
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "-");
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 3);
  EXPECT_FALSE(w.ReadyToPrint());
  EXPECT_EQ(w.Graph()->Graph(), 2000);
  // Box 5 lies in the second row and column of a grid whose columns are 136 wide and whose rows
  // are 43 apart, 42 of box and 1 of gap. Four columns give 544, the width of the graph.
  EXPECT_EQ(w.ValueBoxes()[5]->geometry(), QRect(136, 43, 136, 42));
  EXPECT_EQ(w.TimeLabel()->geometry().topLeft(), QPoint(44, 182));
  EXPECT_EQ(w.Graph()->geometry(), QRect(0, 212, 544, 260));

  // Set before the second window is built, whose title then lacks the number and spaces in front
  // of the name.
  showId = false;
  frmUnit_Vexor_HY y(0, Hooks(&hy));
  EXPECT_EQ(y.windowTitle().toStdString(), "Câmaras");
  EXPECT_EQ(y.ValueBoxes()[9]->ShownCaption().toStdString(), "Sala 3 (med) [ºC]");
  EXPECT_EQ(y.Graph()->Graph(), 3000);
}

TEST_F(ChannelsWindow, ValuesTimeEventsAndPages) {
  // Built before the poll, so its label and boxes can be filled only through the unit's events;
  // the second window further down is built after it and reads the stored state.
  frmUnit_Vexor_HX w(0, Hooks(&hx));
  Poll();
  // The clock read on the pass reached the label; the boxes show their values.
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "2024.05.18  00:03:00");
  EXPECT_FALSE(w.ValueBoxes()[2]->ShownValue().isEmpty());
  const QString caption = w.ValueBoxes()[0]->ShownCaption();
  // Event 7 moves the label only.
  w.TimeLabel()->setText(QStringLiteral("x"));
  // No new poll takes place: the label gets its text back from the clock the unit still holds.
  hx.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "2024.05.18  00:03:00");
  EXPECT_EQ(w.ValueBoxes()[0]->ShownCaption(), caption);

  w.ShowPage(4);
  auto* page = dynamic_cast<ChannelsExportationPage*>(w.Page(4));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->DataSource(), &hx.ExportationSource());
  // isVisibleTo asks whether the page would show if the window did, which works although the
  // window may be hidden here.
  EXPECT_TRUE(w.Page(4)->isVisibleTo(&w));
  EXPECT_FALSE(w.MainPage()->isVisibleTo(&w));
  Shot(w, "hx_exportation");
  // The CreatePage hook returns null for page 8, so the connection panel does not come from the
  // hook.
  w.ShowPage(8);
  ASSERT_NE(w.ConnectionPanel(), nullptr);
  EXPECT_FALSE(w.Page(4)->isVisibleTo(&w));

  frmUnit_Vexor_HY y(0, Hooks(&hy));
  EXPECT_EQ(y.TimeLabel()->text().toStdString(), "2021.03.07  00:03:00");
  Shot(y, "hy_window");
}

TEST_F(ChannelsWindow, GraphsMenuCommandsAndMouse) {
  Poll();
  frmUnit_Vexor_HX w(0, Hooks(&hx));
  w.MenuGraphs_Click(4003);
  EXPECT_EQ(w.Graph()->Graph(), 2003);
  // The menu is created anew for each check, so it has to reflect the graph that the click
  // selected.
  EXPECT_FALSE(FindItem(w.MenuGraphsCreate(0), 4003)->Enabled);
  w.MenuGraphs_Click(4014);
  EXPECT_EQ(w.Graph()->Graph(), 2014);
  w.MenuGraphs_Click(4000);
  Shot(w, "hx_window");

  frmUnit_Vexor_HY y(0, Hooks(&hy));
  y.MenuGraphs_Click(4005);
  EXPECT_EQ(y.Graph()->Graph(), 3005);
  EXPECT_FALSE(FindItem(y.MenuGraphsCreate(0), 4005)->Enabled);
  const bool mode = y.Graph()->Props().OrthogonalMode;
  // Two clicks on 4032 bring the mode back to where it began, and the graph number stays at 3005
  // throughout.
  y.MenuGraphs_Click(4032);
  EXPECT_NE(y.Graph()->Props().OrthogonalMode, mode);
  EXPECT_TRUE(FindItem(y.MenuGraphsCreate(0), 4032)->Checked != mode);
  y.MenuGraphs_Click(4032);
  EXPECT_EQ(y.Graph()->Props().OrthogonalMode, mode);
  EXPECT_EQ(y.Graph()->Graph(), 3005);

  // A right press opens the menu; a left press off a bar shows nothing, any
  // release hides a shown popup.
  Q_EMIT w.Graph()->MouseDown(2, 0, 10, 10, -1);
  // The emit has returned with the menu in place, so opening it must not block until a choice is
  // made.
  ASSERT_NE(w.GraphsPopup(), nullptr);
  EXPECT_FALSE(w.GraphsPopup()->actions().isEmpty());
  w.GraphsPopup()->hide();
  Q_EMIT w.Graph()->MouseDown(1, 0, 10, 10, -1);
  // Existing may give null when no popup was made yet; null and a hidden popup both count as
  // nothing shown.
  barinfo::frmBarInfo* popup = barinfo::frmBarInfo::Existing();
  EXPECT_TRUE(popup == nullptr || !popup->isVisible());
  // Shown by hand so that the release has something to hide; button 2 is used to prove that it
  // need not be the left one.
  barinfo::frmBarInfo::Instance().show();
  Q_EMIT w.Graph()->MouseUp(2, 0, 10, 10, -1);
  EXPECT_FALSE(barinfo::frmBarInfo::Instance().isVisible());
}

TEST_F(ChannelsWindow, OpenedForTypesFourAndFive) {
  // The factory table is shared between tests, so it is emptied first. It is emptied again at the
  // end because the registered hooks hold pointers into this fixture.
  ClearWindowFactories();
  RegisterChannelsUnitWindows(Hooks(&hx));
  for (const auto& [type, name] : {std::pair{4, "frmUnit_Vexor_HX"}, std::pair{5, "frmUnit_Vexor_HY"}}) {
    const ChildWindowFactory* factory = UnitWindowFactory(type);
    ASSERT_NE(factory, nullptr) << type;
    IChildWindow_* w = (*factory)(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Name(), name);
    // The test owns the window that the factory made, and frees it through its widget.
    delete w->Widget();
  }
  EXPECT_EQ(UnitWindowFactory(3), nullptr);
  ClearWindowFactories();
}

TEST_F(ChannelsWindow, NothingReachesAClosedOrReboundWindow) {
  auto w = std::make_unique<frmUnit_Vexor_HX>(0, Hooks(&hx));
  // A settings reload puts another unit at the window's index.
  Unit_Vexor_HX other;
  ASSERT_TRUE(other.LoadSettings("123456", "", 0));
  // From here the hook answers with the other unit, and Reload makes the window ask again.
  listed = &other;
  w->Reload();
  EXPECT_EQ(w->Unit(), &other);
  // A marker text: if the window still listened to hx, the poll of hx would overwrite it with a
  // time.
  w->TimeLabel()->setText(QStringLiteral("-"));
  Poll();
  EXPECT_EQ(w->TimeLabel()->text().toStdString(), "-");
  hx.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
  // The unit goes away: unbound, still open.
  other.DispatchListenerEvent(ObjectEventCode::Terminate);
  EXPECT_EQ(w->Unit(), nullptr);
  w.reset();
  // The window is destroyed by now. These events have no expectation after them, because a
  // listener left on either unit would call into freed memory.
  other.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);
  other.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
  hx.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);
}

}  // namespace
}  // namespace vexor
