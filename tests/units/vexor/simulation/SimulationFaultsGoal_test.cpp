// Interruptions, consumption goals and the start of the current billing period.
#include <gtest/gtest.h>

#include <cmath>

#include "common/DaySerial.h"
#include "simulation_fixture.h"
#include "support/TempDir.h"
#include "units/vexor/simulation/SimulationFaults.h"
#include "units/vexor/simulation/SimulationGoal.h"
#include "units/vexor/simulation/SimulationPeriodStart.h"

namespace vexor {
namespace {

// Checks three readings of a unit's data: the interruptions of a period, the daily consumption
// goals, and the moment the current billing period began. Interruption and period start tests
// write rows to temporary databases and read them back through a test unit, which is either tied
// to one database or virtual, with a list of members. The goal tests need no database, as they
// pass tariff records and daily aggregates straight in. A lack of data and a failure are kept
// apart: the first is a success with an empty or zero result, the second a failed status.
constexpr double kMinute = 1.0 / 1440;
constexpr double kSimulationFaultsGoalQuarter = 1.0 / 96;
// The period runs from 10:00 to 10:00, so its bounds do not fall on midnight, and it holds 96
// quarter hours.
const double kStart = DateSerial(2024, 3, 4) + TimeSerial(10, 0, 0);
const double kEnd = DateSerial(2024, 3, 5) + TimeSerial(10, 0, 0);

// Dates are doubles counted in days, so adding minutes as fractions leaves rounding noise;
// equality is therefore judged to the second.
void ExpectSameSecond(double expected, double actual) {
  EXPECT_TRUE(SameSecond(expected, actual)) << FormatYmdHms(expected) << " != " << FormatYmdHms(actual);
}

class SimulationFaults : public ::testing::Test {
 protected:
  // The end is derived from the start, so a negative number of minutes stores a row that ends
  // before it begins.
  void Add(test::SimulationDb& db, double start, double minutes) {
    db.AddInterruption(start, start + minutes * kMinute, 0, {0, 0, 0, 0, 0, 0});
  }
  test::TempDir dir_;
};

TEST_F(SimulationFaults, PeriodBoundsAndLongest) {
  test::SimulationDb db((dir_ / "000001.mdb").string());
  // The search reaches a few minutes past both bounds: 5 before and 7 after are in, 7.5 before and
  // 8 after are out. The two outer rows are long on purpose, as either would become the longest
  // and raise the total of 70 minutes.
  Add(db, kStart - 7.5 * kMinute, 100);  // out
  Add(db, kStart - 5 * kMinute, 10);     // in
  Add(db, kStart + 60 * kMinute, 30);
  Add(db, kStart + 120 * kMinute, 30);
  Add(db, kEnd + 7 * kMinute, 0);    // in
  Add(db, kEnd + 8 * kMinute, 200);  // out
  test::TestSimulationUnit unit(db.Path(), 1);
  std::vector<SimulationInt> faults;
  ASSERT_TRUE(SimulationGetFaults(unit, kStart, kEnd, faults).ok());
  ASSERT_EQ(1u, faults.size());
  const SimulationInt& r = faults[0];
  // Slot 0 of Starts and Durations repeats the longest interruption, so the Count real ones occupy
  // slots 1 to Count in order of time.
  ASSERT_EQ(4, r.Count);
  ExpectSameSecond(kStart - 5 * kMinute, r.Starts[1]);
  ExpectSameSecond(kEnd + 7 * kMinute, r.Starts[4]);
  // The first of the two longest.
  ExpectSameSecond(kStart + 60 * kMinute, r.Starts[0]);
  EXPECT_NEAR(70 * kMinute, r.TotalDuration, 1e-9);
  EXPECT_NEAR(30 * kMinute, r.Durations[0], 1e-9);
}

TEST_F(SimulationFaults, NoneInThePeriod) {
  test::SimulationDb db((dir_ / "000001.mdb").string());
  Add(db, kStart - 60 * kMinute, 10);
  test::TestSimulationUnit unit(db.Path(), 1);
  std::vector<SimulationInt> faults;
  ASSERT_TRUE(SimulationGetFaults(unit, kStart, kEnd, faults).ok());
  // A period without interruptions still yields one record, holding nothing but slot 0 with 0.
  ASSERT_EQ(1u, faults.size());
  EXPECT_EQ(0, faults[0].Count);
  EXPECT_EQ(0, faults[0].TotalDuration);
  EXPECT_EQ(std::vector<double>{0}, faults[0].Starts);
}

// A row whose end lies before its start counts as lasting nothing.
TEST_F(SimulationFaults, EndBeforeStartLastsNothing) {
  test::SimulationDb db((dir_ / "000001.mdb").string());
  Add(db, kStart + 60 * kMinute, -600);
  Add(db, kStart + 120 * kMinute, 10);
  test::TestSimulationUnit unit(db.Path(), 1);
  std::vector<SimulationInt> faults;
  ASSERT_TRUE(SimulationGetFaults(unit, kStart, kEnd, faults).ok());
  // The reversed row is still counted and keeps its place in slot 1; only its duration becomes 0,
  // so it takes nothing off the total.
  ASSERT_EQ(2, faults[0].Count);
  EXPECT_EQ(0, faults[0].Durations[1]);
  EXPECT_NEAR(10 * kMinute, faults[0].TotalDuration, 1e-9);
  ExpectSameSecond(kStart + 120 * kMinute, faults[0].Starts[0]);
}

TEST_F(SimulationFaults, VirtualUnitMergesItsMembers) {
  test::SimulationDb a((dir_ / "000001.mdb").string());
  test::SimulationDb b((dir_ / "000002.mdb").string());
  const double ten = DateSerial(2024, 3, 4) + TimeSerial(12, 0, 0);
  Add(a, ten, 20);
  Add(a, ten + 60 * kMinute, 1);
  Add(b, ten, 5);
  // Many rows from one member keep the merged order. They are stored in one
  // go: one store a row, each marking the month anew, took 20 s under the
  // sanitizers.
  std::vector<std::array<double, 2>> many;
  for (int i = 0; i < 300; ++i) {
    // Starts run backwards, from 1226 minutes after kStart down to 30, so the rows go in newest
    // first. In steps of 4 they miss the 120 and 180 minute marks used above, and they last 6
    // minutes at most, which leaves the 20 minute row as the longest.
    const double start = kStart + (299 - i) * 4 * kMinute + 30 * kMinute;
    many.push_back({start, start + (i % 7) * kMinute});
  }
  b.AddInterruptions(many);
  // The unit without a path acts as the virtual one and reads through its members. It holds their
  // addresses, so they have to outlive the call.
  test::TestSimulationUnit ua(a.Path(), 1), ub(b.Path(), 1), v("", 0);
  v.members = {{&ua, 1, false}, {&ub, 1, false}};
  std::vector<SimulationInt> faults;
  ASSERT_TRUE(SimulationGetFaults(v, kStart, kEnd, faults).ok());
  ASSERT_EQ(1u, faults.size());
  const SimulationInt& r = faults[0];
  // 2 rows from the first member and 1 + 300 from the second: equal starts are not merged into
  // one.
  ASSERT_EQ(303, r.Count);
  // The check begins at 2 because slot 0 is the longest and stands outside the time order. Rows
  // with the same start are ordered by duration.
  for (std::size_t i = 2; i < r.Starts.size(); ++i) {
    ASSERT_LE(r.Starts[i - 1], r.Starts[i]);
    if (SameSecond(r.Starts[i - 1], r.Starts[i])) {
      EXPECT_LE(r.Durations[i - 1], r.Durations[i]);
    }
  }
  for (std::size_t i = 1; i + 1 < r.Starts.size(); ++i) {
    if (SameSecond(r.Starts[i], ten) && SameSecond(r.Starts[i + 1], ten)) {
      // Both members have a row at noon, and the 5 minute one comes first although its member is
      // listed second.
      EXPECT_NEAR(5 * kMinute, r.Durations[i], 1e-9);
      EXPECT_NEAR(20 * kMinute, r.Durations[i + 1], 1e-9);
    }
  }
  EXPECT_NEAR(20 * kMinute, r.Durations[0], 1e-9);

  test::TestSimulationUnit lonely("", 0);
  faults.assign(2, SimulationInt{});
  // A virtual unit without members succeeds with an empty list, and the two entries put there
  // beforehand are removed.
  ASSERT_TRUE(SimulationGetFaults(lonely, kStart, kEnd, faults).ok());
  EXPECT_TRUE(faults.empty());
}

// Goals -----------------------------------------------------------------

SimulationPars GoalPars(double validFrom) {
  SimulationPars p;
  p.ValidFrom = validFrom;
  // The value of a goal reveals its slot: 3000 is slot 2, Wednesday, 7000 is slot 6, Sunday, and
  // 8000 is slot 7, the holiday goal.
  for (std::size_t i = 0; i < 8; ++i) p.Goals[i] = static_cast<double>(i + 1) * 1000 + validFrom * 0;
  return p;
}

// Fills just the date and the total energy, one entry a day without gaps.
std::vector<SimulationVars1> Days(double first, std::size_t n, double energy) {
  std::vector<SimulationVars1> days(n);
  for (std::size_t i = 0; i < n; ++i) {
    days[i].Date = first + static_cast<double>(i);
    days[i].ActiveEnergy[0] = energy;
  }
  return days;
}

SimulationMeta Goal(double start, double end, double lastStored, const std::vector<SimulationPars>& pars,
                    const std::vector<std::int32_t>& holidays = {}) {
  std::vector<SimulationMeta> meta;
  const double first = DateOnly(start);
  // 40 days of energy from the first midnight cover the longest period asked for, which has 31.
  const DaoStatus st = SimulationGetGoal(start, end, lastStored, pars, Days(first, 40, 1000), meta, holidays);
  // An ASSERT cannot be used in a function that returns a value, so a failure is recorded and a
  // default record may be returned.
  EXPECT_TRUE(st.ok());
  return meta.empty() ? SimulationMeta{} : meta[0];
}

TEST(SimulationGoal, DaysOfThePeriod) {
  const std::vector<SimulationPars> pars{GoalPars(0)};
  // An end at midnight adds no day of its own, so 1 April is left out; an end at 10:30 on 15 March
  // counts the 15th.
  EXPECT_EQ(31u, Goal(DateSerial(2020, 3, 1), DateSerial(2020, 4, 1), 0, pars).Days.size());
  const SimulationMeta m = Goal(DateSerial(2020, 3, 1), DateSerial(2020, 3, 15) + TimeSerial(10, 30, 0), 0, pars);
  ASSERT_EQ(15u, m.Days.size());
  EXPECT_EQ(DateSerial(2020, 3, 15), m.Days.back());
}

TEST(SimulationGoal, WeekdaysHolidaysAndSwitches) {
  // 2020-03-04 is a Wednesday: Goals(2), then Goals(4) on its third day.
  SimulationMeta m = Goal(DateSerial(2020, 3, 4), DateSerial(2020, 3, 10), 0, {GoalPars(0)});
  EXPECT_EQ(3000, m.Goal[0]);
  EXPECT_EQ(5000, m.Goal[2]);
  EXPECT_EQ(3000 + 4000 + 5000, m.GoalCumulative[2]);
  // Sunday 2020-03-08 as a holiday takes the holiday goal.
  m = Goal(DateSerial(2020, 3, 4), DateSerial(2020, 3, 10), 0, {GoalPars(0)},
           {static_cast<std::int32_t>(DateSerial(2020, 3, 8))});
  // Slot 4 is 8 March, four days after the start. The holiday goal replaces Sunday's 7000, which
  // returns once the list is empty.
  EXPECT_EQ(8000, m.Goal[4]);
  EXPECT_EQ(7000, Goal(DateSerial(2020, 3, 4), DateSerial(2020, 3, 10), 0, {GoalPars(0)}).Goal[4]);

  SimulationPars a = GoalPars(0), b = GoalPars(0);
  // The first record becomes valid only on the 10th, yet it serves the days from the 1st as well,
  // since nothing precedes it.
  a.ValidFrom = DateSerial(2020, 3, 10);
  // Days are compared by their midnight, so a record valid from 14:00 on the 20th first applies on
  // the 21st. Its goals of 1 make the switch visible.
  b.ValidFrom = DateSerial(2020, 3, 20) + TimeSerial(14, 0, 0);
  b.Goals.fill(1);
  m = Goal(DateSerial(2020, 3, 1), DateSerial(2020, 4, 1), 0, {a, b});
  for (std::size_t i = 0; i < m.Days.size(); ++i)
    EXPECT_EQ(m.Days[i] >= DateSerial(2020, 3, 21), m.Goal[i] == 1) << FormatYmd(m.Days[i]);
}

// What is left spreads over the projected days: 11 days after the 20th of a
// period ending at midnight on 1 April, and the same 11 when it ends on
// 31 March at 10:30.
TEST(SimulationGoal, RequiredDailyOverTheProjectedDays) {
  SimulationPars p;
  p.Goals.fill(100000);
  std::vector<SimulationMeta> meta;
  const double first = DateSerial(2020, 3, 1);
  std::vector<SimulationVars1> days = Days(first, 31, 0);
  // 20 days at 90000 use 1800000 of the 3100000 goal. The remaining 1300000 over 11 days requires
  // about 118182 a day.
  for (std::size_t i = 0; i < 20; ++i) days[i].ActiveEnergy[0] = 90000;
  const double lastStored = DateSerial(2020, 3, 20) + TimeSerial(23, 45, 0);
  for (double end : {DateSerial(2020, 4, 1), DateSerial(2020, 3, 31) + TimeSerial(10, 30, 0)}) {
    ASSERT_TRUE(SimulationGetGoal(first, end, lastStored, {p}, days, meta, {}).ok());
    const SimulationMeta& m = meta[0];
    ASSERT_EQ(31u, m.Days.size());
    EXPECT_EQ(3100000, m.GoalCumulative[30]);
    // Projected days add no consumption, so the sum stays where the 20th left it.
    EXPECT_EQ(1800000, m.ConsumptionCumulative[30]);
    // Slot 19 is the 20th, the day of the last stored interval, and counts as measured; projection
    // begins with slot 20.
    EXPECT_FALSE(m.Projected[19]);
    EXPECT_EQ(0, m.RequiredDaily[19]);
    EXPECT_TRUE(m.Projected[20]);
    EXPECT_NEAR(1300000.0 / 11, m.RequiredDaily[30], 1e-6);
  }
  // Stored up to the end: nothing projected.
  ASSERT_TRUE(SimulationGetGoal(first, DateSerial(2020, 4, 1), DateSerial(2020, 4, 1), {p}, days, meta, {}).ok());
  for (std::size_t i = 0; i < 31; ++i) {
    EXPECT_FALSE(meta[0].Projected[i]);
    EXPECT_EQ(0, meta[0].RequiredDaily[i]);
  }
}

// Current billing period start -----------------------------------------------

class CurPeriodStartTest : public ::testing::Test {
 protected:
  double Row(int i) const { return kStart + i * kSimulationFaultsGoalQuarter; }
  // Rows with these flags, oldest first.
  void Flags(test::SimulationDb& db, const std::vector<int>& flags) {
    std::vector<test::IntervalRow> rows;
    // Just the bit 16 varies from row to row and carries the flag; 2 is set in both cases.
    for (std::size_t i = 0; i < flags.size(); ++i)
      rows.push_back({Row(static_cast<int>(i)), test::PulseOctets(1, 1, flags[i] ? 16 | 2 : 2)});
    db.AddIntervals(1, rows);
  }
  test::TempDir dir_;
};

TEST_F(CurPeriodStartTest, NewestFlipOfTheFlag) {
  struct Case {
    std::vector<int> flags;
    int start;  // -1: none
    bool flag;
  };
  int n = 0;
  // The start is the last row before the newest change, not the first row after it: in 1, 0, 1, 1,
  // 1, 1 the flag turns at row 2 and row 1 is returned. Flag is the value after the change. Rows
  // that all agree give no start.
  for (const Case& c : {Case{{1}, -1, false}, Case{{1, 1, 1}, -1, false}, Case{{1, 0, 1, 1, 1, 1}, 1, true},
                        Case{{1, 1, 1, 0}, 2, false}}) {
    // A new file for each case keeps the rows of earlier cases out, and n also names the failing
    // case.
    test::SimulationDb db((dir_ / ("00000" + std::to_string(++n) + ".mdb")).string());
    Flags(db, c.flags);
    test::TestSimulationUnit unit(db.Path(), 1);
    auto r = MemMassGetCurPeriodStart(unit);
    ASSERT_TRUE(r.ok()) << r.status().description();
    ASSERT_EQ(c.start >= 0, r->has_value()) << n;
    if (c.start >= 0) {
      ExpectSameSecond(Row(c.start), (*r)->Start);
      EXPECT_EQ(c.flag, (*r)->Flag);
    }
  }
}

TEST_F(CurPeriodStartTest, RecordsPast2099AreIgnored) {
  test::SimulationDb db((dir_ / "000001.mdb").string());
  Flags(db, {1, 0, 1});
  // If it counted, this row with the flag cleared would be the newest change and give row 2 with
  // false instead of row 1 with true.
  db.AddIntervals(1, {{DateSerial(2100, 1, 1), test::PulseOctets(1, 1, 0)}});
  test::TestSimulationUnit unit(db.Path(), 1);
  auto r = MemMassGetCurPeriodStart(unit);
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->has_value());
  ExpectSameSecond(Row(1), (*r)->Start);
  EXPECT_TRUE((*r)->Flag);
}

TEST_F(CurPeriodStartTest, VirtualUnitAsksItsMaster) {
  test::SimulationDb a((dir_ / "000001.mdb").string());
  test::SimulationDb b((dir_ / "000002.mdb").string());
  test::SimulationDb c((dir_ / "000003.mdb").string());
  // Each member changes at a different row, giving starts 0, 1 and 2, so the result tells which
  // one was asked.
  Flags(a, {0, 1});
  Flags(b, {0, 0, 1});
  Flags(c, {0, 0, 0, 1});
  test::TestSimulationUnit ua(a.Path(), 1), ub(b.Path(), 1), uc(c.Path(), 1), v("", 0);
  struct Case {
    bool m0, m1, m2;
    int start;
  };
  // The marked member decides. With none marked the first one is used, and with two marked the
  // later one.
  for (const Case& k : {Case{false, true, false, 1}, Case{true, false, false, 0}, Case{false, false, false, 0},
                        Case{false, true, true, 2}}) {
    v.members = {{&ua, 1, k.m0}, {&ub, 1, k.m1}, {&uc, 1, k.m2}};
    auto r = MemMassGetCurPeriodStart(v);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->has_value());
    ExpectSameSecond(Row(k.start), (*r)->Start);
    EXPECT_TRUE((*r)->Flag);
  }
  v.members.clear();
  auto r = MemMassGetCurPeriodStart(v);
  ASSERT_TRUE(r.ok());
  // No members means there is nobody to ask, which is a success without a value.
  EXPECT_FALSE(r->has_value());
}

TEST_F(CurPeriodStartTest, MissingDatabaseIsAnError) {
  // The folder does not exist in the fresh temporary directory, so the database cannot be opened,
  // and this must not pass for a unit without a start.
  test::TestSimulationUnit unit((dir_ / "absent" / "000009.mdb").string(), 1);
  EXPECT_FALSE(MemMassGetCurPeriodStart(unit).ok());
}

}  // namespace
}  // namespace vexor
