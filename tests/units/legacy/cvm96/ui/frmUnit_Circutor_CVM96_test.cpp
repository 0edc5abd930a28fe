// The analyser window: its rules through the model, and the window over a
// unit the test makes (navigation over its stored days, present values,
// menu marks, the listener dying with the window).
#include "units/legacy/cvm96/ui/frmUnit_Circutor_CVM96.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "common/DaySerial.h"
#include "support/TempDir.h"
#include "units/legacy/cvm96/cvm96_fixture.h"
#include "units/legacy/cvm96/ui/cvm96_window_fixture.h"

namespace vexor {
namespace {

// Checks the analyser window at two levels. The model tests call the caption, navigation and menu
// code directly with fixed numbers and dates. The window tests open the form over a temporary
// database of twenty March days, with a clock that the fixture holds, and drive it by clicks, unit
// events and reloads. The window reaches its unit through hooks that look into the fixture, so a
// test can swap the unit, the id setting or the time while it runs.
double March(int day, int hour = 0) { return DateTimeSerial(2026, 3, day, hour, 0, 0); }

// Searches depth first and passes over separators and submenu headings, even when their id equals
// the one sought. Null means no such entry. The result points into the given list, which must
// outlive it.
const GraphMenuItem* FindItem(const std::vector<GraphMenuItem>& items, std::int32_t id) {
  for (const GraphMenuItem& i : items) {
    if (i.Id == id && i.Submenu.empty() && !i.Separator) return &i;
    if (const GraphMenuItem* f = FindItem(i.Submenu, id)) return f;
  }
  return nullptr;
}

// Counts radio entries at every depth; separators and plain check entries add nothing.
int CountGraphs(const std::vector<GraphMenuItem>& items) {
  int n = 0;
  for (const GraphMenuItem& i : items) n += i.Submenu.empty() ? (i.Radio ? 1 : 0) : CountGraphs(i.Submenu);
  return n;
}

TEST(CVM96WindowModel, PresentValueCaptions) {
  CVM96IntervalVars r;
  r.Now[CVM96Q::V] = 13800;
  r.Now[CVM96Q::Vf1] = 231;
  r.Now[CVM96Q::I1] = 2500000;
  r.Now[CVM96Q::P] = 1234.56;
  r.Now[CVM96Q::FP] = 0.92;
  r.Now[CVM96Q::f] = 60;
  r.Now[CVM96Q::DHTv1] = 3;
  r.Now[CVM96Q::DHTv1 + 1] = 4;
  r.Now[CVM96Q::DHTv1 + 2] = 5;
  r.Date = DateTimeSerial(2026, 3, 5, 7, 8, 9);
  // One scale each for voltage, current and power. Here 1 divides by a thousand, 2 by a million
  // and 7 leaves the value as it is.
  const std::array<CVM96GroupScale, 3> scales{CVM96ScaleOf(1), CVM96ScaleOf(2), CVM96ScaleOf(7)};
  const auto c = CVM96NowCaptions(r, scales, PtBrLocale());
  EXPECT_EQ(c[0], "13,8  [kV]");
  // 231 V is 0.231 kV, which one decimal cuts to 0,2; with the plain scales at the end the same
  // value shows as 231,0.
  EXPECT_EQ(c[5], "0,2  [kV]");
  EXPECT_EQ(c[9], "2,5  [MA]");
  EXPECT_EQ(c[12], "1234,6  [W]");
  EXPECT_EQ(c[13], "0,0  [var]");
  EXPECT_EQ(c[14], "0,0  [VA]");
  EXPECT_EQ(c[16], "0,920");
  EXPECT_EQ(c[17], "60,0  [Hz]");
  EXPECT_EQ(c[18], "4,0   [%]");
  EXPECT_EQ(c[20], "05/03/2026   07:08:09");
  const std::array<CVM96GroupScale, 3> plain{};
  EXPECT_EQ(CVM96NowCaptions(r, plain, PtBrLocale())[5], "231,0  [V]");
}

TEST(CVM96WindowModel, NavigationClampsToTheStoredDays) {
  // Both ends carry an hour, yet the expected results are whole days, so clamping works on the day
  // and not on the stamp.
  const double S = March(1, 10), E = March(20, 23);
  struct Case {
    const char* name;
    std::int32_t index;
    double lc, reference, start, end, expect;
  };
  // Buttons 0 to 2 go back a month, a week and a day, 3 to 5 go on a day, a week and a month, and
  // 6 is "hoje". Zero for start and end means no stored days: the reference is then rounded to the
  // nearest day, so the 25th at 15:00 gives the 26th. Month steps stop at the month's last day,
  // and other results are held within the stored days: 18 + 7 = 25 is cut to the 20th.
  const Case cases[] = {
      {"hoje after the stored days", 6, 0, March(25, 9), S, E, March(20)},
      {"hoje past noon of the last stored day", 6, 0, March(25, 15), S, March(25, 8), March(25)},
      {"hoje without data, after noon", 6, 0, March(25, 15), 0, 0, March(26)},
      {"hoje without data, before noon", 6, 0, March(25, 9), 0, 0, March(25)},
      {"any button without data", 2, March(26), March(25, 15), 0, 0, March(26)},
      {"> on the last day", 3, March(20), March(25, 9), S, E, March(20)},
      {"< on the first day", 2, March(1), March(25, 9), S, E, March(1)},
      {"<<< from the 31st of March", 0, March(31), March(31, 9), DateSerial(2026, 1, 1), March(31),
       DateSerial(2026, 2, 28)},
      {">>> a month on", 5, DateSerial(2026, 1, 31), March(31, 9), DateSerial(2026, 1, 1), March(31),
       DateSerial(2026, 2, 28)},
      {"<< a week back", 1, March(10), March(25, 9), S, E, March(3)},
      {">> a week on, clamped", 4, March(18), March(25, 9), S, E, March(20)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CVM96NavigateDay(c.index, c.lc, c.reference, c.start, c.end), c.expect) << c.name;
}

TEST(CVM96WindowModel, TheGraphsMenuAndItsMarks) {
  CVM96GraphMenu menu;
  const auto items = menu.Build();
  ASSERT_EQ(items.size(), 15u);
  EXPECT_EQ(items[0].Text, "P   - Demandas Ativas");
  EXPECT_TRUE(items[3].Separator);
  EXPECT_EQ(items[8].Text, "Vl  - Tensões de Linha");
  EXPECT_EQ(items[14].Text, "Modo ortogonal");
  EXPECT_EQ(items[14].Id, 4176);
  EXPECT_TRUE(items[14].Checked);
  // Ids 4000 to 4175 are the 176 graphs; 4176 is the orthogonal mode, a check entry that must not
  // be counted.
  EXPECT_EQ(CountGraphs(items), 176);
  const struct {
    std::int32_t id;
    const char* text;
  } entries[] = {{4000, "Trifásica"},
                 {4019, "Demanda e Fator de Potência - trifásico"},
                 {4045, "Demanda e Fator de Potência - fase 3"},
                 {4072, "Trifásico - médio, mínimo e máximo"},
                 {4087, "Fases 1, 2 e 3 - máximo"},
                 {4107, "Correção Capacitiva e Fator de Potência - trifásico"},
                 {4129, "Fases 1, 2 e 3 - máxima"},
                 {4137, "Linha 12 - média, mínima e máxima"},
                 {4148, "Linhas 12, 23 e 31 - máxima"},
                 {4171, "Neutro - média, mínima e máxima"},
                 {4175, "Frequência - média, mínima e máxima"}};
  for (const auto& e : entries) {
    const GraphMenuItem* item = FindItem(items, e.id);
    ASSERT_NE(item, nullptr) << e.id;
    EXPECT_EQ(item->Text, e.text) << e.id;
  }
  // Separators of the "P" submenu: after every group of four, then before the last four.
  const auto& p = items[0].Submenu;
  // Five separators leave 23 entries: four groups of four, then three, then the last four.
  ASSERT_EQ(p.size(), 28u);
  for (std::size_t k : {4u, 9u, 14u, 19u, 23u}) EXPECT_TRUE(p[k].Separator) << k;
  const GraphMenuItem* current = FindItem(items, 4019);
  // The current graph is marked and cannot be chosen again.
  EXPECT_TRUE(current->Checked && !current->Enabled);

  menu.Click(4176);
  menu.Click(4176);
  EXPECT_EQ(menu.State(176), 8);  // twice: checked again
  menu.Click(4046);
  // States are indexed by id minus 4000. 10 belongs to the current graph, checked and disabled,
  // and 8 to an entry that is only checked; choosing 46 clears 19, the former choice.
  EXPECT_EQ(menu.State(46), 10);
  EXPECT_EQ(menu.State(19), 0);
  EXPECT_EQ(menu.CurrentGraphItem(), 46);
  // Ids on either side of 4000 to 4176 are ignored and leave the choice alone.
  menu.Click(4177);
  menu.Click(3999);
  menu.Click(999);
  EXPECT_EQ(menu.CurrentGraphItem(), 46);
  // Building reads the marks without changing them, so the menu can be built as often as needed.
  EXPECT_EQ(menu.Build(), menu.Build());
}

// Twenty stored days with four quarter-hour rows each, from 10:00 to 10:45, and a clock standing
// five days after the last of them.
class CVM96Window : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeCVM96Database(path);
    std::vector<test::CVM96Row> rows;
    for (int day = 1; day <= 20; ++day)
      for (int q = 0; q < 4; ++q) rows.push_back({March(day, 10) + q / 96.0, 100.0 * day + q, 0, 0, 1});
    // The rows must be stored before MemMassName below, because that call reads the first and last
    // stamps the navigation is clamped to.
    test::AddCVM96Rows(path, rows);
    unit = std::make_unique<test::TestCVM96>();
    (void)unit->Id("45");
    unit->Identification("Sala 2");
    unit->Unit({1, 0, 1, 0});
    unit->MemMassName(path);
    units.push_back(unit.get());
    // Looks the unit up at every call, so replacing an element of units changes what the next
    // window gets. An index out of range gives null.
    hooks.UnitAt = [this](std::int32_t i) -> Unit_* {
      return i >= 0 && i < static_cast<std::int32_t>(units.size()) ? units[static_cast<std::size_t>(i)] : nullptr;
    };
    hooks.ShowIdEnabled = [this] { return showId; };
  }
  std::unique_ptr<frmUnit_Circutor_CVM96> Open() {
    // The clock is read through the fixture each time, so a test can move the time under an open
    // window.
    return std::make_unique<frmUnit_Circutor_CVM96>(0, hooks, [this] { return now; });
  }

  test::TempDir dir;
  std::string path = (dir.path() / "Circutor-CVM96-45.mdb").string();
  std::unique_ptr<test::TestCVM96> unit;
  std::vector<Unit_*> units;
  UnitWindowHooks hooks;
  bool showId = true;
  double now = March(25, 9);
};

TEST_F(CVM96Window, OpensOnTheLastStoredDayAndNavigates) {
  auto w = Open();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("45   Sala 2"));
  EXPECT_TRUE(test::ShowsAnalyserIcon(*w));
  EXPECT_EQ(w->LcDate(), March(20));
  EXPECT_EQ(w->TxtLcDate()->text(), QStringLiteral("Sexta-feira, 20 de março de 2026"));
  EXPECT_TRUE(w->DayVarsStatus().ok());
  // From 00:00: the span from the day before reaches 10:00; the rows then fill 10:15 to 10:45.
  ASSERT_EQ(w->DayVars().size(), 44u);
  // Index 40 is 10:00, forty quarters of an hour after midnight; index 43 is 10:45, the day's last
  // row.
  EXPECT_EQ(w->DayVars()[40].Status, 0);
  EXPECT_EQ(w->DayVars()[43].Status, 2);
  ASSERT_EQ(w->DaySummary().size(), 1u);
  // The rows of 10:15, 10:30 and 10:45 count one sample each; the 10:00 row closes the span from
  // the day before and is not among them.
  EXPECT_EQ(w->DaySummary()[0].Samples, 3);
  // The window is never shown here, so isVisible would be false for every child; isVisibleTo asks
  // whether the frame would appear along with the window.
  EXPECT_FALSE(w->DaySummaryFrame()->isVisibleTo(w.get()));
  EXPECT_FALSE(w->ReadyToPrint());
  const std::size_t readings = w->DayReadings();

  QTest::mouseClick(w->NavigationButton(3), Qt::LeftButton);  // ">" on the last day: nothing read
  EXPECT_EQ(w->DayReadings(), readings);
  QTest::mouseClick(w->NavigationButton(2), Qt::LeftButton);
  EXPECT_EQ(w->LcDate(), March(19));
  EXPECT_EQ(w->DayReadings(), readings + 1);
  EXPECT_NE(w->Val(0)->text(), QStringLiteral("00000 kW  "));  // the summary's stamp
  w->cmdGeneral_Click(0);
  // From the 19th of March a month back is the 19th of February, before the first stored day.
  EXPECT_EQ(w->LcDate(), March(1));  // a month back, clamped to the first stored day

  // A reload keeps the day and reads it again under the new settings.
  showId = false;
  unit->Identification("Sala 3");
  w->Reload();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Sala 3"));
  EXPECT_EQ(w->LcDate(), March(1));
}

TEST_F(CVM96Window, PresentValuesFollowVarsUpdatedWhileTheWindowLives) {
  auto w = Open();
  EXPECT_EQ(w->ValNow(0)->text(), QStringLiteral("00000 kV"));  // the design captions until a refresh
  CVM96IntervalVars& r = unit->MutableIntervalVars();
  r.Now[CVM96Q::V] = 13800;
  r.Now[CVM96Q::P] = 2500;
  r.Date = DateTimeSerial(2026, 3, 20, 10, 15, 0);
  // The event carries no data: the window takes the values from the unit's record, so the record
  // is filled before the raise.
  unit->VarsUpdated.Raise();
  EXPECT_EQ(w->ValNow(0)->text(), QStringLiteral("13,8  [kV]"));
  // The unit's display setting {1, 0, 1, 0} puts voltage and power in thousands, hence 2500 W as
  // 2,5 kW.
  EXPECT_EQ(w->ValNow(12)->text(), QStringLiteral("2,5  [kW]"));
  EXPECT_EQ(w->ValNow(20)->text(), QStringLiteral("20/03/2026   10:15:00"));

  // A stored day other than the one shown changes nothing.
  const QString stamp = w->Val(0)->text();
  // The stored rows stay the same, so moving the clock is what lets a refreshed summary be told
  // from an untouched one.
  now = March(25, 11);
  unit->MemMassUpdated.Raise(March(3, 10));
  EXPECT_EQ(w->Val(0)->text(), stamp);
  unit->MemMassUpdated.Raise(March(20, 10));
  EXPECT_NE(w->Val(0)->text(), stamp);

  // Destroying the window must drop both subscriptions, since the unit lives on and a listener
  // left behind would call into a dead window.
  w.reset();
  EXPECT_EQ(unit->VarsUpdated.ListenerCount(), 0u);
  EXPECT_EQ(unit->MemMassUpdated.ListenerCount(), 0u);
  unit->VarsUpdated.Raise();  // nothing left to reach
}

TEST_F(CVM96Window, MenuStatesAndAUnitWithoutData) {
  auto w = Open();
  w->MenuGraphs_Click(4046);
  const auto items = w->MenuGraphsCreate(0);
  EXPECT_TRUE(FindItem(items, 4046)->Checked);
  EXPECT_FALSE(FindItem(items, 4019)->Checked);
  w->Reload();  // marks stay
  EXPECT_EQ(w->GraphMenu().CurrentGraphItem(), 46);

  // No database: the reference day, rounded, and a failed reading kept to itself.
  auto bare = std::make_unique<test::TestCVM96>();
  // The hook now returns a unit that was never given a database; only windows opened from here on
  // start with it.
  units[0] = bare.get();
  now = March(25, 15);
  auto w2 = Open();
  // Without stored days the clock is rounded to the nearest day, and 15:00 falls to the next one.
  EXPECT_EQ(w2->LcDate(), March(26));
  EXPECT_FALSE(w2->DayVarsStatus().ok());
  EXPECT_TRUE(w2->DayVars().empty());
  w2.reset();
  // Both windows go before the bare unit does. Left to the end of the scope, w would outlive it,
  // as it was declared earlier, while the hook still returns that unit.
  w.reset();
}

TEST_F(CVM96Window, Screenshot) {
  const char* dir = std::getenv("VEXOR_SHOT_DIR");
  // Runs only on request, since its result is a picture to be looked at and nothing is compared.
  if (dir == nullptr) GTEST_SKIP() << "VEXOR_SHOT_DIR not set";
  auto w = Open();
  unit->MutableIntervalVars().Now[CVM96Q::V] = 13800;
  unit->VarsUpdated.Raise();
  w->show();
  // Keeps the event loop running so that the window is laid out and painted before it is grabbed.
  QTest::qWait(300);
  w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/cvm96_window.png"));
  // VEXOR_SHOT_WAIT set to anything keeps the window up for another four seconds.
  QTest::qWait(std::getenv("VEXOR_SHOT_WAIT") ? 4000 : 0);
}

}  // namespace
}  // namespace vexor
