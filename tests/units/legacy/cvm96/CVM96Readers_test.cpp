// The readers over rows the tests write: interval records, the period summary
// and the billing simulation's intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "support/TempDir.h"
#include "units/legacy/cvm96/CVM96Readers.h"
#include "units/legacy/cvm96/cvm96_fixture.h"

namespace vexor {
namespace {

// Checks the readers that turn stored rows of energy totals into quarter-hour intervals. Rows are
// added to a fresh database, SimulationGetVars0_ shares the increase between successive rows over
// the intervals they span, SimulationGetVars1 condenses the result into one summary, and
// SimulationGetVars0 yields the billing simulation's elements for the same period. Dates are day
// serials, an interval being 1/96 of a day. The first row used is only a baseline, which is why
// several loops start at index 1. The plain functions for numbering intervals and reading singles
// are tested first, without a database.
double At(int h, int m, int s = 0) { return DateTimeSerial(2026, 3, 1, h, m, s); }
constexpr double kQuarter = 1.0 / 96;

class CVM96Read : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeCVM96Database(path);
    unit.MemMassName(path);
  }
  std::vector<CVM96IntervalVars> Read(double start, double end) {
    std::vector<CVM96IntervalVars> out;
    const DaoStatus s = unit.SimulationGetVars0_(start, end, out);
    EXPECT_TRUE(s.ok()) << s.description();
    return out;
  }
  std::vector<SimulationVars0> ReadSim(double start, double end) {
    std::vector<SimulationVars0> out;
    const DaoStatus s = unit.SimulationGetVars0(start, end, {}, out);
    EXPECT_TRUE(s.ok()) << s.description();
    return out;
  }

  test::TempDir dir;
  std::string path = (dir.path() / "Circutor-CVM96-1.mdb").string();
  Unit_Circutor_CVM96 unit;
};

TEST(CVM96Intervals, NumberingByHalfASecondTimes96HalfToEven) {
  // Half a second is added before rounding, so 10:07:29 counts as 7 min 29.5 s and stays with
  // 10:00, while 10:07:30 passes the middle and goes to 10:15.
  EXPECT_EQ(CVM96IntervalNumber(At(10, 7, 29)), CVM96IntervalNumber(At(10, 0)));
  EXPECT_EQ(CVM96IntervalNumber(At(10, 7, 30)), CVM96IntervalNumber(At(10, 15)));
  EXPECT_EQ(CVM96IntervalNumber(At(10, 15)) - CVM96IntervalNumber(At(10, 0)), 1);
  // Exact halves go to the even neighbour.
  EXPECT_EQ(CVM96IntervalNumber(0.5 / 96 - 0.5 / 86400), 0);
  // The half second taken off cancels the one the function adds, leaving 1.5, which goes up to 2;
  // the 0.5 above goes down to 0.
  EXPECT_EQ(CVM96IntervalNumber(1.5 / 96 - 0.5 / 86400), 2);
}

TEST(CVM96Intervals, SinglesReadAsTheirSevenDigitDecimal) {
  const struct {
    float stored;
    double read;
  } cases[] = {{0.92f, 0.92}, {-1234.567f, -1234.567}, {1e-5f, 1e-5}, {3.3e9f, 3.3e9}, {0.f, 0.0}, {100.f, 100.0}};
  // Widened to double, 0.92f is about 0.920000017; the exact comparison passes only if the reader
  // restores the short decimal.
  for (const auto& c : cases) EXPECT_EQ(CVM96SingleValue(static_cast<double>(c.stored)), c.read) << c.stored;
}

TEST(CVM96Intervals, SinglesBesidePowersOfTenReadAsThroughTheLogarithm) {
  // The reading as first written: the digits from the logarithm.
  const auto logarithm = [](double stored) {
    const float f = static_cast<float>(stored);
    if (f == 0 || !std::isfinite(f)) return static_cast<double>(f);
    const double v = static_cast<double>(f);
    // k is the number of decimals that leaves seven significant digits: 1234.567 has four before
    // the point, so k = 3. The limit of 22 fits double, where 10^22 is the largest power of ten
    // stored exactly.
    const int k = std::clamp(7 - (static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1), -22, 22);
    if (k >= 0) return std::nearbyint(v * std::pow(10.0, k)) / std::pow(10.0, k);
    return std::nearbyint(v / std::pow(10.0, -k)) * std::pow(10.0, -k);
  };
  std::vector<float> singles{std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                             std::numeric_limits<float>::max(), 9999999.5f, 0.1f, 1.5e-40f};
  for (int k = -45; k <= 38; ++k) {
    const auto p = static_cast<float>(std::pow(10.0, k));
    // The digit count changes exactly at a power of ten, so both neighbours are tried as well; a
    // misjudged leading digit would show there.
    for (float f : {std::nextafter(p, 0.f), p, std::nextafter(p, std::numeric_limits<float>::infinity())})
      singles.push_back(f);
  }
  for (float f : singles) {
    for (float s : {f, -f}) EXPECT_EQ(CVM96SingleValue(s), logarithm(s)) << s;
  }
}

TEST_F(CVM96Read, NoRowsOrRowsOutsideThePeriodGiveNoIntervals) {
  EXPECT_TRUE(Read(At(0, 0), At(24, 0)).empty());
  test::AddCVM96Rows(path, {{At(0, 0) + 3}, {At(0, 0) + 3.5}});  // only after the period
  EXPECT_TRUE(Read(At(0, 0), At(24, 0)).empty());
  EXPECT_TRUE(ReadSim(At(0, 0), At(24, 0)).empty());
  // Only before it: a later period.
  EXPECT_TRUE(Read(At(0, 0) + 4, At(0, 0) + 5).empty());
  EXPECT_TRUE(ReadSim(At(0, 0) + 4, At(0, 0) + 5).empty());
}

TEST_F(CVM96Read, ASpanOfThreeIntervalsSharesTheIncrease) {
  test::AddCVM96Rows(path, {{At(10, 0), 100, 10, 0, 3},
                            {At(10, 45), 130, 16, 1, 5, [](RowWriter& w) {
                               w.Set("P1", 3.f);
                               w.Set("Q1", 4.f);
                               w.Set("P2", 1.f);
                               w.Set("Vf1", 220.f);
                               w.Set("Vf2", 221.f);
                               w.Set("Vf3", 225.f);
                               w.Set("I3", 9.f);
                               w.Set("In", 100.f);
                               w.Set("FP1 min", 0.92f);
                               w.Set("P max", 55.5f);
                             }}});
  const auto v = Read(At(10, 0), At(11, 0));
  ASSERT_EQ(v.size(), 4u);  // cut after the last interval a span reached
  // The totals rise by 30 active and by (16 - 10) - (1 - 0) = 5 net reactive over three quarter
  // hours; the factor 4 turns energy per quarter hour into power, so P = 40.
  const double P = 30.0 / 3 * 4, Q = 5.0 / 3 * 4;
  const double S = std::sqrt(P * P + Q * Q);
  EXPECT_EQ(v[0].Status, 0);
  EXPECT_EQ(v[0].Sum[CVM96Q::P], 0);  // the first row of the period is only the baseline
  const double statuses[] = {0, 2, 0, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[i].Date, At(10, 0) + static_cast<double>(i) * kQuarter, 1e-9) << i;
    EXPECT_EQ(v[i].Status, statuses[i]) << i;
    if (i == 0) continue;
    EXPECT_DOUBLE_EQ(v[i].Sum[CVM96Q::P], P) << i;
    EXPECT_DOUBLE_EQ(v[i].Sum[CVM96Q::Q], Q) << i;
    EXPECT_DOUBLE_EQ(v[i].Sum[CVM96Q::S], S) << i;
    EXPECT_DOUBLE_EQ(v[i].Sum[CVM96Q::FP], P / S) << i;
    EXPECT_DOUBLE_EQ(v[i].Sum[CVM96Q::Corr], Q - *PowerFactorToTangent(0.92) * P) << i;
  }
  // The row's stored values go to the interval right after the baseline.
  const CVM96IntervalVars& r = v[1];
  EXPECT_EQ(r.Samples, 5);
  EXPECT_EQ(r.TotEp, 130);
  EXPECT_EQ(r.TotEqPlus, 16);
  // Worked out per phase from the stored powers: sqrt(3 * 3 + 4 * 4) = 5, and 3 / 5 = 0.6 for the
  // power factor.
  EXPECT_EQ(r.Sum[CVM96Q::S1], 5);
  EXPECT_EQ(r.Sum[CVM96Q::FP1], 0.6);
  EXPECT_DOUBLE_EQ(r.Sum[CVM96Q::Corr1], 4 - *PowerFactorToTangent(0.92) * 3);
  EXPECT_EQ(r.Sum[CVM96Q::FP1 + 1], 1);
  EXPECT_EQ(r.Sum[CVM96Q::FP1 + 2], 0);  // S3 is 0
  EXPECT_EQ(r.Sum[CVM96Q::Vf], 222);
  // The mean of the three phases, of which only I3 was set: 9 / 3 = 3.
  EXPECT_EQ(r.Sum[CVM96Q::I], 3);  // the neutral is not in it
  EXPECT_EQ(r.Min[CVM96Q::FP1], 0.92);
  EXPECT_EQ(r.Max[CVM96Q::P], 55.5);
  EXPECT_EQ(r.Now[CVM96Q::P1], 0);
  for (std::size_t i : {2u, 3u}) {
    EXPECT_EQ(v[i].Samples, 0);
    EXPECT_EQ(v[i].Sum[CVM96Q::P1], 0);
    EXPECT_EQ(v[i].Max[CVM96Q::P], 0);
  }

  // The summary: samples summed, the largest maximum active power.
  std::vector<CVM96PeriodVars> period;
  Unit_Circutor_CVM96::SimulationGetVars1(At(10, 0), At(11, 0), v, period);
  ASSERT_EQ(period.size(), 1u);
  EXPECT_EQ(period[0].Samples, 5);
  EXPECT_EQ(period[0].Max[CVM96Q::P], 55.5);

  // The billing simulation's intervals carry the same powers.
  const auto sim = ReadSim(At(10, 0), At(11, 0));
  ASSERT_EQ(sim.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_DOUBLE_EQ(sim[i].ActiveDemand, P) << i;
}

TEST_F(CVM96Read, NoEnergyChangeGivesZeroPowers) {
  test::AddCVM96Rows(path, {{At(9, 0), 50, 5, 5}, {At(9, 15), 50, 5, 5}, {At(9, 30), 50, 5, 5}});
  const auto v = Read(At(9, 0), At(10, 0));
  ASSERT_EQ(v.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(v[i].Status, 2);
    // S is 0 here, and the power factor must come out as 0 rather than as 0 / 0, which would be
    // NaN.
    for (std::size_t q : {CVM96Q::P, CVM96Q::Q, CVM96Q::S, CVM96Q::FP, CVM96Q::Corr}) EXPECT_EQ(v[i].Sum[q], 0) << q;
  }
}

TEST_F(CVM96Read, BaselinesAndStampsNearTheBoundaries) {
  // A row less than 7.5 minutes before the start is the baseline; two rows of
  // one interval: the second is the baseline and writes nothing.
  test::AddCVM96Rows(path, {{At(9, 53), 0, 0, 0, 1},
                            {At(10, 7, 29), 10, 0, 0, 2},
                            {At(10, 15), 20, 0, 0, 3},
                            {At(10, 20), 30, 0, 0, 4},
                            {At(10, 37, 30), 40, 0, 0, 5}});
  const auto v = Read(At(10, 0), At(12, 0));
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].Status, 0);  // 10:07:29 is interval 10:00, the baseline's own
  EXPECT_EQ(v[0].Samples, 0);
  EXPECT_EQ(v[1].Samples, 3);  // 10:15; 10:20 then replaced it as baseline
  // 20 - 10 = 10 in one quarter hour, times 4: the total of 10 comes from 10:07:29, which replaced
  // 9:53 as baseline.
  EXPECT_EQ(v[1].Sum[CVM96Q::P], 40);
  // 10:37:30 is interval 10:45: its span from 10:15 is two intervals, its
  // stored values go to the first.
  EXPECT_EQ(v[2].Status, 2);
  EXPECT_EQ(v[2].Samples, 5);
  EXPECT_EQ(v[3].Status, 0);
  EXPECT_EQ(v[3].Samples, 0);
  // From 30 at 10:20 to 40 is 10 over two intervals: 5 each, times 4.
  EXPECT_EQ(v[3].Sum[CVM96Q::P], 20);
}

TEST_F(CVM96Read, AWholeDayHas97Intervals) {
  std::vector<test::CVM96Row> rows;
  // k = -1 puts a baseline at 23:45 the day before, so 00:00 gets powers as well; with 24:00
  // included that makes 97. Each step adds 2.5 active and 1 reactive, hence P = 10 and Q = 4.
  for (int k = -1; k <= 96; ++k)
    rows.push_back({At(0, 0) + k * kQuarter, 100.0 + 2.5 * (k + 1), 1.0 * (k + 1), 0, 1});
  test::AddCVM96Rows(path, rows);
  const auto v = Read(At(0, 0), At(0, 0) + 1);
  ASSERT_EQ(v.size(), 97u);
  for (const auto& e : v) {
    EXPECT_EQ(e.Status, 2);
    EXPECT_DOUBLE_EQ(e.Sum[CVM96Q::P], 10);
  }
  // A period ending before the last row stops inside its span.
  EXPECT_EQ(Read(At(0, 0), At(6, 0)).size(), 25u);

  const auto sim = ReadSim(At(0, 0), At(0, 0) + 1);
  ASSERT_EQ(sim.size(), 97u);
  const double P = 10, Q = 4;
  // The day's energy counts from the element forward to midnight, at P / 4 = 2.5 per quarter hour:
  // 2.5 is left at 24:00 and 240 at 00:15.
  EXPECT_DOUBLE_EQ(sim[96].DayActiveEnergy, P / 4);   // 24:00 alone
  EXPECT_DOUBLE_EQ(sim[1].DayActiveEnergy, 96 * P / 4);  // 00:15 to 24:00
  EXPECT_DOUBLE_EQ(sim[1].DayReactiveEnergy, 96 * Q / 4);
  EXPECT_DOUBLE_EQ(sim[0].DayActiveEnergy, P / 4);  // 00:00 belongs to the day before
  const double FP = P / std::sqrt(P * P + Q * Q);
  for (const auto& e : sim) {
    EXPECT_DOUBLE_EQ(e.HourlyPowerFactor, FP);
    EXPECT_DOUBLE_EQ(e.HourlyCapacitiveCorrection, Q - *PowerFactorToTangent(0.92) * P);
  }
}

TEST_F(CVM96Read, HourBlocksReactiveExcessAndOneElement) {
  std::vector<test::CVM96Row> rows;
  // Each quarter hour adds 25 active and 18.75 reactive, so P = 100, Q = 75, S = 125 and the
  // factor is 0.8.
  for (int k = 0; k <= 4; ++k) rows.push_back({At(10, 0) + k * kQuarter, 25.0 * k, 18.75 * k, 0, 1});
  test::AddCVM96Rows(path, rows);
  const auto sim = ReadSim(At(10, 0), At(11, 0));
  ASSERT_EQ(sim.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(sim[i].HourlyPowerFactor, 0.8) << i;
    // 25 * (0.92 / 0.8 - 1) = 3.75. Element 0 is the baseline without power of its own, but has to
    // carry the same hourly figures as the rest.
    EXPECT_NEAR(sim[i].ExcessReactiveEnergy, 3.75, 1e-12) << i;
  }
  EXPECT_DOUBLE_EQ(sim[1].PowerFactor, 0.8);
  EXPECT_DOUBLE_EQ(sim[1].DayActiveEnergy, 100);

  const auto one = ReadSim(At(10, 15), At(10, 15));
  ASSERT_EQ(one.size(), 1u);
  // A period of a single element gives no hourly figures, though its day energies are filled: the
  // 10:00 row before it serves as baseline.
  EXPECT_EQ(one[0].HourlyPowerFactor, 0);
  EXPECT_EQ(one[0].ExcessReactiveEnergy, 0);
  EXPECT_DOUBLE_EQ(one[0].DayActiveEnergy, 25);
  EXPECT_DOUBLE_EQ(one[0].DayReactiveEnergy, 18.75);
}

TEST_F(CVM96Read, FailuresLeaveTheCallersArrays) {
  test::AddCVM96Rows(path, {{At(10, 0), 0}, {At(10, 15), 10}});
  // Sizes and a value that no failing call may change; they are checked once, after all the
  // failures.
  std::vector<CVM96IntervalVars> vars(2);
  vars[1].Samples = 42;
  std::vector<SimulationVars0> sim(3);
  EXPECT_FALSE(unit.SimulationGetVars0_(At(11, 0), At(10, 0), vars).ok());  // end before start
  EXPECT_FALSE(unit.SimulationGetVars0(At(11, 0), At(10, 0), {}, sim).ok());
  // Periods no array should be allocated for: not dates, or years long.
  for (const auto& [start, end] : {std::pair{At(0, 0), At(0, 0) + 401}, std::pair{std::nan(""), At(0, 0)},
                                   std::pair{At(0, 0), 1e300}}) {
    // 401 days, NaN and 1e300 are all refused. A test for end before start alone would miss NaN,
    // since ordered comparisons with it are false.
    EXPECT_FALSE(unit.SimulationGetVars0_(start, end, vars).ok());
    EXPECT_FALSE(unit.SimulationGetVars0(start, end, {}, sim).ok());
  }
  unit.MemMassName((dir.path() / "missing.mdb").string());
  EXPECT_FALSE(unit.SimulationGetVars0_(At(10, 0), At(11, 0), vars).ok());
  EXPECT_FALSE(unit.SimulationGetVars0(At(10, 0), At(11, 0), {}, sim).ok());
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[1].Samples, 42);
  EXPECT_EQ(sim.size(), 3u);
  // Equal start and end: one element when a span reaches it.
  unit.MemMassName(path);
  EXPECT_EQ(Read(At(10, 15), At(10, 15)).size(), 1u);
  EXPECT_TRUE(Read(At(10, 30), At(10, 30)).empty());
}

TEST(CVM96Period, SamplesSummedAndTheFirstGreatestMaximum) {
  std::vector<CVM96IntervalVars> in(3);
  // All negative, so a maximum that started from 0 would wrongly win; -2 comes twice.
  const double maxima[] = {-5, -2, -2};
  for (std::size_t i = 0; i < 3; ++i) {
    in[i].Samples = static_cast<double>(i + 1);
    in[i].Max[CVM96Q::P] = maxima[i];
  }
  std::vector<CVM96PeriodVars> out(4);
  Unit_Circutor_CVM96::SimulationGetVars1(0, 0, in, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Samples, 6);
  EXPECT_EQ(out[0].Max[CVM96Q::P], -2);
  // No intervals still make a period: one zeroed element, not an empty array.
  Unit_Circutor_CVM96::SimulationGetVars1(0, 0, {}, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Samples, 0);
  EXPECT_EQ(out[0].Max[CVM96Q::P], 0);
}

}  // namespace
}  // namespace vexor
