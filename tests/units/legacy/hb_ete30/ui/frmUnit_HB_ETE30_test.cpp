// The meter's window over a unit the test makes: the value texts, the
// caption and prefix rules, and the refresh on the unit's report.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "common/DaySerial.h"
#include "common/LocaleInfo.h"
#include "support/WindowShot.h"
#include "ui/ChildWindow.h"
#include "units/legacy/hb_ete30/hb_ete30_fixture.h"
#include "units/legacy/hb_ete30/ui/frmUnit_HB_ETE30.h"

namespace vexor {
namespace {

HBETE30IntervalVars Record() {
  HBETE30IntervalVars r;
  r.Date = DateTimeSerial(2026, 12, 15, 10, 20, 30);
  r.LastDate = DateTimeSerial(2026, 12, 15, 10, 15, 0);
  r.Samples = 4;
  r.EpPlus = 12345.6f;
  r.LastEqMinus = 2500;
  r.Energies[1] = 1000;  // Ep-
  r.Now[0] = 1500;        // P
  r.Mean[2] = 3000;       // S mean
  r.Max[3] = 0.92f;       // FP max
  r.NowPhases[0] = 127;   // V1
  r.Sum[13] = 510;        // V1 sum
  r.Min[9] = 4.5f;        // I2 min
  r.Sum[0] = 240;         // f sum
  return r;
}

TEST(HBETE30WindowModel, ValueTextsWithThePrefixOfTheThirdGroup) {
  const LocaleInfo pt = PtBrLocale();
  const auto t = HBETE30ValueTexts(Record(), HBETE30ScaleOf("k"), pt);
  EXPECT_EQ(t[0], "15.12.26  10:20:30");
  EXPECT_EQ(t[5], "15.12.26  10:15:00");
  EXPECT_EQ(t[10], "4");
  EXPECT_EQ(t[1], "12,3  [kWh]");
  EXPECT_EQ(t[9], "2,5  [kvarh]");
  EXPECT_EQ(t[12], "1,0  [kWh]");
  EXPECT_EQ(t[15], "1,5  [kW]");
  EXPECT_EQ(t[24], "3,0  [kVA]");
  EXPECT_EQ(t[30], "0,920");
  EXPECT_EQ(t[31], "127,0  [V]");
  EXPECT_EQ(t[32], "127,5  [V]");
  EXPECT_EQ(t[49], "4,5  [A]");
  EXPECT_EQ(t[56], "60,0  [Hz]");

  // No samples: the means are the sums; another prefix: no factor, no prefix.
  HBETE30IntervalVars r = Record();
  r.Samples = 0;
  const auto u = HBETE30ValueTexts(r, HBETE30ScaleOf("x"), pt);
  EXPECT_EQ(u[32], "510,0  [V]");
  EXPECT_EQ(u[1], "12345,6  [Wh]");
  EXPECT_EQ(HBETE30ScaleOf("m").Factor, 1000000);
  EXPECT_EQ(HBETE30ScaleOf("m").Prefix, "m");
}

TEST(HBETE30WindowModel, CaptionWithAndWithoutTheId) {
  EXPECT_EQ(HBETE30Caption("12", "Subestação", true), "H12   Subestação");
  EXPECT_EQ(HBETE30Caption("12", "Subestação", false), "Subestação");
}

TEST(HBETE30Window, EachReportRewritesEveryLabelAndAClosedWindowHearsNothing) {
  SetCurrentLocale(PtBrLocale());
  test::TestHBETE30 unit;
  unit.Identification("Subestação");
  unit.Unit({"", "", "k"});
  auto w = std::make_unique<frmUnit_HB_ETE30>(3, unit, false);
  EXPECT_EQ(w->FormIndex(), 3);
  EXPECT_EQ(w->windowTitle().toStdString(), "Subestação");
  EXPECT_FALSE(w->ReadyToPrint());
  EXPECT_TRUE(w->Value(1)->text().isEmpty());  // empty until the first report
  unit.MutableIntervalVars() = Record();
  unit.VarsUpdated.Raise();
  EXPECT_EQ(w->Value(1)->text().toStdString(), "12,3  [kWh]");
  unit.MutableIntervalVars().EpPlus = 0;
  unit.VarsUpdated.Raise();
  EXPECT_EQ(w->Value(1)->text().toStdString(), "0,0  [kWh]");
  test::WindowShot(*w, "hb_ete30_window");
  w.reset();
  unit.VarsUpdated.Raise();  // no listener is left behind
}

TEST(HBETE30Window, TheFactoryOpensOnlyOnAUnitItFinds) {
  test::TestHBETE30 unit;
  RegisterHBETE30UnitWindow([&unit](std::int32_t i) { return i == 2 ? &unit : nullptr; }, [] { return true; });
  const ChildWindowFactory* f = UnitWindowFactory(kUnitTypeHBETE30);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ((*f)(1), nullptr);
  IChildWindow_* opened = (*f)(2);
  ASSERT_NE(opened, nullptr);
  const std::unique_ptr<QWidget> owner(opened->Widget());
  EXPECT_EQ(opened->FormIndex(), 2);
  ClearWindowFactories();
}

}  // namespace
}  // namespace vexor
