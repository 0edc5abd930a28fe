// The analyser's writer (one row per minute) and readers over rows the tests
// write: the net active total, the row's interval and the derived line voltages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "common/DaySerial.h"
#include "support/TempDir.h"
#include "units/legacy/yokogawa_2480d/Yokogawa2480DMeasurements.h"
#include "units/legacy/yokogawa_2480d/yokogawa_2480d_fixture.h"

namespace vexor {
namespace {

// Checks how the analyser's records go into the database and come back as quarter-hour intervals.
// The fixture creates a database and points the unit at it; Save fills the unit's own record and
// has it written, while Read asks for the intervals of a time span. Writing divides sums by the
// sample count, and reading derives line voltages from the phase voltages and power from the
// growth of the energy totals. The last test also condenses intervals into one period summary.
// Times fall on one fixed day, so the tests give just hours, minutes and seconds.
double At(int h, int m, int s = 0) { return DateTimeSerial(2026, 3, 1, h, m, s); }
using namespace Yokogawa2480DQ;

class Yokogawa2480DStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file has to exist before the unit is given its name, since naming it reads the stored
    // period.
    test::MakeYokogawa2480DDatabase(path);
    unit.MemMassName(path);
  }
  // The stamps of "Medições" in key order.
  std::vector<double> Stamps() {
    std::vector<double> out;
    auto db = DaoDatabase::Open(path);
    auto rs = OpenTable(*db, "Medições");
    for (; !rs->Eof(); (void)rs->MoveNext()) out.push_back(RowReader(*rs).Date("Data"));
    return out;
  }
  DaoStatus Save(double date, double samples = 2) {
    Yokogawa2480DIntervalVars& r = unit.MutableIntervalVars();
    // The record belongs to the unit and outlives a save, so it is cleared first to keep earlier
    // values out.
    r = {};
    r.Date = date;
    r.Samples = samples;
    r.TotEpPlus = 1234.5678;
    r.TotEqMinus = 7;
    // Sums are stored as means: with two samples 441 becomes 220.5 and the 3 below becomes 1.5.
    // Totals, minima and maxima are stored undivided.
    r.Sum[Vf1] = 441;
    r.Sum[I3] = 3;
    r.Sum[P] = 999;  // no field: not stored
    r.Min[V12] = 380.25;
    r.Max[P] = 55.5;
    r.Now[f] = 60;  // not stored
    return unit.SaveMeasurement();
  }
  std::vector<Yokogawa2480DIntervalVars> Read(double start, double end) {
    std::vector<Yokogawa2480DIntervalVars> out;
    const DaoStatus s = unit.SimulationGetVars0_(start, end, out);
    // An EXPECT, as an ASSERT cannot be used in a function that returns a value; after a failure
    // the caller gets whatever the list holds.
    EXPECT_TRUE(s.ok()) << s.description();
    return out;
  }

  test::TempDir dir;
  std::string path = (dir.path() / "Yokogawa-2480D-1.mdb").string();
  test::TestYokogawa2480D unit;
};

TEST_F(Yokogawa2480DStore, OneRowPerMinuteEditedWithinItAddedOutsideIt) {
  ASSERT_TRUE(Save(At(10, 15, 5)).ok());
  ASSERT_TRUE(Save(At(10, 15, 40)).ok());
  // The second save edits the row of 10:15 and moves its stamp from :05 to :40.
  EXPECT_EQ(Stamps(), (std::vector<double>{At(10, 15, 40)}));
  ASSERT_TRUE(Save(At(10, 16, 0)).ok());
  ASSERT_TRUE(Save(At(9, 0, 0)).ok());  // before every row: Seek finds a later minute
  EXPECT_EQ(Stamps(), (std::vector<double>{At(9, 0), At(10, 15, 40), At(10, 16)}));

  auto db = DaoDatabase::Open(path);
  auto rs = OpenTable(*db, "Medições");
  ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {At(10, 16)}).ok());
  const RowReader row(*rs);
  EXPECT_EQ(row.Long("Amostras"), 2);
  EXPECT_EQ(row.Double("Tot Ep+"), static_cast<double>(1234.5678f));  // stored as a single
  EXPECT_EQ(row.Double("Tot Eq-"), 7);
  EXPECT_EQ(row.Double("Vf1"), 220.5);
  EXPECT_EQ(row.Double("I3"), 1.5);
  EXPECT_EQ(row.Double("V12 min"), 380.25);
  EXPECT_EQ(row.Double("P max"), 55.5);
  // The 60 was put in Now, and the sum for this field stayed 0, so the stored mean is 0.
  EXPECT_EQ(row.Double("f"), 0);
}

TEST_F(Yokogawa2480DStore, ARecordWithoutSamplesWritesNothing) {
  ASSERT_TRUE(Save(At(10, 0)).ok());
  // Without samples there is no mean to store. This record falls in the minute of the existing row
  // and the next one in a new minute, so both the edit and the add are refused.
  EXPECT_FALSE(Save(At(10, 0, 30), 0).ok());
  EXPECT_FALSE(Save(At(11, 0), 0).ok());
  EXPECT_EQ(Stamps(), (std::vector<double>{At(10, 0)}));
  // A batch with one such record writes none of its rows.
  std::vector<Yokogawa2480DIntervalVars> batch(2);
  batch[0].Date = At(12, 0);
  batch[0].Samples = 1;
  batch[1].Date = At(12, 1);
  // The second record keeps its default of no samples. The first is valid, yet it is not stored
  // either, so the count stays at 1.
  EXPECT_FALSE(Yokogawa2480DWriteRows(path, batch).ok());
  EXPECT_EQ(Stamps().size(), 1u);
}

TEST_F(Yokogawa2480DStore, TheRowsIntervalGetsItsStoredValuesAndDerivedLineVoltages) {
  // A line voltage is the mean of its two phases times the square root of 3. For 120, 130 and 0:
  // V12 is 125 * 1.73205 = 216.506, V23 is 65 * 1.73205 = 112.583 and V31 is 60 * 1.73205 =
  // 103.923. The phase mean is 250 / 3 and V, the mean of the three line voltages, is 144.338.
  const struct {
    float vf1, vf2, vf3;
    double vf, v, v12, v23, v31;
  } cases[] = {
      {127, 127, 127, 127, 219.970, 219.970, 219.970, 219.970},
      {120, 130, 0, 250.0 / 3, 144.338, 216.506, 112.583, 103.923},
  };
  for (const auto& c : cases) {
    (void)std::filesystem::remove(path);
    // A new file for this case, so the rows of the one before, with the same stamps, are gone.
    test::MakeYokogawa2480DDatabase(path);
    // After the stamp come the active totals (plus, minus), the reactive totals (plus, minus) and
    // the sample count. The first row is the base from which the second one's growth is taken.
    test::AddYokogawa2480DRows(path, {{At(10, 0), 100, 0, 10, 0, 3},
                                      {At(10, 15), 120, 4, 14, 1, 5, [&](RowWriter& w) {
                                         w.Set("Vf1", c.vf1);
                                         w.Set("Vf2", c.vf2);
                                         w.Set("Vf3", c.vf3);
                                         w.Set("I1", 3.f);
                                         w.Set("I2", 6.f);
                                         w.Set("f", 60.f);
                                         w.Set("V12 min", 200.f);
                                         w.Set("P max", 55.5f);
                                       }}});
    const auto v = Read(At(10, 0), At(11, 0));
    // The list stops at the interval of the last row, 10:15, although the span asked for runs to
    // 11:00.
    ASSERT_EQ(v.size(), 2u);
    const Yokogawa2480DIntervalVars& r = v[1];
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Samples, 5);
    EXPECT_EQ(r.TotEpPlus, 120);
    EXPECT_EQ(r.TotEpMinus, 4);
    EXPECT_NEAR(r.Sum[Vf], c.vf, 1e-9);
    EXPECT_NEAR(r.Sum[V], c.v, 1e-3);
    EXPECT_NEAR(r.Sum[V12], c.v12, 1e-3);
    EXPECT_NEAR(r.Sum[V23], c.v23, 1e-3);
    EXPECT_NEAR(r.Sum[V31], c.v31, 1e-3);
    // The mean of 3, 6 and the third current, which was not set and counts as 0: 9 / 3 = 3.
    EXPECT_EQ(r.Sum[I], 3);
    EXPECT_EQ(r.Sum[f], 60);
    EXPECT_EQ(r.Min[V12], 200);
    EXPECT_EQ(r.Max[P], 55.5);
    // The net active energy grew by 20 - 4, the reactive by 4 - 1, in one interval.
    EXPECT_DOUBLE_EQ(r.Sum[P], 16 * 4);
    EXPECT_DOUBLE_EQ(r.Sum[Q], 3 * 4);
    // Momentary values are not stored, so a record read back has 0 here even where the mean is
    // set.
    EXPECT_EQ(r.Now[Vf1], 0);
  }
}

TEST_F(Yokogawa2480DStore, EqualGrowthOfBothActiveTotalsIsNoPower) {
  // Both active totals grow by 30, from 100 to 130 and from 50 to 80, so the net growth is 0. The
  // rows lie 45 minutes apart and give four quarter-hour entries.
  test::AddYokogawa2480DRows(path, {{At(10, 0), 100, 50, 0, 0, 1}, {At(10, 45), 130, 80, 0, 0, 1}});
  const auto v = Read(At(10, 0), At(11, 0));
  ASSERT_EQ(v.size(), 4u);
  const double statuses[] = {0, 2, 0, 0};
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i].Sum[P], 0) << i;
    EXPECT_EQ(v[i].Status, statuses[i]) << i;
  }
}

TEST_F(Yokogawa2480DStore, APeriodSummaryAndAFailedReadThatKeepsTheCallersArray) {
  std::vector<Yokogawa2480DIntervalVars> in(3);
  in[0].Samples = 2;
  // The maxima are all negative, so a summary that started its maximum from 0 would give 0 instead
  // of -1.
  in[0].Max[P] = -5;
  in[1].Samples = 3;
  in[1].Max[P] = -7;
  in[2].Samples = 1;
  in[2].Max[P] = -1;
  std::vector<Yokogawa2480DPeriodVars> out;
  Unit_Yokogawa_2480D::SimulationGetVars1(0, 0, in, out);
  ASSERT_EQ(out.size(), 1u);
  // The sample counts add up: 2 + 3 + 1.
  EXPECT_EQ(out[0].Samples, 6);
  EXPECT_EQ(out[0].Max[P], -1);

  std::vector<Yokogawa2480DIntervalVars> kept(1);
  // A marker value that shows whether a failed read touched the caller's list.
  kept[0].Samples = 42;
  // The start lies after the end, which is refused even though the database is there.
  EXPECT_FALSE(unit.SimulationGetVars0_(At(11, 0), At(10, 0), kept).ok());
  unit.MemMassName((dir.path() / "missing.mdb").string());
  EXPECT_FALSE(unit.SimulationGetVars0_(At(10, 0), At(11, 0), kept).ok());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].Samples, 42);
}

}  // namespace
}  // namespace vexor
