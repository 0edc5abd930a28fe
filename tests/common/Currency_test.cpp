// Amounts in ten-thousandths: rounding halves to even, and the doubles no
// Currency holds kept apart as missing.
#include "common/Currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vexor {
namespace {

// The first four values are multiples of 1/32, which a double holds exactly, so they are true
// ties: 1.03125 scales to 10312.5 and goes to 10312, while 1.09375 scales to 10937.5 and goes to
// 10938.
TEST(Currency, RoundsHalvesToEvenAtTheFourthDecimal) {
  const struct {
    double value;
    std::int64_t tenThousandths;
  } cases[] = {{1.03125, 10312},  {1.09375, 10938}, {-1.03125, -10312}, {-1.09375, -10938},
               {0.00004, 0},      {0.00006, 1},     {182570.446735, 1825704467},
               {0, 0},            {-0.0, 0},        {900000000000000.0, 9000000000000000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const OptionalCurrency cy = Currency::FromDouble(c.value);
    ASSERT_TRUE(cy);
    EXPECT_EQ(cy->TenThousandths(), c.tenThousandths);
  }
}

TEST(Currency, ValuesOutsideTheRangeOrNotFiniteAreMissing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A signed 64-bit count of ten-thousandths ends at 922337203685477.5807, so the third and fourth
  // values lie just beyond either limit. A missing amount is formatted as a dash.
  for (const double v : {1e15, -1e15, 922337203685477.6, -922337203685477.7, nan, inf, -inf, 1e300}) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(Currency::FromDouble(v));
    EXPECT_EQ(FormatCurrency(Currency::FromDouble(v), "#,##0.00", PtBrLocale()), "-");
  }
  // The lowest amount is in range; its negation is not.
  EXPECT_TRUE(Currency::FromDouble(-922337203685477.5));
}

TEST(Currency, FormatsItsAmount) {
  EXPECT_EQ(FormatCurrency(Currency::FromDouble(1234.5), "#,##0.00", PtBrLocale()), "1.234,50");
  // Built straight from the count, so no rounding is involved; the sign must survive although the
  // whole part is zero.
  EXPECT_EQ(FormatCurrency(Currency::FromTenThousandths(-5), "#,##0.0000", PtBrLocale()), "-0,0005");
  EXPECT_DOUBLE_EQ(Currency::FromTenThousandths(10312).ToDouble(), 1.0312);
}

}  // namespace
}  // namespace vexor
