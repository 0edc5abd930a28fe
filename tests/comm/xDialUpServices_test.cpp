// The dial-up scheduler on a clock the test moves.
#include "comm/xDialUpServices.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/DaySerial.h"
#include "fake_unit_fixture.h"

namespace vexor {
namespace {

using test::FakeUnit;

class DialUpTest : public ::testing::Test {
 protected:
  DialUpTest() : sched(nullptr, [this] { return now; }) {
    QObject::connect(&sched, &xDialUpServices::ConnectionRequested, [this](Unit_& u) { raised.push_back(&u); });
  }
  // Ticks once a second from the current time up to `until`.
  void RunTo(double until) {
    while (CompareSeconds(now, until) < 0) {
      now = AddSeconds(now, 1);
      sched.Tick();
    }
  }

  double now = DateTimeSerial(2026, 3, 2, 6, 59, 0);
  std::vector<Unit_*> raised;
  xDialUpServices sched;
};

TEST_F(DialUpTest, EarliestFirstAtTheFirstTickAtOrAfterItsTime) {
  FakeUnit late;
  late.pars.NextAccess = DateTimeSerial(2026, 3, 2, 8, 0, 0);
  FakeUnit early;
  early.pars.NextAccess = DateTimeSerial(2026, 3, 2, 7, 0, 0);
  FakeUnit tie;
  tie.pars.NextAccess = DateTimeSerial(2026, 3, 2, 7, 0, 0);
  sched.AddClient(late);
  sched.AddClient(early);
  sched.AddClient(tie);
  EXPECT_EQ(sched.DueUnit(), &early);

  RunTo(DateTimeSerial(2026, 3, 2, 6, 59, 59));
  EXPECT_TRUE(raised.empty());
  RunTo(DateTimeSerial(2026, 3, 2, 7, 0, 0));
  // Registered first wins the tie; the other is raised at the next tick.
  EXPECT_EQ(raised, std::vector<Unit_*>{&early});
  RunTo(DateTimeSerial(2026, 3, 2, 7, 0, 1));
  EXPECT_EQ(raised, (std::vector<Unit_*>{&early, &tie}));
  RunTo(DateTimeSerial(2026, 3, 2, 8, 0, 0));
  EXPECT_EQ(raised, (std::vector<Unit_*>{&early, &tie, &late}));
}

TEST_F(DialUpTest, APendingUnitIsRaisedOnceUntilItsAccessEnds) {
  FakeUnit u;
  u.pars.NextAccess = DateTimeSerial(2026, 3, 2, 6, 0, 0);  // missed while not running
  sched.AddClient(u);
  sched.Tick();
  RunTo(AddSeconds(now, 600));
  EXPECT_EQ(raised.size(), 1u);
  EXPECT_TRUE(sched.IsPending(u));

  // The access recorded its result and the next access a day later.
  u.pars.NextAccess = DateTimeSerial(2026, 3, 3, 6, 0, 0);
  sched.AccessEnded(u, true);
  EXPECT_FALSE(sched.IsPending(u));
  RunTo(DateTimeSerial(2026, 3, 3, 5, 59, 59));
  EXPECT_EQ(raised.size(), 1u);
  RunTo(DateTimeSerial(2026, 3, 3, 6, 0, 0));
  EXPECT_EQ(raised.size(), 2u);
}

TEST_F(DialUpTest, FailuresThatRecordNothingBackOffBoundedly) {
  FakeUnit u;
  u.pars.NextAccess = DateTimeSerial(2026, 3, 2, 6, 0, 0);
  sched.AddClient(u);
  std::vector<std::int64_t> gaps;
  double last = now;
  for (int i = 0; i < 9; ++i) {
    const std::size_t before = raised.size();
    while (raised.size() == before) {
      now = AddSeconds(now, 1);
      sched.Tick();
    }
    gaps.push_back(SerialToSeconds(now) - SerialToSeconds(last));
    last = now;
    sched.AccessEnded(u, false);  // busy line: NextAccess unchanged
  }
  EXPECT_EQ(gaps, (std::vector<std::int64_t>{1, 60, 120, 240, 480, 960, 1800, 1800, 1800}));
  // A recorded access resets the back-off.
  u.pars.NextAccess = AddSeconds(now, 5);
  sched.AccessEnded(u, true);
  sched.Tick();
  sched.AccessEnded(u, false);
  EXPECT_EQ(sched.DueTime(), AddSeconds(now, 60));
}

TEST_F(DialUpTest, UnitsWithoutAScheduleAreNeverRaised) {
  FakeUnit none;
  none.pars.NextAccess = 0;
  FakeUnit later;
  later.pars.NextAccess = DateTimeSerial(2026, 3, 2, 7, 0, 0);
  sched.AddClient(later);
  sched.AddClient(none);
  RunTo(DateTimeSerial(2026, 3, 2, 7, 0, 0));
  EXPECT_EQ(raised, std::vector<Unit_*>{&later});
  RunTo(AddSeconds(now, 100));
  EXPECT_EQ(raised.size(), 1u);
}

TEST_F(DialUpTest, RemovalAndCount) {
  EXPECT_EQ(sched.ClientsCount(), -1);
  FakeUnit a;
  a.pars.NextAccess = DateTimeSerial(2026, 3, 2, 7, 0, 0);
  FakeUnit b;
  b.pars.NextAccess = DateTimeSerial(2026, 3, 2, 8, 0, 0);
  sched.AddClient(a);
  sched.AddClient(b);
  sched.AddClient(a);  // registered once only
  EXPECT_EQ(sched.ClientsCount(), 2);
  EXPECT_TRUE(sched.IsRunning());
  sched.RemoveClient(a);
  EXPECT_EQ(sched.DueUnit(), &b);
  sched.RemoveClient(b);
  EXPECT_EQ(sched.ClientsCount(), 0);
  EXPECT_FALSE(sched.IsRunning());
  sched.Terminate();
  EXPECT_EQ(sched.ClientsCount(), -1);
}

// A unit destroyed while scheduled leaves the schedule at once: it is never
// raised, and the next unit becomes due.
TEST_F(DialUpTest, ADestroyedUnitLeavesTheSchedule) {
  auto early = std::make_unique<FakeUnit>();
  early->pars.NextAccess = DateTimeSerial(2026, 3, 2, 7, 0, 0);
  FakeUnit late;
  late.pars.NextAccess = DateTimeSerial(2026, 3, 2, 8, 0, 0);
  sched.AddClient(*early);
  sched.AddClient(late);
  ASSERT_EQ(sched.DueUnit(), early.get());
  early.reset();
  EXPECT_EQ(sched.ClientsCount(), 1);
  EXPECT_EQ(sched.DueUnit(), &late);
  RunTo(DateTimeSerial(2026, 3, 2, 8, 0, 0));
  EXPECT_EQ(raised, std::vector<Unit_*>{&late});
}

}  // namespace
}  // namespace vexor
