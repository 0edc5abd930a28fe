// The Itron Q1000 meter window over a unit loaded from its database: the
// tiles empty before a reading, then the unit's values; its panels and the
// exportation page on the unit's source.
#include "units/itron/ui/frmUnit_Itron_Q1000.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <cstdlib>

#include "common/DaySerial.h"
#include "support/DataHome.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/VarsGraphPars.h"
#include "units/itron/ItronQ1000Answers.h"
#include "units/itron/Unit_Itron_Q1000.h"
#include "units/itron/itron_fixture.h"
#include "units/itron/ui/ItronQ1000ExportationPage.h"
#include "views/panels/xCaption.h"
#include "views/panels/xGraphPhasorial.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

// Checks the meter window first through its layout model and then as a live widget. The fixture
// creates a settings database, loads a unit from it and gives the window hooks that find that unit
// at index 0. Read fills the unit's current values and dispatches the update event, which makes
// the window refresh its tiles. The tests compare the display before and after that event, open
// the exportation page by mouse, and dispatch once more after the window is gone.
constexpr const char* kId = "00012345";

// The unit with current values put in place of a reading's.
class ReadUnit : public Unit_Itron_Q1000 {
 public:
  std::array<double, itron::kCurrentValues> values{};
  // Slot 1 doubles as the sign that a reading exists: while it is zero, or for a set other than
  // -1, the base unit answers.
  VarsSetView Vars(std::int32_t VarsSet) override {
    if (VarsSet != -1 || values[1] == 0) return Unit_Itron_Q1000::Vars(VarsSet);
    return VarsSetView(itron::VarsMap(), values, values.size(), true);
  }
};

TEST(ItronQ1000WindowModel, CaptionsPlacesAndPanels) {
  VarsGraphPars pars;
  pars.RedimPars(3);
  // The prefix and its factor go together: "k" changes the caption to kW and 0.001 scales the
  // value.
  pars.Prefix(2, "k");
  pars.PrefixFactor(2, 0.001);
  const auto boxes = MeterValueBoxes(pars, kItronQ1000RowTops);
  EXPECT_EQ(boxes[0].Caption, "Potência ativa 3\u00F8 [kW]");
  EXPECT_EQ(boxes[0].PrefixFactor, 0.001);
  EXPECT_EQ(boxes[5].Caption, "Temperatura [\u00B0C]");
  // Each entry is left, top and variable code. Columns lie 2040 twips apart and rows 630, so box 4
  // sits at 2040, 645.
  const int expected[15][3] = {{0, 15, 35},      {2040, 15, 39},   {4080, 15, 43},   {0, 645, 51},
                               {2040, 645, 86},  {4080, 645, 87},  {0, 1275, 75},    {2040, 1275, 76},
                               {4080, 1275, 77}, {0, 1905, 68},    {2040, 1905, 69}, {4080, 1905, 70},
                               {0, 2535, 79},    {2040, 2535, 80}, {4080, 2535, 81}};
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(boxes[i].LeftTwips, expected[i][0]) << i;
    EXPECT_EQ(boxes[i].TopTwips, expected[i][1]) << i;
    EXPECT_EQ(boxes[i].Var, expected[i][2]) << i;
  }
  EXPECT_EQ(MeterValuesPanels(true), 13);
}

class ItronWindow : public ::testing::Test {
 protected:
  // A click on the selector's button `slot`, as the user makes it.
  static void ClickPanel(frmUnit_Itron_Q1000& w, int slot) {
    // Buttons are 32 pixels high, and the click lands at the middle: slot 1 is hit at y 48.
    const QPoint at(16, 32 * slot + 16);
    QTest::mouseMove(w.PanelSelector(), at);
    QTest::mousePress(w.PanelSelector(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(w.PanelSelector(), Qt::LeftButton, {}, at);
  }
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    // The row must exist before LoadSettings reads it; its "Identificação" is the window title the
    // test expects.
    const DaoStatus made = test::CreateItronDatabase(kId, {{"Identificação", "Cabine 2"}, {"Unidade - demandas", 1}});
    ASSERT_TRUE(made.ok()) << made.description();
    ASSERT_TRUE(unit.LoadSettings(kId, "", 0));
    hooks.UnitAt = [this](std::int32_t i) -> Unit_* { return i == 0 ? &unit : nullptr; };
    hooks.ShowIdEnabled = [] { return false; };
    hooks.CreatePage = [](std::int32_t Page, QWidget* parent) -> QWidget* {
      return Page == 4 ? new ItronQ1000ExportationPage(parent) : nullptr;
    };
  }
  void Read() {
    // Clock, active power, frequency, phase voltage 1 and current 1 by their codes.
    const auto& map = itron::VarsMap();
    const auto put = [&](std::int32_t code, double v) {
      // Values are placed by code, not by position; a code absent from the map writes nothing.
      for (std::size_t i = 0; i < map.size(); ++i)
        if (map[i] == code) unit.values[i] = v;
    };
    put(2, DateTimeSerial(2024, 5, 17, 10, 2, 0));
    put(35, 48000);
    put(86, 59.98);
    put(68, 127.3);
    put(79, 10);
    // Comes after the values are in place, because the window reads them in answer to this event.
    unit.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);
  }

  // The order matters: `home` is built from the path of `dir`, and the unit is destroyed before
  // either of them.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  ReadUnit unit;
  UnitWindowHooks hooks;
};

TEST_F(ItronWindow, EmptyUntilAReadingThenTheUnitsValues) {
  frmUnit_Itron_Q1000 w(0, hooks);
  w.show();
  EXPECT_EQ(w.windowTitle().toStdString(), "Cabine 2");
  EXPECT_FALSE(w.ReadyToPrint());
  EXPECT_TRUE(w.MenuGraphsCreate(0).empty());
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "-");
  for (xCaption* b : w.ValueBoxes()) EXPECT_EQ(b->Value(), "") << b->Caption();
  EXPECT_EQ(w.ValueBoxes()[0]->Caption(), "Potência ativa 3\u00F8 [kW]");
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 3) << "values, exportation and connection";

  Read();
  EXPECT_EQ(w.TimeLabel()->text().toStdString(), "2024.05.17  10:02:00");
  EXPECT_EQ(w.ValueBoxes()[0]->Value(), "48") << "48000 W in kW, no decimals";
  // 59.98 is rounded to one decimal and shown with a decimal comma.
  EXPECT_EQ(w.ValueBoxes()[4]->Value(), "60,0");
  EXPECT_EQ(w.ValueBoxes()[5]->Value(), "") << "no temperature in the map";
  EXPECT_EQ(w.Phasors()->Caption(), "Diagrama fasorial");

  // The exportation page on the unit's source, chosen as the user does.
  ClickPanel(w, 1);
  EXPECT_EQ(w.ShownPage(), 4);
  auto* page = w.findChild<ItronQ1000ExportationPage*>();
  ASSERT_NE(page, nullptr);
  // Compares addresses: the page must work on the unit's own source, not on another one with equal
  // content.
  ASSERT_EQ(page->DataSource(), &unit.ExportationSource());
  EXPECT_EQ(page->DataSource()->GetExportationOptions(), 43);
  // A reload keeps the page shown.
  w.Reload();
  EXPECT_EQ(w.ShownPage(), 4);

  // Holds the window open for viewing when the variable gives a time in milliseconds; it checks
  // nothing.
  if (const char* ms = std::getenv("VEXOR_SHOW_WINDOW_MS")) {
    ClickPanel(w, 0);
    w.showMaximized();
    test::RunFor(std::atoi(ms));
  }
}

// There is no value to compare: a listener left behind would be called on a destroyed window, so
// reaching the end is the result.
TEST_F(ItronWindow, AClosedWindowHearsNothingMore) {
  auto w = std::make_unique<frmUnit_Itron_Q1000>(0, hooks);
  w.reset();
  Read();  // must not reach the destroyed window
  SUCCEED();
}

}  // namespace
}  // namespace vexor
