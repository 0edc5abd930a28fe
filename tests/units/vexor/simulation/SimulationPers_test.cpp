// Billing periods from the flips of the billing flag.
#include "units/vexor/simulation/SimulationPers.h"

#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "simulation_fixture.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

// Keeps the calls in order so that a test can compare them afterwards. Hide is counted rather than
// flagged, because a second call would be an error too.
struct RecordingProgress : SimulationProgress {
  std::vector<std::string> shown;
  std::vector<int> steps;
  int hidden = 0;
  void Show(const std::string& label) override { shown.push_back(label); }
  void Progress(int percent) override { steps.push_back(percent); }
  void Hide() override { ++hidden; }
};

// Dates are day serials, so a quarter of an hour is 1/96. A row is stamped with the end of its
// interval: 10:15 covers 10:00 to 10:15.
const double kT1 = DateSerial(2024, 3, 4) + TimeSerial(10, 15, 0);
constexpr double kSimulationPersQuarter = 1.0 / 96;

// Bit 16 alone decides. The rows from 10:15 to 11:15 carry it off, off, on, on, off, which gives
// the periods 10:00 to 10:30, 10:30 to 11:00 and 11:00 to 11:15.
TEST(SimulationPers, FlagChangesCutThePeriods) {
  test::TempDir dir;
  test::SimulationDb db((dir / "000001.mdb").string());
  std::vector<test::IntervalRow> rows;
  const std::int32_t flags[] = {0, 32, 16, 16 | 128, 0};  // other bits never cut
  for (int i = 0; i < 5; ++i) rows.push_back({kT1 + i * kSimulationPersQuarter, test::PulseOctets(1, 1, flags[i])});
  db.AddIntervals(2, rows);
  test::TestSimulationUnit unit(db.Path(), 2);
  std::vector<SimulationPers> pers;
  ASSERT_TRUE(SimulationGetPers(unit, pers, nullptr).ok());
  ASSERT_EQ(3u, pers.size());
  const double t[] = {kT1, kT1 + kSimulationPersQuarter, kT1 + 2 * kSimulationPersQuarter,
                      kT1 + 3 * kSimulationPersQuarter, kT1 + 4 * kSimulationPersQuarter};
  // The first period opens one interval before the first stamp, since that row already covers the
  // quarter hour leading up to it.
  EXPECT_TRUE(SameSecond(t[0] - kSimulationPersQuarter, pers[0].Start));
  EXPECT_TRUE(SameSecond(t[1], pers[0].End));
  EXPECT_EQ(0, pers[0].BillingFlag);
  // Each period starts where the one before it ends, at the stamp of the last row with the old
  // flag.
  EXPECT_TRUE(SameSecond(t[1], pers[1].Start));
  EXPECT_TRUE(SameSecond(t[3], pers[1].End));
  EXPECT_EQ(1, pers[1].BillingFlag);
  EXPECT_TRUE(SameSecond(t[3], pers[2].Start));
  EXPECT_TRUE(SameSecond(t[4], pers[2].End));
  EXPECT_EQ(0, pers[2].BillingFlag);

  // Another meter's table is empty: no periods.
  test::TestSimulationUnit other(db.Path(), 1);
  // The array still holds three periods from the first call; a successful read without rows has to
  // empty it.
  ASSERT_TRUE(SimulationGetPers(other, pers, nullptr).ok());
  EXPECT_TRUE(pers.empty());
}

TEST(SimulationPers, ProgressEvery1024RowsAndHiddenOnEveryPath) {
  test::TempDir dir;
  test::SimulationDb db((dir / "000001.mdb").string());
  // Both ends are included, so this writes 3000 rows. The flag is the same in all of them, which
  // leaves one period.
  db.AddIntervals(1, test::QuarterHourRows(kT1, kT1 + 2999 * kSimulationPersQuarter, test::PulseOctets(1, 1, 16)));
  test::TestSimulationUnit unit(db.Path(), 1);
  RecordingProgress progress;
  std::vector<SimulationPers> pers;
  ASSERT_TRUE(SimulationGetPers(unit, pers, &progress).ok());
  ASSERT_EQ(1u, pers.size());
  EXPECT_EQ(1, pers[0].BillingFlag);
  EXPECT_EQ((std::vector<std::string>{"Localizando os períodos de faturamento ..."}), progress.shown);
  // Steps come at rows 0, 1024 and 2048 as whole percentages of 3000: 1024 / 3000 gives 34 and
  // 2048 / 3000 gives 68. No closing 100 is sent.
  EXPECT_EQ((std::vector<int>{0, 34, 68}), progress.steps);
  EXPECT_EQ(1, progress.hidden);

  test::TestSimulationUnit missing((dir / "nada.mdb").string(), 1);
  RecordingProgress failing;
  EXPECT_FALSE(SimulationGetPers(missing, pers, &failing).ok());
  // A failed read leaves the earlier result in the caller's array, and the display is hidden all
  // the same.
  EXPECT_EQ(1u, pers.size());
  EXPECT_EQ(1, failing.hidden);

  // A virtual unit asks its master member.
  test::TestSimulationUnit virtualUnit((dir / "nada.mdb").string(), 0);
  // The member is not flagged as master, so being the first is enough. The virtual unit's own file
  // does not exist, which shows that the periods come from the member.
  virtualUnit.members = {{&unit, 1, false}};
  pers.clear();
  ASSERT_TRUE(SimulationGetPers(virtualUnit, pers, nullptr).ok());
  EXPECT_EQ(1u, pers.size());
}

}  // namespace
}  // namespace vexor
