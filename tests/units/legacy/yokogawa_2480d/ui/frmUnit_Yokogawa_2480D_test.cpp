// The analyser's window over a unit the test makes: its graphs menu of 86
// entries, the present values, the shown day summary, day navigation over
// the stored rows and the close on a reload.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"
#include "units/legacy/yokogawa_2480d/ui/frmUnit_Yokogawa_2480D.h"
#include "units/legacy/yokogawa_2480d/yokogawa_2480d_fixture.h"

namespace vexor {
namespace {

// Every graph entry of a menu, depth first.
void Walk(const std::vector<GraphMenuItem>& items, const std::function<void(const GraphMenuItem&)>& each) {
  // An entry with a submenu is only descended into and never passed to the callback itself, so the
  // callback sees just the commands a user can click.
  for (const GraphMenuItem& i : items) {
    if (!i.Submenu.empty()) Walk(i.Submenu, each);
    else if (!i.Separator) each(i);
  }
}

TEST(Yokogawa2480DWindowModel, EightySixCommandsAndTheMarks) {
  Yokogawa2480DGraphMenu menu;
  const auto root = menu.Build();
  ASSERT_EQ(root.size(), 15u);
  EXPECT_EQ(root[7].Text, "Vf  - Tensões de Fase");
  EXPECT_TRUE(root[13].Separator);
  EXPECT_EQ(root[14].Text, "Modo ortogonal");
  std::vector<std::int32_t> ids;
  Walk(root, [&](const GraphMenuItem& i) { ids.push_back(i.Id); });
  ASSERT_EQ(ids.size(), 86u);
  // Ids follow the depth-first order without gaps, 4000 to 4085, so State(n) and
  // CurrentGraphItem() use the id minus 4000.
  for (std::size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(ids[k], 4000 + static_cast<std::int32_t>(k));
  // Builds the menu afresh on each call, so the entry returned reflects the clicks made so far.
  const auto find = [&](std::int32_t id) {
    GraphMenuItem found;
    Walk(menu.Build(), [&](const GraphMenuItem& i) {
      if (i.Id == id) found = i;
    });
    return found;
  };
  EXPECT_EQ(find(4004).Text, "Demanda Ativa e Fator de Potência");
  EXPECT_EQ(menu.State(4), 10);
  EXPECT_EQ(menu.State(85), 8);
  EXPECT_EQ(find(4013).Text, "Demanda Aparente - valores médios, mínimos, máximos");
  EXPECT_EQ(find(4060).Text, "Linhas 12, 23 e 31 - valores mínimos");
  EXPECT_EQ(find(4080).Text, "Fases 1, 2 e 3 - valores máximos");
  EXPECT_EQ(find(4084).Text, "Frequência - valores médios, mínimos, máximos");
  // Choosing a graph moves the mark: entry 4 drops from 10 to 0, entry 62 takes 10 and is then
  // built disabled.
  menu.Click(4062);
  EXPECT_EQ(menu.State(4), 0);
  EXPECT_EQ(menu.State(62), 10);
  EXPECT_EQ(menu.CurrentGraphItem(), 62);
  EXPECT_FALSE(find(4062).Enabled);
  // The last entry switches only its own state, 8 to 0; the current graph stays at 62.
  menu.Click(4085);
  EXPECT_EQ(menu.State(85), 0);
  menu.Click(4086);  // outside the menu: nothing
  menu.Click(3999);
  EXPECT_EQ(menu.CurrentGraphItem(), 62);
}

TEST(Yokogawa2480DWindowModel, PresentValuesWithTheGroupsPrefixes) {
  Yokogawa2480DIntervalVars r;
  using namespace Yokogawa2480DQ;
  // The values are in base units; the caption applies the scale, so 13800 at kilo reads 13,8 and
  // 1500000 at mega reads 1,5.
  r.Now[V12] = 13800;
  // An exact tie at one decimal: 42.25 must give 42,3, which rounding half to even would show as
  // 42,2.
  r.Now[I3] = 42.25;
  r.Now[P] = 1500000;
  r.Now[FP] = 0.92;
  r.Now[f] = 60;
  r.Date = DateTimeSerial(2026, 12, 15, 9, 5, 7);
  // The three scales serve voltage, current and power in that order; power factor and frequency
  // take none.
  const auto c = Yokogawa2480DNowCaptions(r, {LegacyScaleOf(1), LegacyScaleOf(0), LegacyScaleOf(2)}, PtBrLocale());
  EXPECT_EQ(c[1], "13,8  [kV]");
  EXPECT_EQ(c[11], "42,3  [A]");
  EXPECT_EQ(c[12], "1,5  [MW]");
  EXPECT_EQ(c[16], "0,920");
  EXPECT_EQ(c[17], "60,0  [Hz]");
  EXPECT_EQ(c[18], "15/12/2026   09:05:07");
}

class Yokogawa2480DWindowTest : public ::testing::Test {
 protected:
  // The rows and the unit's file name must be in place before the window is made, since its
  // constructor already picks the day and loads it. The clock lambda reads the member now, so a
  // test can move the time under an open window.
  void SetUp() override {
    SetCurrentLocale(PtBrLocale());
    test::MakeYokogawa2480DDatabase(path);
    // Stamps are day fractions: 0.5 is noon and 1.0 / 96 a quarter of an hour.
    test::AddYokogawa2480DRows(path, {{day - 1 + 0.5, 10, 0, 0, 0, 1},
                                      {day, 10, 0, 0, 0, 1},
                                      {day + 1.0 / 96, 12, 0, 0, 0, 3, [](RowWriter& w) { w.Set("Vf1", 127.f); }},
                                      {day + 2.0 / 96, 13, 0, 0, 0, 3}});
    unit.Identification("Quadro geral");
    unit.MemMassName(path);
    window = std::make_unique<frmUnit_Yokogawa_2480D>(5, unit, false, [this] { return now; });
  }

  test::TempDir dir;
  std::string path = (dir.path() / "Yokogawa-2480D-1.mdb").string();
  double day = DateSerial(2026, 12, 14);
  double now = DateTimeSerial(2026, 12, 15, 13, 0, 0);
  test::TestYokogawa2480D unit;
  // Declared last so that it is destroyed first, while the unit it shows and the clock value it
  // reads still exist.
  std::unique_ptr<frmUnit_Yokogawa_2480D> window;
};

TEST_F(Yokogawa2480DWindowTest, OpensOnTheLastStoredDayWithItsIntervalsAndTheSummaryRow) {
  EXPECT_EQ(window->windowTitle().toStdString(), "Quadro geral");
  // The clock says 15 December, which has no rows, so the window falls back to the 14th.
  EXPECT_EQ(window->LcDate(), day);  // today clamped to the stored days
  ASSERT_TRUE(window->DayVarsStatus().ok());
  ASSERT_EQ(window->DayVars().size(), 3u);
  EXPECT_EQ(window->DayVars()[1].Status, 2);
  EXPECT_EQ(window->DayVars()[1].Sum[Yokogawa2480DQ::Vf1], 127);
  ASSERT_EQ(window->DaySummary().size(), 1u);
  // The two quarter-hour rows give 3 + 3 = 6; the midnight row is listed among the intervals, but
  // its one sample is not counted in this day.
  EXPECT_EQ(window->DaySummary()[0].Samples, 6);
  EXPECT_TRUE(window->DaySummaryFrame()->isVisibleTo(window.get()));
  EXPECT_EQ(window->Val(0)->text().toStdString(), FormatGeneralDate(now));
  // The date and time fit their label.
  EXPECT_LE(window->Val(0)->fontMetrics().horizontalAdvance(window->Val(0)->text()), window->Val(0)->width());
  for (std::size_t n = 1; n < 19; ++n) EXPECT_TRUE(window->Val(n)->text().startsWith("0")) << n;
  EXPECT_EQ(window->ValNow(18)->text().toStdString(), "<data>");
  test::WindowShot(*window, "yokogawa_2480d_window");

  // A day back, then "hoje" again.
  now += 1.0 / 24;
  window->NavigationButton(2)->click();
  EXPECT_EQ(window->LcDate(), day - 1);
  // The clock was moved an hour on, so this shows that navigating reads the time again.
  EXPECT_EQ(window->Val(0)->text().toStdString(), FormatGeneralDate(now));
  window->NavigationButton(6)->click();
  EXPECT_EQ(window->LcDate(), day);
}

TEST_F(Yokogawa2480DWindowTest, PresentValuesOnEachReportAndNoneAfterTheWindowCloses) {
  unit.MutableIntervalVars().Now[Yokogawa2480DQ::f] = 59.95;
  unit.MutableIntervalVars().Date = now;
  unit.VarsUpdated.Raise();
  EXPECT_EQ(window->ValNow(17)->text().toStdString(), "60,0  [Hz]");
  EXPECT_EQ(window->ValNow(18)->text().toStdString(), "15/12/2026   13:00:00");
  window->show();
  window->Reload();  // a settings change closes it
  EXPECT_FALSE(window->isVisible());
  // The closed window object still exists; the label staying at 60,0 after a report of 50 shows it
  // no longer follows the unit.
  unit.MutableIntervalVars().Now[Yokogawa2480DQ::f] = 50;
  unit.VarsUpdated.Raise();
  EXPECT_EQ(window->ValNow(17)->text().toStdString(), "60,0  [Hz]");
  // The unit outlives the window here, so these events would reach a destroyed object if the
  // window had left its handlers attached.
  window.reset();
  unit.VarsUpdated.Raise();
  unit.MemMassUpdated.Raise(day);
}

TEST(Yokogawa2480DWindow, TheFactoryOpensOnlyOnAUnitItFinds) {
  test::TestYokogawa2480D unit;
  // The lookup knows only index 1, so index 0 yields no unit and the factory returns null instead
  // of a window.
  RegisterYokogawa2480DUnitWindow([&unit](std::int32_t i) { return i == 1 ? &unit : nullptr; }, [] { return true; });
  const ChildWindowFactory* f = UnitWindowFactory(kUnitTypeYokogawa2480D);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ((*f)(0), nullptr);
  IChildWindow_* opened = (*f)(1);
  ASSERT_NE(opened, nullptr);
  // The factory hands back a raw pointer; this owner deletes the window, and before the unit,
  // which was declared earlier.
  const std::unique_ptr<QWidget> owner(opened->Widget());
  EXPECT_EQ(opened->FormIndex(), 1);
  EXPECT_EQ(opened->MenuGraphsCreate(0).size(), 15u);
  // The registered lookup refers to this test's local unit, so it must not remain registered after
  // the test ends.
  ClearWindowFactories();
}

}  // namespace
}  // namespace vexor
