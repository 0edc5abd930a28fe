// The Modbus meter window: the window rules of the model, and the window
// over M1M30 units loaded from their databases and read through the polling
// (layouts, captions, time label, menu, printing, pages, arrangement, bar
// detail, and nothing reaching a closed window).
#include "units/modbus/ui/frmUnit_ModbusMeter.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/ServerTime.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "reports/ReportTextMeter.h"
#include "reports/ui/RecordingDialogs.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"
#include "ui/print/PrintPage.h"
#include "units/framework/ServerRestore.h"
#include "units/modbus/ModbusMeterSources.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "views/barinfo/frmBarInfo.h"
#include "views/graph/SummaryPanel.h"
#include "views/graph/xGraph.h"
#include "views/panels/xCaption.h"
#include "views/panels/xGraphPhasorial.h"
#include "views/panels/xPanelConnection.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

// Tests the window in two layers: the rules that turn a layout, a feed, a graph or a menu id into
// plain values, and then real windows whose units get their readings from hand-made answers. A
// reading goes through the unit's request and answer calls, the unit raises an event, and the open
// window updates itself from it. The fixture ties the unit's clock to the global server time
// offset, so each reading lands on a chosen moment, and it routes the report page's messages into
// a list. Menu entries are found by a search through the submenus that gives null when there is no
// match.
const GraphMenuItem* FindItem(const std::vector<GraphMenuItem>& items, std::int32_t id) {
  for (const GraphMenuItem& i : items) {
    // Group headings and the separator share the id 999, so only a plain entry counts as a match.
    // The pointer refers into the given vector and is good for as long as that vector lives.
    if (i.Id == id && i.Submenu.empty() && !i.Separator) return &i;
    // A null from a submenu means "not in this branch", and the search goes on with the next
    // entry.
    if (const GraphMenuItem* f = FindItem(i.Submenu, id)) return f;
  }
  return nullptr;
}

TEST(ModbusMeterWindowModel, LayoutsCaptionsMenuAndSizes) {
  // The two feeds share one layout table; the flag decides how much of it is used.
  const ModbusGraphsPage direct = ModbusGraphsPageOf(kModbusMeterWindowLayout, false);
  const ModbusGraphsPage web = ModbusGraphsPageOf(kModbusMeterWindowLayout, true);
  EXPECT_EQ(direct.Boxes, 15u);
  EXPECT_TRUE(direct.Phasor && direct.Summary);
  EXPECT_EQ(direct.LabelTop, 3360);
  EXPECT_EQ(direct.GraphTop, 3780);
  EXPECT_EQ(direct.GraphHeight, 3900);
  EXPECT_EQ(web.Boxes, 6u);
  EXPECT_FALSE(web.Phasor || web.Summary);
  EXPECT_EQ(web.LabelTop, 1575);
  EXPECT_EQ(web.GraphTop, 2205);
  // The web-fed graph starts higher and is taller, yet ends on the same line: 2205 + 5475 and 3780
  // + 3900 both make 7680.
  EXPECT_EQ(web.GraphHeight, 5475);
  // The value is a sum of page numbers: 1 + 2 + 4 + 8 with the connection page, and 1 + 2 + 4 = 7
  // without it for a web-fed meter.
  EXPECT_EQ(ModbusWindowPanels(false), 15);
  EXPECT_EQ(ModbusWindowPanels(true), 7);
  const auto& boxes = kModbusMeterWindowLayout.Boxes;
  EXPECT_EQ(boxes[9].Top, 1915);
  // The prefix goes in front of the quantity's own unit. A power factor has none, so an empty
  // prefix drops the brackets altogether and "%" stands in them alone.
  EXPECT_EQ(ModbusBoxCaption(boxes[0], "k", 0.001), "Demanda [kW]");
  EXPECT_EQ(ModbusBoxCaption(boxes[3], "", 1), "Fator de potência");
  EXPECT_EQ(ModbusBoxCaption(boxes[3], "%", 100), "Fator de potência [%]");
  EXPECT_EQ(ModbusBoxCaption(boxes[14], "k", 0.001), "Corrente 3 [kA]");

  const std::vector<GraphMenuItem> menu = ModbusGraphsMenu(2, true);
  // Five groups, a separator and the orthogonal switch.
  ASSERT_EQ(menu.size(), 7u);
  const char* groups[] = {"P   - Demandas Ativas", "Q  - Demandas Reativas", "S   - Demandas Aparentes",
                          "Fp - Fatores de Potência", "C   - Correções Capacitivas"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(menu[i].Text, groups[i]);
    EXPECT_EQ(menu[i].Id, 999);
  }
  EXPECT_TRUE(menu[5].Separator);
  EXPECT_EQ(menu[5].Id, 999);
  EXPECT_EQ(menu[6].Text, "Modo ortogonal");
  EXPECT_TRUE(menu[6].Checked);
  EXPECT_FALSE(ModbusGraphsMenu(2, false)[6].Checked);
  // Graph 2 belongs to the id 4001, as the table of codes below shows.
  const GraphMenuItem* shown = FindItem(menu, 4001);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Text, "Demanda Ativa e Fator de Potência");
  // The graph on show is marked and cannot be picked again.
  EXPECT_TRUE(shown->Checked && !shown->Enabled && shown->Radio);
  for (std::int32_t id = 4000; id <= 4008; ++id)
    if (id != 4001) {
      EXPECT_TRUE(FindItem(menu, id)->Enabled && !FindItem(menu, id)->Checked) << id;
    }
  // The graph numbers have gaps, so an id is looked up by its place: 4002 is place 2 and gives
  // graph 6, 4007 is place 7 and gives graph 17.
  const std::int32_t codes[] = {1, 2, 6, 7, 10, 11, 14, 17, 18};
  for (std::int32_t i = 0; i < 9; ++i) EXPECT_EQ(ModbusMenuCommand(4000 + i), codes[i]);
  EXPECT_EQ(ModbusMenuCommand(4009), kModbusToggleOrthogonal);
  // The ids just outside 4000 to 4009 give no command at all, which differs from a command with
  // the value 0.
  EXPECT_EQ(ModbusMenuCommand(4010), std::nullopt);
  EXPECT_EQ(ModbusMenuCommand(3999), std::nullopt);
  // None of these three is among the codes above, so no entry may be marked as shown.
  for (std::int32_t g : {0, 3, 19}) {
    const auto none = ModbusGraphsMenu(g, false);
    for (std::int32_t id = 4000; id <= 4008; ++id) EXPECT_FALSE(FindItem(none, id)->Checked);
  }

  // Width and height are raised to the minimum of 542 by 151; a size already above it passes
  // unchanged.
  EXPECT_EQ(ModbusArrangedClient(300, 100), (ModbusSize{542, 151}));
  EXPECT_EQ(ModbusArrangedClient(1000, 700), (ModbusSize{1000, 700}));
  // The width loses the 44 on the left and 3 more, 1000 - 44 - 3 = 953, and the height loses 3.
  EXPECT_EQ(ModbusReportsPanelSize({1000, 700}, 44, 0), (ModbusSize{953, 697}));
  EXPECT_EQ(ModbusPrintTarget(1), 1);
  EXPECT_EQ(ModbusPrintTarget(2), 2);
  // Zero stands for a page with nothing to print.
  EXPECT_EQ(ModbusPrintTarget(4), 0);
  EXPECT_EQ(ModbusPrintTarget(8), 0);
}

// Stands in for the message boxes: it keeps what would have been shown and answers OK at once, so
// no test waits for a user.
struct ScriptedMessages : IMessagePresenter_ {
  std::vector<MsgBoxEntry> shown;
  std::int32_t Show(const MsgBoxEntry& box) override {
    shown.push_back(box);
    return kAnswerOk;
  }
};

// One facility's share of April, as a bill stores it.
const std::string kAprilShare =
    "<Início>2024.04.01 00:00:00</Início><Término>2024.05.01 00:00:00</Término>"
    "<Parâmetros><Descrição>Abril</Descrição></Parâmetros><Faturamento><Identificação>Loja</Identificação>"
    "</Faturamento>";

// Holds what the units' clocks and the windows' hooks read while a test runs. The tests declare
// the unit before the window, so the window is destroyed first and the unit is still there when it
// goes.
class MeterWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    savedOffset = ServerTimeOffset;
    // The date formats are global settings, and the texts compared in these tests depend on them,
    // so they are set anew for each test.
    DateFormatLong = "dd.mm.yyyy";
    DateFormatShort = "dd.mm.yy";
  }
  void TearDown() override { ServerTimeOffset = savedOffset; }
  // The database must exist before the settings are read from it. The clock is attached last and
  // follows the fixture's tick from then on.
  void Load(Unit_ABB_M1M30& u, const std::string& id, const test::SettingsValues& values) {
    ASSERT_TRUE(test::CreateMeterDatabase(id, values).ok());
    ASSERT_TRUE(u.LoadSettings(id, "", 0)) << u.LoadSettingsStatus().description();
    u.Clock([this] { return tick; });
  }
  // One polling cycle answered with these totals at time t.
  void Read(Unit_ABB_M1M30& u, double t, const std::array<double, 4>& totals) {
    // The offset makes clock plus offset equal to t at this tick. Two requests follow, each
    // answered in turn: the serial number, then the totals. The serial answer's length of 15 is
    // the eight characters of the id, two null bytes and the five bytes of Modbus RTU framing.
    ServerTimeOffset = t * 86400000.0 - tick;
    (void)u.ConnGetNextMessage();
    (void)u.ConnProcessResponse(test::M1M30SerialAnswer(1, ByteString(u.Id()) + ByteString(2, '\0')), 15, false);
    (void)u.ConnGetNextMessage();
    (void)u.ConnProcessResponse(test::M1M30TotalsAnswer(1, totals), 45, false);
    // The unit's own clock moves on by a second between cycles. The next call works its offset out
    // again, so this does not shift the time it asks for.
    tick += 1000;
  }
  UnitWindowHooks Hooks(Unit_* unit) {
    UnitWindowHooks h;
    // The hook looks at listed when it is called, so a test can put another unit behind an open
    // window.
    h.UnitAt = [this, unit](std::int32_t i) -> Unit_* { return i == 0 ? (listed != nullptr ? listed : unit) : nullptr; };
    h.ShowIdEnabled = [this] { return showId; };
    // Makes the usual page, then gives the reports page this fixture's message list. For the other
    // pages the cast gives null and they are returned as made.
    h.CreatePage = [this](std::int32_t page, QWidget* parent) -> QWidget* {
      QWidget* w = ModbusMeterPages(test::SharedReportDialogs())(page, parent);
      if (auto* reports = dynamic_cast<ModbusMeterReportsPage*>(w)) reports->UseMessages(&messages);
      return w;
    };
    return h;
  }
  // The second button, clicked as the user does.
  static void ClickFaturas(frmUnit_ABB_M1M30& w) {
    // The buttons are 32 pixels high, so 48 down is the middle of the second one.
    const QPoint at(16, 32 + 16);
    QTest::mouseMove(w.PanelSelector(), at);
    QTest::mousePress(w.PanelSelector(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(w.PanelSelector(), Qt::LeftButton, {}, at);
  }
  void Shot(QWidget& w, const char* name) { test::WindowShot(w, name); }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  double savedOffset = 0;
  // Milliseconds on the units' clock; each polling cycle adds 1000.
  double tick = 5000;
  // While null, the unit given to Hooks is used; when set, it takes that unit's place.
  Unit_* listed = nullptr;
  bool showId = true;
  ScriptedMessages messages;
};

// Midnight at the start of 17 May 2024. Times in the tests are added to it as fractions of a day,
// so 8.0 / 24 is eight o'clock.
const double kDay = DateTimeSerial(2024, 5, 17, 0, 0, 0);

// Without the server's time the meter is polled and drops every answer: its
// connection page says it waits, between passes as during one, and not
// "Desconectado" / "-".
TEST_F(MeterWindow, TheConnectionPageShowsTheWaitForTheServersTime) {
  Unit_ABB_M1M30 u;
  Load(u, "00000301", {});
  // A zero offset is how the unit knows that the server's time has not come yet.
  ServerTimeOffset = 0;
  xPanelConnection panel;
  panel.show();
  panel.SetUnit(&u);
  // One pass of the connection, cut short after the serial number: enough for the page to have a
  // state to tell, with no totals stored.
  const auto pass = [&] {
    u.ConnStatus(ConnStatusConnected);
    (void)u.ConnGetNextMessage();
    (void)u.ConnProcessResponse(test::M1M30SerialAnswer(1, ByteString(u.Id()) + ByteString(2, '\0')), 15, false);
  };
  pass();
  EXPECT_EQ(panel.StatusText().toStdString(), "Em espera (nada é armazenado)");
  EXPECT_EQ(panel.ProgressText().toStdString(), "Aguardando a referência temporal do servidor HTTP ...");
  // The status alone goes back to idle; the offset is still zero, so the texts must not change.
  u.ConnStatus(ConnStatusIdle);
  EXPECT_EQ(panel.StatusText().toStdString(), "Em espera (nada é armazenado)");
  EXPECT_EQ(panel.ProgressText().toStdString(), "Aguardando a referência temporal do servidor HTTP ...");
  Shot(panel, "connection-waiting");
  // The server's time arrives: the page reads as the status table says.
  ServerTimeOffset = kDay * 86400000.0 - tick;
  pass();
  // The same pass as before now gets the ordinary texts, so the offset alone made the difference.
  EXPECT_EQ(panel.StatusText().toStdString(), "Conectado");
  EXPECT_EQ(panel.ProgressText().toStdString(), "Lendo registradores ...");
  u.ConnStatus(ConnStatusIdle);
  EXPECT_EQ(panel.StatusText().toStdString(), "Desconectado");
  EXPECT_EQ(panel.ProgressText().toStdString(), "-");
}

TEST_F(MeterWindow, DirectLayoutBeforeAnyValue) {
  Unit_ABB_M1M30 unit;
  // The demand unit is set to 1, which gives the "k" in the caption checked below; the power
  // factor's unit is left out and its caption stays bare.
  Load(unit, "00000258", {{"Identificação", DaoValue(std::string("Quadro geral"))}, {"Unidade - demandas", 1}});
  frmUnit_ABB_M1M30 w(0, Hooks(&unit));
  EXPECT_EQ(w.windowTitle().toStdString(), "00000258   Quadro geral");
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 4);
  ASSERT_EQ(w.ValueBoxes().size(), 15u);
  for (xCaption* box : w.ValueBoxes()) {
    EXPECT_TRUE(box->isVisibleTo(&w));
    EXPECT_TRUE(box->ShownValue().isEmpty());
  }
  EXPECT_EQ(w.ValueBoxes()[0]->ShownCaption().toStdString(), "Demanda [kW]");
  EXPECT_EQ(w.ValueBoxes()[3]->ShownCaption().toStdString(), "Fator de potência");
  // 1915 does not divide evenly by 15, and the expected value is the whole part, 127.
  EXPECT_EQ(w.ValueBoxes()[9]->geometry().topLeft(), QPoint(0, 1915 / 15));
  ASSERT_NE(w.Phasor(), nullptr);
  EXPECT_EQ(w.Phasor()->geometry().topLeft(), QPoint(6120 / 15, 1));
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "-");
  EXPECT_EQ(w.TimeLabel()->y(), 3360 / 15);
  // In pixels this is 252 down, 590 wide and 260 high.
  EXPECT_EQ(w.Graph()->geometry(), QRect(0, 3780 / 15, 8850 / 15, 3900 / 15));
  EXPECT_TRUE(w.Summary()->isVisibleTo(&w));
  EXPECT_EQ(w.Graph()->Graph(), 2);
  EXPECT_TRUE(w.Graph()->Props().OrthogonalMode);
  // The hook reads this flag on each call, but the title is not built again until the reload.
  showId = false;
  w.Reload();
  EXPECT_EQ(w.windowTitle().toStdString(), "Quadro geral");
  Shot(w, "m1m30_direct");
}

TEST_F(MeterWindow, WebFedLayoutAndAReloadIntoIt) {
  Unit_ABB_M1M30 unit;
  // The connection setting of 2 makes this unit web-fed.
  Load(unit, "00000258", {{"Conexão", 2}, {"Unidade - fatores de potência", 1}});
  Unit_ABB_M1M30 direct;
  Load(direct, "00000259", {});
  // The window opens over the direct unit although its hooks were made for the other one.
  listed = &direct;
  frmUnit_ABB_M1M30 w(0, Hooks(&unit));
  EXPECT_FALSE(w.WebFedLayout());
  // The settings reload moves the window's unit to the web-fed one.
  listed = &unit;
  // The reload asks the hook for the unit again and must lay the window out anew, since the two
  // units are fed differently.
  w.Reload();
  EXPECT_TRUE(w.WebFedLayout());
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 3);
  // The window keeps all fifteen boxes and hides those from the seventh on, so a later change of
  // layout has them at hand.
  for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(w.ValueBoxes()[i]->isVisibleTo(&w), i < 6) << i;
  EXPECT_EQ(w.ValueBoxes()[3]->ShownCaption().toStdString(), "Fator de potência [%]");
  EXPECT_FALSE(w.Phasor()->isVisibleTo(&w));
  EXPECT_EQ(w.TimeLabel()->y(), 1575 / 15);
  // The top is now 147 and the height 365, which ends at 512 as the direct layout's 252 + 260
  // does.
  EXPECT_EQ(w.Graph()->geometry(), QRect(0, 2205 / 15, 8850 / 15, 5475 / 15));
  EXPECT_FALSE(w.Summary()->isVisibleTo(&w));
  Shot(w, "m1m30_webfed");
}

TEST_F(MeterWindow, ValuesEventsMenuPrintingAndPages) {
  Unit_ABB_M1M30 unit;
  Load(unit, "00000258", {});
  frmUnit_ABB_M1M30 w(0, Hooks(&unit));
  // The window is already open, so the values must reach it through the unit's event.
  Read(unit, kDay + 8.0 / 24, {1e6, 0, 3e5, 0});
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "2024.05.17  08:00:00");
  EXPECT_FALSE(w.ValueBoxes()[1]->ShownValue().isEmpty());

  // The menu: graph 2 shown, orthogonal on; turning it off redraws graph 2.
  EXPECT_FALSE(FindItem(w.MenuGraphsCreate(0), 4001)->Enabled);
  EXPECT_TRUE(FindItem(w.MenuGraphsCreate(0), 4009)->Checked);
  // Entry 4009 is a switch and no graph: it changes the mode and leaves the graph number alone.
  w.MenuGraphs_Click(4009);
  EXPECT_FALSE(w.Graph()->Props().OrthogonalMode);
  EXPECT_FALSE(FindItem(w.MenuGraphsCreate(0), 4009)->Checked);
  EXPECT_EQ(w.Graph()->Graph(), 2);
  // The eighth graph entry, which stands for graph 17.
  w.MenuGraphs_Click(4007);
  EXPECT_EQ(w.Graph()->Graph(), 17);
  // An id outside the menu gives no command, so the graph stays as it was.
  w.MenuGraphs_Click(1234);
  EXPECT_EQ(w.Graph()->Graph(), 17);

  // Printing follows the page; the exportation and connection pages print nothing.
  EXPECT_EQ(w.ReadyToPrint(), w.Graph()->ReadyToPrint());
  w.ShowPage(4);
  // A page is made by the hook and returned as a plain widget; the cast shows that page 4 is of
  // the right kind before its source is compared.
  auto* exportation = dynamic_cast<ModbusMeterExportationPage*>(w.Page(4));
  ASSERT_NE(exportation, nullptr);
  EXPECT_EQ(exportation->DataSource(), &unit.ExportationSource());
  EXPECT_FALSE(w.ReadyToPrint());
  w.ShowPage(8);
  EXPECT_FALSE(w.ReadyToPrint());
  // Called on a page with no print target, where it must simply return.
  w.PrintContent();

  // The reports page: bound, sized 3 pixels short of the client, refusing
  // other periods through the box.
  w.resize(1000, 700);
  // Arranges at once instead of waiting for the resize timer, so the reports page takes its size
  // from the new client area.
  w.ArrangeNow();
  w.ShowPage(2);
  auto* reports = dynamic_cast<ModbusMeterReportsPage*>(w.Page(2));
  ASSERT_NE(reports, nullptr);
  EXPECT_EQ(reports->DataSource(), &unit.ReportSource());
  EXPECT_EQ(reports->size(), QSize(1000 - kUnitWindowPageLeft - 3, 700 - 3));
  Q_EMIT reports->EditionAttemptBlocked();
  // A fatal check, because taking the last element of an empty list is undefined.
  ASSERT_FALSE(messages.shown.empty());
  EXPECT_EQ(messages.shown.back(), (MsgBoxEntry{kModbusOnlyBillingPeriods, MsgBoxStyle::Critical, "Mondrel"}));
  // The source's missing bill reaches the same boxes.
  (void)unit.ReportSource().AssemblyReports(kDay, kDay + 1, FixedReportTextMeter(), std::vector<std::int32_t>{-1});
  EXPECT_EQ(messages.shown.back().Prompt, "Faturamento não encontrado!");
  Shot(w, "m1m30_reports");

  // Events 4 and 5 reload: the reports page is bound again, the graph back at 2.
  w.ShowPage(1);
  w.MenuGraphs_Click(4000);
  for (std::int32_t code : {ObjectEventCode::SettingsLoaded, ObjectEventCode::BillingStored}) {
    // Goes to graph 1 before each event; without this the second round would start at graph 2 and
    // prove nothing.
    w.MenuGraphs_Click(4000);
    unit.DispatchListenerEvent(code);
    // Graph 2 is the one this window opens with.
    EXPECT_EQ(w.Graph()->Graph(), 2) << code;
  }
}

// A meter no facility has billed opens "Faturas" with nothing to process:
// the page says why and where the periods are set, until a bill comes.
TEST_F(MeterWindow, TheFaturasPageSaysWhyItHasNoPeriod) {
  Unit_ABB_M1M30 unit;
  Load(unit, "00000258", {});
  frmUnit_ABB_M1M30 w(0, Hooks(&unit));
  w.resize(1200, 700);
  // isVisible is true only when the whole chain of parents is shown, so the window itself has to
  // be.
  w.show();
  ClickFaturas(w);
  ASSERT_EQ(w.ShownPage(), 2);
  auto* reports = dynamic_cast<ModbusMeterReportsPage*>(w.Page(2));
  ASSERT_NE(reports, nullptr);
  EXPECT_FALSE(reports->ProcessButton().isEnabled());
  EXPECT_TRUE(reports->NoPeriodsLabel().isVisible());
  EXPECT_EQ(reports->NoPeriodsLabel().text().toStdString(), kMeterNoBillingPeriods);
  // The explanation is a full sentence, and a label squeezed to a few pixels would be visible and
  // still unreadable.
  EXPECT_GT(reports->NoPeriodsLabel().width(), 200);
  Shot(w, "modbus_meter_faturas_no_period");

  // The bill is added behind the page's back, so the page is asked to read its periods again.
  ASSERT_TRUE(unit.AddBilling(DateSerial(2024, 5, 1), kAprilShare, 1));
  reports->ReloadPeriods();
  EXPECT_TRUE(reports->ProcessButton().isEnabled());
  EXPECT_FALSE(reports->NoPeriodsLabel().isVisible());

  // Bills that cannot be read are not told as none.
  {
    auto db = DaoDatabase::Open(test::MeterDatabasePath("00000258"));
    ASSERT_TRUE(db.ok());
    // With the table under another name the reading itself fails, which is a different case from a
    // table with no rows.
    ASSERT_TRUE(db->RenameTable("Faturamentos", "Faturamentos guardados").ok());
  }
  reports->ReloadPeriods();
  EXPECT_FALSE(reports->ProcessButton().isEnabled());
  EXPECT_TRUE(reports->NoPeriodsLabel().isVisible());
  // Finding the text at position 0 means the label begins with it; what follows is left open.
  EXPECT_EQ(reports->NoPeriodsLabel().text().toStdString().rfind(kMeterBillingPeriodsUnread, 0), 0u)
      << reports->NoPeriodsLabel().text().toStdString();
}

// The "Faturas" page never offers a bill that went: deleted with its event
// (the synchronisation's deletion, the reload after a Salvar), what is drawn
// goes and nothing is left to print; deleted with nothing to say so, a print
// says it before any dialog.
TEST_F(MeterWindow, TheFaturasPageNeverOffersABillThatWent) {
  Unit_ABB_M1M30 unit;
  Load(unit, "00000258", {});
  // The same moment as the end of the period in the share's own text.
  const double end = DateSerial(2024, 5, 1);
  frmUnit_ABB_M1M30 w(0, Hooks(&unit));
  w.show();
  // A reload shows the page again.
  ClickFaturas(w);
  ASSERT_EQ(w.ShownPage(), 2);
  auto* reports = dynamic_cast<ModbusMeterReportsPage*>(w.Page(2));
  ASSERT_NE(reports, nullptr);
  // Deletes the rows straight from the database, so the unit and the page hear nothing of it until
  // a test tells them.
  const auto dropBill = [] {
    auto db = DaoDatabase::Open(test::MeterDatabasePath("00000258"));
    ASSERT_TRUE(db.ok());
    auto rs = db->OpenRecordset("Faturamentos");
    ASSERT_TRUE(rs.ok());
    // After a deletion the current record is gone, so the loop goes back to the first one until no
    // rows remain.
    for ((void)rs->MoveFirst(); !rs->Eof(); (void)rs->MoveFirst()) ASSERT_TRUE(rs->Delete().ok());
  };
  // The bill is put back at the start of each round, since the round before deleted it.
  for (const bool told : {true, false}) {
    SCOPED_TRACE(told ? "event" : "no event");
    ASSERT_TRUE(unit.AddBilling(end, kAprilShare, told ? 1 : 2));
    reports->ReloadPeriods();
    // Draws the first report, which is what gives the window something to print and sets the
    // current report to 0.
    reports->ProcessPeriod();
    ASSERT_TRUE(w.ReadyToPrint());
    ASSERT_EQ(reports->CurrentReport(), 0);
    dropBill();
    // Messages from the processing must not be counted in the check for exactly one below.
    messages.shown.clear();
    if (told) {
      // The event makes the window reload, and the reload finds the bill missing.
      unit.DispatchListenerEvent(ObjectEventCode::BillingStored, DatePair{0, 0});
      EXPECT_FALSE(w.ReadyToPrint());
    } else {
      // The presenter replaces the print dialog. Being called at all fails the test, and its false
      // answer then cancels the print.
      print::SetPrintDialogPresenter([](QPrinter&) {
        ADD_FAILURE() << "a printer was asked for";
        return false;
      });
      reports->PrintReports();
      // The presenter is global, so it is emptied again before other prints can meet it.
      print::SetPrintDialogPresenter({});
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0].Prompt, "Os dados do período processado não existem mais; nada foi impresso.");
    }
    // Both ways end alike: no report is current and the page itself has nothing to print.
    EXPECT_EQ(reports->CurrentReport(), -1);
    EXPECT_FALSE(reports->ReadyToPrint());
  }
}

TEST_F(MeterWindow, ArrangementAndMinimumSize) {
  Unit_ABB_M1M30 unit;
  Load(unit, "00000258", {});
  frmUnit_ABB_M1M30 w(0, Hooks(&unit));
  w.show();
  // Arranged for the shown size now, so a late timer on a loaded machine adds nothing.
  w.ArrangeNow();
  // Opening the window may arrange it more than once, so the checks compare with this count and
  // not with a fixed number.
  const int before = w.Arrangements();
  // A drag: many sizes, one arrangement once they stop.
  for (int width : {700, 720, 740, 760}) w.resize(width, 500);
  // The four sizes were set without returning to the event loop, so the timer has had no chance to
  // fire.
  EXPECT_EQ(w.Arrangements(), before);
  QTRY_COMPARE_WITH_TIMEOUT(w.Arrangements(), before + 1, 10000);
  // Gives a second, unwanted arrangement the time to show itself.
  QTest::qWait(200);
  EXPECT_EQ(w.Arrangements(), before + 1);
  // The last of the four widths is the one used.
  EXPECT_EQ(w.MainPage()->width(), 760 - kUnitWindowPageLeft + 2);
  // An unchanged size changes nothing; below the minimum, the minimum.
  w.ArrangeNow();
  EXPECT_EQ(w.Arrangements(), before + 1);
  w.resize(300, 100);
  w.ArrangeNow();
  // The page is built for the minimum of 542 by 151 and not for the 300 by 100 asked for; it is 2
  // wider than the space beside the selector and 4 taller than the client.
  EXPECT_EQ(w.MainPage()->size(), QSize(542 - kUnitWindowPageLeft + 2, 151 + 4));
}

// A repair that lost the rows of a day: the day graph draws the intervals
// the load profile fills in across the gap, but they stand for no reading,
// so the day is named; the whole days around it are not.
TEST_F(MeterWindow, TheDayGraphNamesADayALossTookThoughItsGapIsFilledIn) {
  Unit_ABB_M1M30 unit;
  Load(unit, "00000258", {});
  {
    // The rows are written straight into the measurements database, since polling would not leave
    // a hole of this shape.
    auto db = DaoDatabase::Open(unit.MemMassName());
    ASSERT_TRUE(db.ok());
    auto rs = db->OpenRecordset("Medições");
    ASSERT_TRUE(rs.ok());
    double total = 1e6;
    // Three days of quarter hours, from the midnight before kDay. The total grows in the loop
    // header, so it goes on growing over skipped rows: 1024000 at the start of kDay and 1048000 at
    // its end.
    for (int k = 0; k <= 3 * 96; ++k, total += 250) {
      // Leaves out the 95 rows inside kDay and keeps the two midnights around it, numbers 96 and
      // 192, which belong to the whole days on either side.
      if (k > 96 && k < 2 * 96) continue;
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(kDay - 1 + k / 96.0)).ok());
      ASSERT_TRUE(rs->SetField("Tot Ep+", DaoValue(total)).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
  }
  // The mark is what turns a mere gap into a known loss; it must be in place before the graph is
  // loaded.
  ASSERT_TRUE(MarkServerRestore(unit.MemMassName(), RestoreCause::Repair).ok());
  frmUnit_ABB_M1M30 w(0, Hooks(&unit));
  graph::xGraph& graph = *w.Graph();
  graph.LoadGraph(graph.Graph(), kDay, 0, 0);
  ASSERT_GT(graph.VarsView().RecordCount(), 90u) << "the gap is filled in";
  // The data could be read, so the loss is told by its own note and not as a failure to read.
  EXPECT_EQ(graph.Unread(), "");
  // The note names the lost day and also the day of the repair, which is today because the mark
  // was just made.
  EXPECT_EQ(graph.LostNote(), "\"00000258\": sem medições de " + FormatGeneralDate(kDay) + " (perdidas no reparo de " +
                                  FormatGeneralDate(std::floor(Now())) + ").");
  for (const double day : {kDay - 1, kDay + 1}) {
    graph.LoadGraph(graph.Graph(), day, 0, 0);
    // The two texts are joined so that one check covers both being empty.
    EXPECT_EQ(graph.Unread() + graph.LostNote(), "") << FormatGeneralDate(day);
  }
}

TEST_F(MeterWindow, BarDetailAndGraphPopup) {
  // The kinds of bar detail are registered before a bar is pressed.
  barinfo::RegisterMeterBarDetails();
  Unit_ABB_M1M30 unit;
  Load(unit, "00000258", {});
  // Nine readings from 00:00 to 02:00 bound eight quarter hours. The first total grows by 25000 in
  // each, a rate of 100000 an hour.
  for (int q = 0; q <= 8; ++q) Read(unit, kDay + q / 96.0, {1e6 + q * 25000.0, 0, 3e5 + q * 9000.0, 0});
  frmUnit_ABB_M1M30 w(0, Hooks(&unit));
  w.Graph()->ShowGraph(2);
  w.Graph()->LoadGraph(2, kDay, 0, 0);
  // Bar 3 is the fourth, so there must be at least four records before it is pressed.
  ASSERT_GE(w.Graph()->VarsView().RecordCount(), 4u);
  Q_EMIT w.Graph()->MouseDown(1, 0, 10, 10, 3);
  // The popup is shared and looked up, not made here; the same pointer serves the later checks.
  barinfo::frmBarInfo* popup = barinfo::frmBarInfo::Existing();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_DOUBLE_EQ(popup->DetailWidth(), 3600);
  Q_EMIT w.Graph()->MouseUp(1, 0, 10, 10, 3);
  EXPECT_FALSE(popup->isVisible());
  // No bar under the pointer: nothing; a right press opens the graphs menu.
  Q_EMIT w.Graph()->MouseDown(1, 0, 10, 10, -1);
  // The press carries -1 for its bar, and the popup closed by the last release must stay closed.
  EXPECT_FALSE(popup->isVisible());
  Q_EMIT w.Graph()->MouseDown(2, 0, 10, 10, -1);
  ASSERT_NE(w.GraphsPopup(), nullptr);
  // One action for each top entry of the menu: five groups, the separator and the switch.
  EXPECT_EQ(w.GraphsPopup()->actions().size(), 7);
  // Closes the menu so that it is not left open when the window goes.
  w.GraphsPopup()->hide();
}

TEST_F(MeterWindow, OpenedForTypeSixtyTwo) {
  Unit_ABB_M1M30 unit;
  Load(unit, "00000258", {});
  // Starts from an empty registry, so the factory found below comes from this registration.
  ClearWindowFactories();
  RegisterModbusMeterWindows(Hooks(&unit));
  const ChildWindowFactory* factory = UnitWindowFactory(62);
  ASSERT_NE(factory, nullptr);
  IChildWindow_* w = (*factory)(0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Name(), "frmUnit_ABB_M1M30");
  // The factory's caller owns the window; deleting the widget destroys all of it.
  delete w->Widget();
  // The registered hooks point at the local unit and at this fixture, and both are gone after the
  // test.
  ClearWindowFactories();
}

TEST_F(MeterWindow, NothingReachesAClosedWindow) {
  Unit_ABB_M1M30 unit;
  Load(unit, "00000258", {});
  // Held by a pointer so that the window can be destroyed while the unit lives on.
  auto w = std::make_unique<frmUnit_ABB_M1M30>(0, Hooks(&unit));
  w.reset();
  // A full reading raises the unit's own events. The test passes by getting through these calls: a
  // handler still attached would run on a destroyed window.
  Read(unit, kDay + 8.0 / 24, {1e6, 0, 3e5, 0});
  unit.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);
  // The last event a unit sends is tried too, since windows listen for more than new values.
  unit.DispatchListenerEvent(ObjectEventCode::Terminate);
}

}  // namespace
}  // namespace vexor
