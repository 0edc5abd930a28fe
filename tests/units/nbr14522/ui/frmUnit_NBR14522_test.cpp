// The NBR 14522 meter window: its value boxes' rules, and the window over a
// unit loaded from its cache and fed an instantaneous-values answer.
#include "units/nbr14522/ui/frmUnit_NBR14522.h"
#include "units/nbr14522/ui/Nbr14522ExportationPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <cstring>

#include "common/ProgramSwitches.h"
#include "support/EventLoopWait.h"
#include "support/WindowShot.h"
#include "units/framework/VarsGraphPars.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/meter_fixture.h"
#include "units/nbr14522/ui/counted_exchange.h"
#include "views/panels/xCaption.h"
#include "views/panels/xGraphPhasorial.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

// Checks the value boxes' layout rules on their own, then a window over a unit loaded from a test
// cache. Instant builds one instantaneous-values block, and Feed hands it to the unit as the
// answer to command 0x14; the window then shows the values without being called itself. Silence is
// simulated by counting requests and errors on the unit, with no line involved. Settings and hooks
// must be in place before the window is constructed. Single gives a float's four bytes in the
// host's order.
ByteString Single(float v) {
  ByteString b(4, '\0');
  std::memcpy(b.data(), &v, 4);
  return b;
}

// Byte 5 starts the meter's clock in BCD: 12 30 45 05 10 20 reads as 12:30:45 on 5 October 2020.
// The 0x43 at byte 150 is the letter C, which turns the 0.92 at byte 143 into the -0,92 shown for
// a capacitive load.
ByteString Instant() {
  return test::MeterBlock(0x14, 12345678,
                          {{5, Bytes({0x12, 0x30, 0x45, 0x05, 0x10, 0x20})}, {11, Single(127.3f)}, {15, Single(127.1f)},
                           {19, Single(126.9f)}, {23, Single(220.4f)}, {35, Single(5)}, {63, Single(200000)},
                           {143, Single(0.92f)}, {150, Bytes({0x43})}, {179, Single(35.5f)}, {183, Single(59.98f)},
                           {201, Single(240)}, {205, Single(120)}});
}

TEST(Nbr14522WindowModel, CaptionsPlacesAndFormats) {
  VarsGraphPars pars;
  pars.RedimPars(3);
  pars.Prefix(2, "k");
  pars.PrefixFactor(2, 0.001);
  pars.Format(2, "#,###,##0.00");
  // Index 0 reaches the voltage boxes and index 2 the power boxes. Index 1 is left alone, and the
  // current box keeps a plain [A].
  pars.Prefix(0, "k");
  const auto boxes = Nbr14522ValueBoxes(pars);
  EXPECT_EQ(boxes[0].Caption, "Potência ativa 3\u00F8 [kW]");
  EXPECT_EQ(boxes[0].PrefixFactor, 0.001);
  EXPECT_EQ(boxes[0].Format, "#,###,##0.00");
  EXPECT_EQ(boxes[2].Caption, "Potência aparente 3\u00F8 [kVA]");
  EXPECT_EQ(boxes[3].Caption, "Fator de potência 3\u00F8");
  EXPECT_EQ(boxes[5].Caption, "Temperatura [\u00B0C]");
  EXPECT_EQ(boxes[5].Format, "0.0");
  EXPECT_EQ(boxes[4].PrefixFactor, 1);
  EXPECT_EQ(boxes[6].Caption, "Tensão de linha 12 [kV]");
  EXPECT_EQ(boxes[14].Caption, "Corrente 3 [A]");
  // Columns are left, top and variable number. Boxes stand 2040 twips apart, but the row steps
  // alternate between 633 and 627, so the places are listed and not computed.
  const int expected[15][3] = {{0, 15, 35},      {2040, 15, 39},    {4080, 15, 43},    {0, 648, 51},
                               {2040, 648, 86},  {4080, 648, 87},   {0, 1275, 75},     {2040, 1275, 76},
                               {4080, 1275, 77}, {0, 1908, 68},     {2040, 1908, 69},  {4080, 1908, 70},
                               {0, 2535, 79},    {2040, 2535, 80},  {4080, 2535, 81}};
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(boxes[i].LeftTwips, expected[i][0]) << i;
    EXPECT_EQ(boxes[i].TopTwips, expected[i][1]) << i;
    EXPECT_EQ(boxes[i].Var, expected[i][2]) << i;
  }
  // 13 is 1 + 4 + 8 and 9 is 1 + 8; they differ by 4, the number under which the exportation page
  // is created.
  EXPECT_EQ(Nbr14522Panels(true), 13);
  EXPECT_EQ(Nbr14522Panels(false), 9);
}

// Holds the cache, the unit loaded from it and the hooks. A test may change hooks, showId or the
// cache before it constructs its window.
class Nbr14522Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(unit.LoadSettings("12345678", "", 0));
    hooks.UnitAt = [this](std::int32_t i) -> Unit_* { return i == 0 ? &unit : nullptr; };
    hooks.ShowIdEnabled = [this] { return showId; };
  }
  void Feed() {
    // The current command has to match the block's first byte, 0x14, since the answer is taken as
    // the reply to that command.
    unit.CurrentCommand(0x14);
    ASSERT_EQ(unit.ConnProcessCommandResponse(Instant()), Unit_NBR14522::Verdict::Accepted);
  }
  // Unit 1 for demands means kW, and with one decimal 200000 W shows as "200,0"; two decimals give
  // the power factor "-0,92".
  test::Nbr14522Cache cache{"12345678",
                            {{"Identificação", "Subestação 1"}, {"Unidade - demandas", 1}, {"Casas decimais - demandas", 1},
                             {"Casas decimais - tensões", 1}, {"Casas decimais - fatores de potência", 2}}};
  Unit_NBR14522 unit;
  UnitWindowHooks hooks;
  bool showId = false;
};

TEST_F(Nbr14522Window, EmptyUntilTheMeterAnswersThenItsValues) {
  frmUnit_NBR14522 w(0, hooks);
  w.show();
  EXPECT_EQ(w.windowTitle().toStdString(), "Subestação 1");
  EXPECT_FALSE(w.ReadyToPrint());
  EXPECT_TRUE(w.MenuGraphsCreate(0).empty());
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "-");
  for (xCaption* b : w.ValueBoxes()) EXPECT_EQ(b->Value(), "") << b->Caption();
  EXPECT_EQ(w.ValueBoxes()[0]->Caption(), "Potência ativa 3\u00F8 [kW]");
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 2) << "values and connection";

  Feed();
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "2020.10.05  12:30:45");
  EXPECT_EQ(w.ValueBoxes()[4]->Value(), "60,0") << "59.97999954223633 in \"0.0\"";
  EXPECT_EQ(w.ValueBoxes()[0]->Value(), "200,0") << "200000 W in kW";
  EXPECT_EQ(w.ValueBoxes()[3]->Value(), "-0,92") << "capacitive";
  EXPECT_EQ(w.ValueBoxes()[9]->Value(), "127,3");
  EXPECT_EQ(w.Phasors()->Caption(), "Diagrama fasorial");
  EXPECT_GT(w.Phasors()->ArrowDrawings(), 0);

  // A settings reload re-labels the boxes without closing the window.
  cache.Put("Configurações gerais", {{"Unidade - demandas", 2}}, false);
  ASSERT_TRUE(unit.LoadSettings("12345678", "", 0));
  // The window learns of the reload through this event, so it is sent after the new settings are
  // in the unit.
  unit.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
  EXPECT_EQ(w.ValueBoxes()[0]->Caption(), "Potência ativa 3\u00F8 [MW]");

  // Keeps the window on screen for the given number of milliseconds; without the variable the test
  // goes straight on.
  if (const char* ms = std::getenv("VEXOR_SHOW_WINDOW_MS")) {
    w.showMaximized();
    test::RunFor(std::atoi(ms));
  }
}

// The boxes keep the last values read; once the unit no longer answers they
// are marked old, and the mark goes as answers come back.
TEST_F(Nbr14522Window, ASilentUnitsValuesAreMarkedOld) {
  frmUnit_NBR14522 w(0, hooks);
  w.show();
  Feed();
  unit.ConnStatus(ConnStatusConnected);
  const auto exchange = [&](bool answered) { test::CountedExchange(unit, answered); };
  const std::string fresh = "2020.10.05  12:30:45";
  for (int k = 0; k < 2; ++k) exchange(false);
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), fresh) << "two unanswered are a hiccup";
  // The third failure in a row is the limit: the time gets its suffix while the boxes keep their
  // values.
  exchange(false);
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), fresh + kValuesNotCurrent);
  EXPECT_EQ(w.ValueBoxes()[9]->Value(), "127,3") << "the last values stay";
  test::WindowShot(w, "values-silent");
  // A meter that stops answering is hung up on and called again: nothing
  // newer came meanwhile, whatever the line's status.
  for (const ConnStatusCode status : {ConnStatusIdle, ConnStatusConnecting, ConnStatusConnected}) {
    unit.ConnStatus(status);
    EXPECT_EQ(w.TimeLabel()->text().toStdString(), fresh + kValuesNotCurrent) << "status " << status;
  }
  // An answered request is counted as an attempt with no error after it, so from the counters
  // alone its success shows once the next attempt arrives. Hence two exchanges.
  exchange(true);
  exchange(true);
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), fresh);
}

TEST_F(Nbr14522Window, ExportationPageOnTheUnitsSource) {
  // Builds a page for number 4 and returns null for others. It is set before the window is
  // constructed, and the page belongs to the parent it is given.
  hooks.CreatePage = [](std::int32_t Page, QWidget* parent) -> QWidget* {
    return Page == 4 ? new Nbr14522ExportationPage(parent) : nullptr;
  };
  // One billing period, from day serial 43891 (1 March 2020) to 43922 (1 April 2020), which gives
  // the single entry expected from GetPeriodDates.
  cache.Put("Faturamento histórico", {{"Início", 43891.0}, {"Término", 43922.0}});
  frmUnit_NBR14522 w(0, hooks);
  w.show();
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 3) << "values, exportation and connection";
  w.ShowPage(4);
  auto* page = w.findChild<Nbr14522ExportationPage*>();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->DataSource(), nullptr);
  EXPECT_EQ(page->DataSource()->Id(), "Medidor-12345678");
  EXPECT_EQ(page->DataSource()->GetExportationOptions(), 43);
  EXPECT_EQ(page->DataSource()->GetPeriodDates(0).size(), 1u);
  if (const char* ms = std::getenv("VEXOR_SHOW_WINDOW_MS")) {
    w.showMaximized();
    test::RunFor(std::atoi(ms));
  }
}

TEST_F(Nbr14522Window, CaptionWithIdAndDebugClicks) {
  // Set before construction, as the title is checked right after it: id, three spaces, then the
  // identification.
  showId = true;
  frmUnit_NBR14522 w(0, hooks);
  EXPECT_EQ(w.windowTitle().toStdString(), "12345678   Subestação 1");
  int debugged = 0;
  w.DebugEx = [&](Unit_NBR14522&) { ++debugged; };
  w.show();
  QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(5, 300));
  QTest::mousePress(&w, Qt::RightButton, {}, QPoint(5, 300));
  EXPECT_EQ(debugged, 0);
  EXPECT_EQ(w.DebugMenu(), nullptr);
  // The same clicks did nothing with the switch off. It is global, so it is turned off again
  // before the checks, where a failed ASSERT would leave the test early.
  DebugMode = true;
  QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(5, 300));
  QTest::mousePress(&w, Qt::RightButton, {}, QPoint(5, 300));
  DebugMode = false;
  EXPECT_GE(debugged, 1);
  ASSERT_NE(w.DebugMenu(), nullptr);
  ASSERT_EQ(w.DebugMenu()->actions().size(), 2);
  EXPECT_EQ(w.DebugMenu()->actions()[0]->text().toStdString(), "&Abrir arquivo");
  w.DebugMenu()->close();
}

TEST_F(Nbr14522Window, AClosedWindowHearsNothingMore) {
  auto w = std::make_unique<frmUnit_NBR14522>(0, hooks);
  // Destroying the window must also remove its listener from the unit, which lives on. The test
  // passes by getting through Feed without calling into the dead window.
  w.reset();
  Feed();  // must not reach the destroyed window
  SUCCEED();
}

}  // namespace
}  // namespace vexor
