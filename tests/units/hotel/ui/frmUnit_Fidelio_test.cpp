// The hotel unit window: its period rules, its summary texts, its graphs
// menu, and the window offscreen over a unit database.
#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/DaySerial.h"
#include "units/hotel/Unit_Fidelio.h"
#include "units/hotel/hotel_fixture.h"
#include "units/hotel/ui/frmUnit_Fidelio.h"

namespace vexor {
namespace {

// Codes as pinned here: 0 and 5 move a month back and forward, 1 and 4 a week, 2 and 3 a day, and
// 6 takes the month holding `today`. Both ends are shifted separately, so the length of the period
// is not kept.
TEST(FidelioWindowModel, NavigationMovesEachEndOnItsOwn) {
  const double today = DateSerial(2021, 4, 17);
  FidelioPeriod p{DateSerial(2021, 1, 1), DateSerial(2021, 1, 31)};
  p = FidelioNavigate(p, 5, today);
  // 31 January has no counterpart in February, so the end is cut to the 28th. The next step starts
  // from that 28th and gives 28 March: the original month end is not remembered.
  EXPECT_EQ(p, (FidelioPeriod{DateSerial(2021, 2, 1), DateSerial(2021, 2, 28)}));
  p = FidelioNavigate(p, 5, today);
  EXPECT_EQ(p, (FidelioPeriod{DateSerial(2021, 3, 1), DateSerial(2021, 3, 28)}));
  // The same step in a leap year stops at the 29th.
  EXPECT_EQ(FidelioNavigate({DateSerial(2024, 1, 1), DateSerial(2024, 1, 31)}, 5, today).End, DateSerial(2024, 2, 29));
  EXPECT_EQ(FidelioNavigate(p, 0, today).End, DateSerial(2021, 2, 28));
  EXPECT_EQ(FidelioNavigate(p, 1, today).Start, DateSerial(2021, 2, 22));
  EXPECT_EQ(FidelioNavigate(p, 4, today).End, DateSerial(2021, 4, 4));
  EXPECT_EQ(FidelioNavigate(p, 2, today).Start, DateSerial(2021, 2, 28));
  EXPECT_EQ(FidelioNavigate(p, 3, today).End, DateSerial(2021, 3, 29));
  // Code 6 ignores the period passed in: 1 to 28 March becomes the whole of April because `today`
  // is 17 April.
  EXPECT_EQ(FidelioNavigate(p, 6, today), (FidelioPeriod{DateSerial(2021, 4, 1), DateSerial(2021, 4, 30)}));
}

TEST(FidelioWindowModel, TypedPeriodsAndTheSummaryTexts) {
  FidelioPeriod p{DateSerial(2021, 4, 1), DateSerial(2021, 4, 30)};
  EXPECT_EQ(FidelioPeriodText(p), "01.04.2021    -    30.04.2021");
  // The reader takes slashes as well as dots and puts reversed ends in order.
  ASSERT_TRUE(FidelioReadPeriod("10/04/2021 - 02/04/2021", p));
  EXPECT_EQ(p, (FidelioPeriod{DateSerial(2021, 4, 2), DateSerial(2021, 4, 10)}));
  // Text that is no period returns false and leaves `p` as it was, so a caller can go on using it.
  EXPECT_FALSE(FidelioReadPeriod("abril", p));
  EXPECT_EQ(p.Start, DateSerial(2021, 4, 2));
  OccupancyVars2 none;
  none.StartDay = DateSerial(2021, 4, 1);
  none.EndDay = DateSerial(2021, 4, 30);
  // With nothing accumulated the averages and percentages must still come out as zeros.
  const auto zero = FidelioSummaryTexts(none);
  EXPECT_EQ(zero[0], "0,0  (0,0%)");
  EXPECT_EQ(zero[2], "0  (0,0%)");
  EXPECT_EQ(zero[4], "0  (0,0%)");
  EXPECT_EQ(zero[12], "0");
  EXPECT_EQ(zero[13], "0");
  EXPECT_EQ(zero[14], "01.04.2021  à  30.04.2021");
  OccupancyVars2 s = none;
  s.Days = 10;
  s.CapacityAcc = 12345;
  s.OccupationAcc = 6000;
  s.OccupationPct = 48.6;
  const auto some = FidelioSummaryTexts(s);
  EXPECT_EQ(some[4], "6.000  (48,6%)");
  // Value 12 is the capacity per day, 12345 / 10 = 1234,5, written without a thousands separator,
  // unlike the total in value 13.
  EXPECT_EQ(some[12], "1234,5");
  EXPECT_EQ(some[13], "12.345");
  // A period it could not read: no figure at all, the period and why instead.
  const FidelioSummaryShown unread = FidelioSummaryOf(DaoStatus(kDaoErrUnrecognisedFormat, "Arquivo danificado."),
                                                      {none.StartDay, none.EndDay}, "Hotel");
  for (int i = 0; i < 14; ++i) EXPECT_TRUE(unread.Texts[i].empty()) << "value " << i;
  EXPECT_EQ(unread.Texts[14], "01.04.2021  à  30.04.2021");
  EXPECT_NE(unread.Notice.find("\"Hotel\": as medições de 01/04/2021 a 30/04/2021 não puderam ser lidas"),
            std::string::npos)
      << unread.Notice;
  // A period that was read but holds no rows is not a failure, so it carries no notice.
  EXPECT_TRUE(FidelioSummaryOf(std::vector<OccupancyVars1>{}, {none.StartDay, none.EndDay}, "Hotel").Notice.empty());
}

TEST(FidelioWindowModel, GraphsMenuStatesPerSlot) {
  FidelioGraphsMenu menu;
  const auto items = menu.Create(1);
  ASSERT_EQ(items.size(), 27u);  // 20 kinds, 6 separators, "Modo ortogonal"
  EXPECT_EQ(items[0].Text, "Ocupação");
  EXPECT_EQ(items[0].Id, 4000);
  // The separator at index 4 shifts what follows by one, which is why item 6 sits at index 7.
  EXPECT_TRUE(items[7].Checked);  // item 6 of slot 1
  EXPECT_FALSE(items[7].Enabled);
  EXPECT_TRUE(items[4].Separator);
  EXPECT_EQ(items.back().Text, "Modo ortogonal");
  EXPECT_TRUE(items.back().Checked);
  // An id is 4000 plus the item number and carries no slot. The click acts on the slot last given
  // to `Create`, so slot 0 keeps its 8.
  menu.Click(4020);
  EXPECT_EQ(menu.State(1, 20), 0);
  EXPECT_EQ(menu.State(0, 20), 8);
  menu.Click(4003);
  EXPECT_EQ(menu.State(1, 3), 0);
}

// Ten days of April, each with 50 of 100 occupied, behind a loaded unit. `db` is declared before
// `unit`, so the file outlives the unit that reads it.
class FidelioWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int d = 1; d <= 10; ++d)
      db.Put("Dados", {{"Data", DateSerial(2021, 4, d)}, {"Capacidade", 100}, {"Ocupação", 50}});
    ASSERT_TRUE(unit.LoadSettings("000042", "", 0));
    // The window finds its unit by index through this hook; an index other than 0 gives null.
    hooks.UnitAt = [this](std::int32_t i) -> Unit_* { return i == 0 ? &unit : nullptr; };
    hooks.ShowIdEnabled = [] { return false; };
  }
  test::HotelDatabase db{"000042", {{"Bandeira", 7}}};
  Unit_Fidelio unit;
  UnitWindowHooks hooks;
};

TEST_F(FidelioWindow, ShowsTheSummaryAndFollowsTheNavigation) {
  frmUnit_Fidelio w(0, hooks);
  // Set before navigating, so that the current month does not depend on the day the test runs.
  w.Today = [] { return DateSerial(2021, 4, 20); };
  w.Navigate(6);
  EXPECT_EQ(w.LogoBrand(), 0) << "brand index 7 shows the group's logo";
  EXPECT_EQ(w.IdentificationLabel()->text(), QStringLiteral("Hotel"));
  EXPECT_EQ(w.DateBox()->text(), QStringLiteral("01.04.2021    -    30.04.2021"));
  EXPECT_EQ(w.Value(0)->text(), QStringLiteral("50,0  (50,0%)"));
  EXPECT_EQ(w.Value(1)->text(), QStringLiteral("83,3  (83,3%)"));
  // 2.500 of 3.000 equals the 500 recorded plus 100 for each of the 20 April days without rows;
  // the same sum over 30 days gives the 83,3 of value 1.
  EXPECT_EQ(w.Value(5)->text(), QStringLiteral("2.500  (83,3%)"));
  EXPECT_EQ(w.Value(14)->text(), QStringLiteral("01.04.2021  à  30.04.2021"));
  QTest::mouseClick(w.NavButton(5), Qt::LeftButton);
  EXPECT_EQ(w.Period().Start, DateSerial(2021, 5, 1));
  EXPECT_EQ(w.Value(0)->text(), QStringLiteral("0,0  (0,0%)"));
  // A typed period, then an unreadable one that changes nothing.
  w.DateBox()->setText(QStringLiteral("05/04/2021 - 01/04/2021"));
  QTest::keyClick(w.DateBox(), Qt::Key_Return);
  // Return applies the typed text with its ends put in order; five days of 100 then make the
  // capacity of 500 below.
  EXPECT_EQ(w.Period(), (FidelioPeriod{DateSerial(2021, 4, 1), DateSerial(2021, 4, 5)}));
  EXPECT_EQ(w.Value(13)->text(), QStringLiteral("500"));
  w.DateBox()->setText(QStringLiteral("nada"));
  QTest::keyClick(w.DateBox(), Qt::Key_Return);
  EXPECT_EQ(w.Period().End, DateSerial(2021, 4, 5));
  // New rows bring the window back to the current month.
  unit.MemMassUpdated.Raise(DateSerial(2021, 4, 1), DateSerial(2021, 4, 1));
  // The event names 1 April alone, yet the window takes the whole month of `Today`, dropping the
  // typed period.
  EXPECT_EQ(w.Period(), (FidelioPeriod{DateSerial(2021, 4, 1), DateSerial(2021, 4, 30)}));
  EXPECT_FALSE(w.ReadyToPrint());
}

// A good reading comes first, so the figures must be cleared, not merely left unfilled, when the
// second reading fails.
TEST_F(FidelioWindow, AFileItCannotReadIsNamedNeverShownAsZeros) {
  frmUnit_Fidelio w(0, hooks);
  w.Today = [] { return DateSerial(2021, 4, 20); };
  w.Navigate(6);
  EXPECT_TRUE(w.Notice()->text().isEmpty());
  {
    // The inner scope closes the stream, so the damaged bytes are on disk before the window reads
    // again.
    std::ofstream damaged(db.Path(), std::ios::binary | std::ios::trunc);
    damaged << "nenhum banco de dados";
  }
  w.Navigate(6);
  for (int i = 0; i < 14; ++i) EXPECT_TRUE(w.Value(i)->text().isEmpty()) << "value " << i;
  EXPECT_EQ(w.Value(14)->text(), QStringLiteral("01.04.2021  à  30.04.2021"));
  const std::string notice = w.Notice()->text().toStdString();
  // Searching backwards from position 0 makes this a prefix test; the error number and its text
  // are left open.
  EXPECT_EQ(notice.rfind("\"Hotel\": as medições de 01/04/2021 a 30/04/2021 não puderam ser lidas (Erro ", 0), 0u)
      << notice;
}

// The unit outlives its window, so a listener left behind would be called on a destroyed object.
TEST_F(FidelioWindow, ListensNoLongerOnceClosed) {
  {
    frmUnit_Fidelio w(0, hooks);
    EXPECT_EQ(unit.MemMassUpdated.ListenerCount(), 1u);
  }
  EXPECT_EQ(unit.MemMassUpdated.ListenerCount(), 0u);
}

}  // namespace
}  // namespace vexor
