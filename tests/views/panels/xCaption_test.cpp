/*
 * Checks the caption against a fake unit. SetCurrent replaces the unit's record and raises event
 * 7, on which the caption looks its var up by id, multiplies it by the prefix factor and formats
 * it with a decimal comma. After changing the var or the format the tests call Refresh, which
 * reads the same record again without an event. Screenshots are saved only when VEXOR_SHOTS names
 * a folder, and nothing is asserted on them.
 */
#include "views/panels/xCaption.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "panel_unit_fixture.h"

namespace vexor {
namespace {

using panels::test::PanelUnit;

TEST(xCaption, FollowsTheUnitsCurrentValues) {
  PanelUnit unit;
  xCaption c;
  c.SetCaption("Demanda ativa");
  c.SetFormatString("#,##0.0");
  c.SetPrefixFactor(0.001);
  c.SetVar(184);
  c.SetUnit(&unit);
  EXPECT_EQ(c.ShownValue(), "");
  // 123456 times 0.001 is 123.456, which one decimal turns into "123,5".
  unit.SetCurrent({{2, 46000.5}, {184, 123456}});
  EXPECT_EQ(c.ShownValue(), "123,5");
  EXPECT_EQ(c.Value(), "123,5");
  // Another var shows at once on Refresh, the first of the record included.
  c.SetVar(2);
  // With factor 1 and no decimals 46000.5 must read "46001": the half rounds up, where rounding to
  // even would give 46000.
  c.SetPrefixFactor(1);
  c.SetFormatString("0");
  c.Refresh();
  EXPECT_EQ(c.ShownValue(), "46001");
  c.SetVar(999);
  c.Refresh();
  EXPECT_EQ(c.ShownValue(), "");
  c.SetVar(184);
  // A factor of 0 still shows a number, "0,00"; the empty text is kept for an absent var, as 999
  // above, and for NaN or infinity below.
  c.SetPrefixFactor(0);
  c.SetFormatString("0.00");
  c.Refresh();
  EXPECT_EQ(c.ShownValue(), "0,00");
  c.SetPrefixFactor(1);
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    unit.SetCurrent({{2, 46000.5}, {184, bad}});
    EXPECT_EQ(c.ShownValue(), "");
  }
  // A value written directly is shown formatted until the next event.
  c.SetValue("12,3456");
  EXPECT_EQ(c.ShownValue(), "12,35");
  unit.SetCurrent({{184, 7}});
  EXPECT_EQ(c.ShownValue(), "7,00");
  unit.Terminate();
  EXPECT_EQ(c.Unit(), nullptr);
}

TEST(xCaption, AnotherUnitIsReadAtItsOwnPlaces) {
  PanelUnit a, b;
  xCaption c;
  c.SetFormatString("0");
  c.SetPrefixFactor(1);
  c.SetVar(184);
  c.SetUnit(&a);
  a.SetCurrent({{2, 1}, {184, 10}});
  EXPECT_EQ(c.ShownValue(), "10");
  // Var 184 is fourth in this record but second in that of the first unit, so a place remembered
  // from there would read 5. The record is set before binding, so its event misses the caption and
  // Refresh has to fetch the 20.
  b.SetCurrent({{2, 1}, {100, 5}, {150, 6}, {184, 20}});
  c.SetUnit(&b);
  c.Refresh();
  EXPECT_EQ(c.ShownValue(), "20");
  // The unit left no longer reaches the caption.
  a.SetCurrent({{184, 30}});
  EXPECT_EQ(c.ShownValue(), "20");
}

// A value wider than its box is shown whole in a smaller size, or as the
// overflow sign: never cut to its last digits.
TEST(xCaption, AValueTooWideIsNeverCut) {
  PanelUnit unit;
  xCaption c;
  c.SetFormatString("#,###,###,##0");
  c.SetPrefixFactor(1);
  c.SetVar(184);
  c.SetUnit(&unit);
  // Taken before any value is shown, as the size that fitting values must keep and the overflow
  // sign returns to.
  const double full = c.ShownValueFont().pointSizeF();
  struct Case {
    double value;
    const char* shown;
    enum { Full, Smaller, Overflow } size;
  };
  const Case cases[] = {
      {1234567, "1.234.567", Case::Full},
      {2147481156, "2.147.481.156", Case::Full},
      {2147481156000.0, "2.147.481.156.000", Case::Smaller},
      {-2147481156000.0, "-2.147.481.156.000", Case::Smaller},
      {2147481156000000000.0, "###", Case::Overflow},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shown);
    unit.SetCurrent({{184, k.value}});
    EXPECT_EQ(c.ShownValue(), QString::fromUtf8(k.shown));
    EXPECT_LE(QFontMetrics(c.ShownValueFont()).horizontalAdvance(c.ShownValue()), c.ValueRoom());
    if (k.size == Case::Smaller)
      EXPECT_LT(c.ShownValueFont().pointSizeF(), full);
    else
      EXPECT_EQ(c.ShownValueFont().pointSizeF(), full);
  }
  // Written directly, the same holds.
  c.SetValue("2147481156000");
  EXPECT_EQ(c.ShownValue(), "2.147.481.156.000");
  EXPECT_LE(QFontMetrics(c.ShownValueFont()).horizontalAdvance(c.ShownValue()), c.ValueRoom());
  if (const char* dir = std::getenv("VEXOR_SHOTS")) {
    c.SetCaption("Volume total [l]");
    c.show();
    c.grab().save(QString::fromUtf8(dir) + "/caption-smaller.png");
    c.SetValue("2147481156000000000");
    c.grab().save(QString::fromUtf8(dir) + "/caption-overflow.png");
  }
}

TEST(xCaption, KeepsItsSize) {
  xCaption c;
  c.resize(400, 300);
  EXPECT_EQ(c.size(), QSize(136, 42));
  if (const char* dir = std::getenv("VEXOR_SHOTS")) {
    PanelUnit unit;
    c.SetCaption("Demanda ativa [kW]");
    c.SetFormatString("#,##0.0");
    c.SetPrefixFactor(0.001);
    c.SetVar(184);
    c.SetUnit(&unit);
    unit.SetCurrent({{184, 1234567}});
    c.show();
    c.grab().save(QString::fromUtf8(dir) + "/i19r-caption.png");
  }
}

}  // namespace
}  // namespace vexor
