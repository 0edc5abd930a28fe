// The ION meter window: its captions' rules, and the window over a unit
// loaded from its database and fed a block of current values.
#include "units/ion/ui/frmUnit_PM_ION.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <cstdlib>

#include "support/DataHome.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/VarsGraphPars.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/ion/ion_fixture.h"
#include "units/ion/ui/IonExportationPage.h"
#include "views/panels/xCaption.h"
#include "views/panels/xGraphPhasorial.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

constexpr const char* kId = "00004321";

// Checks the captions without a window or a unit: the parameters alone decide prefix, factor and
// format. Group 0 holds the voltages, 1 the currents, 2 the demands and 3 the power factors. The
// currents get no prefix here, so their captions stay at plain [A].
TEST(IonWindowBoxes, CaptionsAndFormats) {
  VarsGraphPars pars;
  pars.RedimPars(3);
  pars.Prefix(2, "k");
  pars.PrefixFactor(2, 0.001);
  pars.Format(2, "#,###,##0.00");
  pars.Prefix(0, "k");
  pars.PrefixFactor(0, 0.001);
  // A percent prefix with its factor 100 is set on purpose, to show that the power factor box
  // takes neither.
  pars.Prefix(3, "%");
  pars.PrefixFactor(3, 100);
  pars.Format(3, "#,###,##0.000");
  const auto boxes = MeterValueBoxes(pars, kIonRowTops, kIonValuesOptions.PowerFactorPrefixFactor);
  const char* captions[15] = {"Potência ativa 3\u00F8 [kW]",
                              "Potência reativa 3\u00F8 [kvar]",
                              "Potência aparente 3\u00F8 [kVA]",
                              "Fator de potência 3\u00F8",
                              "Frequência [Hz]",
                              "Temperatura [\u00B0C]",
                              "Tensão de linha 12 [kV]",
                              "Tensão de linha 23 [kV]",
                              "Tensão de linha 31 [kV]",
                              "Tensão de fase 1 [kV]",
                              "Tensão de fase 2 [kV]",
                              "Tensão de fase 3 [kV]",
                              "Corrente 1 [A]",
                              "Corrente 2 [A]",
                              "Corrente 3 [A]"};
  // The code of the current value each box shows, in the order of the captions above.
  const std::int32_t vars[15] = {35, 39, 43, 51, 86, 87, 75, 76, 77, 68, 69, 70, 79, 80, 81};
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(boxes[i].Caption, captions[i]) << i;
    EXPECT_EQ(boxes[i].Var, vars[i]) << i;
  }
  EXPECT_EQ(boxes[0].PrefixFactor, 0.001);
  EXPECT_EQ(boxes[0].Format, "#,###,##0.00");
  // The power factor takes its format but never its percent factor.
  EXPECT_EQ(boxes[3].PrefixFactor, 1);
  EXPECT_EQ(boxes[3].Format, "#,###,##0.000");
  EXPECT_EQ(boxes[4].Format, "0.0");
  EXPECT_EQ(boxes[6].PrefixFactor, 0.001);
  EXPECT_EQ(boxes[14].LeftTwips, 4080);
  EXPECT_EQ(boxes[14].TopTwips, 2535);
  EXPECT_EQ(MeterValuesPanels(true), 13);
  EXPECT_EQ(MeterValuesPanels(false), 9);
}

// Holds a unit loaded from its own database and the hooks through which a window finds it. Tests
// build the window themselves, so they can change the hooks first.
class IonWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    ASSERT_TRUE(test::CreateIonDatabase(kId, {{"Identificação", "Subestação ION"},
                                              {"Unidade - demandas", 1},
                                              {"Casas decimais - demandas", 1},
                                              {"Casas decimais - tensões", 1},
                                              {"Casas decimais - fatores de potência", 2}})
                    .ok());
    ASSERT_TRUE(unit.LoadSettings(kId, "", 0));
    // The window asks for its unit by index. Index 0 gives the fixture's unit and others give
    // null, so the windows below are opened with 0.
    hooks.UnitAt = [this](std::int32_t i) -> Unit_* { return i == 0 ? &unit : nullptr; };
    hooks.ShowIdEnabled = [] { return false; };
  }
  // Plays one poll without a serial line: a message is taken first, then the answer is handed in
  // with its full length, 5 bytes of frame plus 78 registers of 2 bytes, 161 in all.
  void Feed() {
    test::IonBlockValues v;
    v.Identity = 4321;
    v.Clock = {2020, 10, 14, 10, 0, 5};
    // Sent in thousandths, as are voltages, currents and angles: 59980 is 59.98 Hz. The powers are
    // in plain W and var.
    v.Frequency = 59980;
    v.V = {127300, 127100, 126900};
    v.VAngles = {0, -120000, 120000};
    v.I = {5000, 5100, 4900};
    v.IAngles = {-20000, -140000, 100000};
    v.P = {600000, 600000, 600000};
    v.Q = {250000, 250000, 250000};
    (void)unit.ConnGetNextMessage();
    (void)unit.ConnProcessResponse(test::IonBlockAnswer(1, v), 161, false);
  }
  // The window in a test is a local object and is destroyed before these members, so the unit
  // outlives the window that listens to it.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  Unit_PM_ION unit;
  UnitWindowHooks hooks;
};

TEST_F(IonWindow, EmptyUntilTheMeterAnswersThenItsValues) {
  frmUnit_PM_ION w(0, hooks);
  w.show();
  EXPECT_EQ(w.windowTitle().toStdString(), "Subestação ION");
  EXPECT_FALSE(w.ReadyToPrint());
  // Until an answer arrives there are no values to draw, so the window offers no graphs, refuses
  // printing and leaves each box empty.
  EXPECT_TRUE(w.MenuGraphsCreate(0).empty());
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "-");
  EXPECT_EQ(w.DataLabel()->text().toStdString(), "Data");
  for (xCaption* b : w.ValueBoxes()) EXPECT_EQ(b->Value(), "") << b->Caption();
  EXPECT_EQ(w.ValueBoxes()[0]->Caption(), "Potência ativa 3\u00F8 [kW]");
  // No CreatePage hook is set in this test, so there is no exportation panel.
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 2) << "values and connection";

  Feed();
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "2020.10.14  10:00:05");
  // The three phases add up to 3 * 600000 W; times 0.001 and with one decimal that is 1.800,0,
  // with a point for thousands and a comma for decimals.
  EXPECT_EQ(w.ValueBoxes()[0]->Value(), "1.800,0") << "1800000 W in kW";
  // 59.98 Hz rounds to one decimal as 60,0.
  EXPECT_EQ(w.ValueBoxes()[4]->Value(), "60,0");
  EXPECT_EQ(w.ValueBoxes()[5]->Value(), "") << "the meter gives no temperature";
  EXPECT_EQ(w.ValueBoxes()[9]->Value(), "127,3");
  // 5000 thousandths are 5 A. The settings row gives no decimals for currents, so none are shown.
  EXPECT_EQ(w.ValueBoxes()[12]->Value(), "5");
  EXPECT_EQ(w.Phasors()->Caption(), "Diagrama fasorial");
  EXPECT_GT(w.Phasors()->ArrowDrawings(), 0);

  // Setting the variable to a number of milliseconds keeps the window on the screen for a look at
  // it; without it the test ends here.
  if (const char* ms = std::getenv("VEXOR_SHOW_WINDOW_MS")) {
    w.showMaximized();
    test::RunFor(std::atoi(ms));
  }
}

TEST_F(IonWindow, TheExportationPageOnTheUnitsSource) {
  // Supplies a widget for page 4 alone and null for others. This hook must be set before the
  // window is built, and it accounts for the third panel.
  hooks.CreatePage = [](std::int32_t Page, QWidget* parent) -> QWidget* {
    return Page == 4 ? new IonExportationPage(parent) : nullptr;
  };
  frmUnit_PM_ION w(0, hooks);
  w.show();
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 3) << "values, exportation and connection";
  // The second button, clicked as the user does.
  const QPoint at(16, 32 + 16);
  QTest::mouseMove(w.PanelSelector(), at);
  QTest::mousePress(w.PanelSelector(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(w.PanelSelector(), Qt::LeftButton, {}, at);
  EXPECT_EQ(w.ShownPage(), 4);
  // The page is searched among the window's children, which also shows that it was created with a
  // parent inside the window.
  auto* page = w.findChild<IonExportationPage*>();
  ASSERT_NE(page, nullptr);
  IExportation_* source = page->DataSource();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Id(), std::string("PM-ION-") + kId);
  EXPECT_EQ(source->GetExportationOptions(), 43);
  EXPECT_EQ(source->GetIntervals(), (std::vector<std::int32_t>{5, 10, 15, 30, 60, 180, 360, 720, 1440}));
  EXPECT_TRUE(source->GetPeriodDates(0).empty()) << "nothing stored";
  // A settings change keeps the page shown on a source of the same unit.
  w.Reload();
  EXPECT_EQ(w.ShownPage(), 4);
  // The source is asked for anew instead of using `source`, since the reload may have put another
  // object in its place.
  ASSERT_NE(page->DataSource(), nullptr);
  EXPECT_EQ(page->DataSource()->Id(), std::string("PM-ION-") + kId);

  if (const char* ms = std::getenv("VEXOR_SHOW_WINDOW_MS")) {
    w.showMaximized();
    test::RunFor(std::atoi(ms));
  }
}

TEST_F(IonWindow, AClosedWindowHearsNothingMore) {
  // Held by a pointer so that the window can be destroyed while the unit lives on. Feed then
  // raises the unit's events, and a handler left behind would run on freed memory; coming through
  // without a crash is the whole check.
  auto w = std::make_unique<frmUnit_PM_ION>(0, hooks);
  w.reset();
  Feed();  // must not reach the destroyed window
  SUCCEED();
}

}  // namespace
}  // namespace vexor
