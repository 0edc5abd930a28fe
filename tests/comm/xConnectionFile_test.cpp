// The data-source cycle driven tick by tick: the milliseconds between checks
// are the sum of the timer intervals the transport armed.
#include "comm/xConnectionFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "fake_unit_fixture.h"

namespace vexor {
namespace {

struct SourceUnit : test::FakeUnit {
  std::vector<std::pair<std::int64_t, bool>>* log = nullptr;
  std::int64_t* clock = nullptr;
  std::vector<const SourceUnit*>* order = nullptr;
  // What the unit's events do while it reads its source.
  std::function<void()> during;
  void ConnCheckDataSource(bool FullReading) override {
    log->push_back({*clock, FullReading});
    if (order != nullptr) order->push_back(this);
    if (during) during();
  }
};

class FileTransportTest : public ::testing::Test {
 protected:
  // Fires `ticks` timer ticks, advancing the virtual clock by the interval armed.
  void Run(int ticks) {
    for (int i = 0; i < ticks && t.IsRunning(); ++i) {
      clock += t.Interval();
      t.Tick();
    }
  }
  void Wire(std::initializer_list<SourceUnit*> units) {
    for (SourceUnit* u : units) {
      u->log = &served;
      u->clock = &clock;
    }
  }
  std::int64_t clock = 0;
  std::vector<std::pair<std::int64_t, bool>> served;
  xConnectionFile t;
};

TEST_F(FileTransportTest, OneUnitASecondThenAnHourBetweenCycles) {
  SourceUnit a, b, c;
  Wire({&a, &b, &c});
  t.AddClient(a);
  t.AddClient(b);
  t.AddClient(c);
  EXPECT_EQ(t.Interval(), 1000);
  Run(3);
  ASSERT_EQ(served.size(), 3u);
  EXPECT_EQ(served[0], std::make_pair<std::int64_t>(1000, false));
  EXPECT_EQ(served[1].first, 2000);
  EXPECT_EQ(served[2].first, 3000);
  Run(59);
  EXPECT_EQ(served.size(), 3u);
  Run(1);
  ASSERT_EQ(served.size(), 4u);
  EXPECT_EQ(served[3].first - served[2].first, 3600000);
}

TEST_F(FileTransportTest, RemovalRestartsTheCycleButNotThePause) {
  SourceUnit a, b, c;
  Wire({&a, &b, &c});
  t.AddClient(a);
  t.AddClient(b);
  t.AddClient(c);
  Run(2);  // a, b served
  t.RemoveClient(b);
  EXPECT_EQ(t.NextPosition(), 1u);
  Run(1);
  EXPECT_EQ(served.size(), 3u);  // a again, the cycle started over
  Run(1);                        // c, then the pause
  EXPECT_EQ(t.Interval(), 60000);
  t.RemoveClient(a);
  Run(60);
  EXPECT_EQ(served.size(), 5u);
  EXPECT_EQ(served[4].first - served[3].first, 3600000);
}

TEST_F(FileTransportTest, LastRemovalStopsAndANewUnitIsServedASecondLater) {
  SourceUnit a;
  Wire({&a});
  a.ConnStatus(ConnStatusConnected);
  t.AddClient(a);
  t.RemoveClient(a);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(a.ConnStatus(), 0);
  const std::int64_t before = clock;
  t.AddClient(a);
  Run(1);
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served[0].first - before, 1000);
  t.Terminate();
  t.RemoveClient(a);  // no list: nothing happens
  EXPECT_FALSE(t.IsRunning());
}

// A unit removed from inside another unit's check sends the cycle back to
// its first unit, as any removal does: the first unit is not skipped and the
// unit just served is not served again at once.
TEST_F(FileTransportTest, RemovalFromInsideACheckStartsTheCycleOver) {
  SourceUnit a, b, c;
  Wire({&a, &b, &c});
  std::vector<const SourceUnit*> order;
  for (SourceUnit* u : {&a, &b, &c}) u->order = &order;
  b.during = [&] { t.RemoveClient(c); };
  t.AddClient(a);
  t.AddClient(b);
  t.AddClient(c);
  Run(3);
  EXPECT_EQ(order, (std::vector<const SourceUnit*>{&a, &b, &a}));
  EXPECT_EQ(c.ConnStatus(), 0);
  // The last unit of a cycle removing another still ends the cycle with the pause.
  order.clear();
  b.during = [&] { t.RemoveClient(a); };
  Run(1);  // b: the last of the cycle
  EXPECT_EQ(t.Interval(), 60000);
  Run(60);
  EXPECT_EQ(order, (std::vector<const SourceUnit*>{&b, &b}));
  t.Terminate();
}

// A unit destroyed (with or without its removal) or a transport ended from
// inside a check: the list never holds a freed unit (the sanitizers watch).
TEST_F(FileTransportTest, DestroyedUnitsAndTerminateFromInsideACheck) {
  SourceUnit a;
  Wire({&a});
  auto b = std::make_unique<SourceUnit>();
  auto c = std::make_unique<SourceUnit>();
  Wire({b.get(), c.get()});
  t.AddClient(a);
  t.AddClient(*b);
  t.AddClient(*c);
  t.RemoveClient(*b);
  b.reset();
  c.reset();
  EXPECT_EQ(t.ClientCount(), 1u);
  Run(1);
  EXPECT_EQ(served.size(), 1u);
  struct SelfEnding : SourceUnit {
    std::unique_ptr<SelfEnding>* owner = nullptr;
    void ConnCheckDataSource(bool) override { owner->reset(); }
  };
  auto d = std::make_unique<SelfEnding>();
  d->owner = &d;
  t.AddClient(*d);
  Run(61);  // the pause, a, then d
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(t.ClientCount(), 1u);
  a.during = [&] { t.Terminate(); };
  Run(61);
  EXPECT_EQ(t.ClientCount(), 0u);
  EXPECT_FALSE(t.IsRunning());
}

}  // namespace
}  // namespace vexor
