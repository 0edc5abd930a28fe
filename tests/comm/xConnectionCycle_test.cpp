// The shared polling cycle on a line the test plays, its timers fired by hand:
// long pauses and the pause cut short by a new unit, without waiting.
#include "comm/xConnectionCycle.h"

#include <gtest/gtest.h>

#include "fake_unit_fixture.h"

namespace vexor {
namespace {

using test::FakeUnit;

// A line that takes every request and answers nothing by itself.
class ScriptedLine : public xConnectionCycle {
 public:
  std::vector<ByteString> written;
  // Fires the client timer as the event loop would (a pending long pause included).
  void FireClientTimer() {
    ASSERT_TRUE(tmrClients_.isActive());
    ClientTick();
  }
  [[nodiscard]] int ClientTimerMs() const { return tmrClients_.isActive() ? tmrClients_.interval() : 0; }
  void Answer(const ByteString& bytes) { ReceiveBytes(bytes.data(), bytes.size()); }

 protected:
  void ServeCurrent() override {
    if (!AskCurrent()) return;
    answerTimeout_ = 1000;
    due_ = Clock::now();
    ConnSendMessage();
    if (Current() != nullptr) Current()->ConnStatus(ConnStatusConnected);
  }
  void WriteRequest(const ByteString& request) override { written.push_back(request); }
  void ClosePort() override {}
};

TEST(PollingCycle, PausesOverAMinuteRunInMinuteSteps) {
  ScriptedLine line;
  FakeUnit a, b;
  for (FakeUnit* u : {&a, &b}) {
    u->next.Message = "Q";
    u->next.ResponseLength = 1;
  }
  b.pars.Delay = 150000;
  line.AddClient(a, false, false);
  line.AddClient(b, false, false);
  EXPECT_EQ(line.ClientTimerMs(), 1);
  line.FireClientTimer();  // A asked
  line.Answer("R");        // A finished: the pause is B's Delay
  std::vector<int> steps;
  while (b.asked.empty()) {
    steps.push_back(line.ClientTimerMs());
    line.FireClientTimer();
  }
  EXPECT_EQ(steps, (std::vector<int>{60000, 60000, 30000}));
  line.Answer("R");  // B finished: A's Delay 0 counts as 1 ms
  EXPECT_EQ(line.ClientTimerMs(), 1);
  line.Terminate();
}

TEST(PollingCycle, AddingAUnitCutsALongPauseShort) {
  ScriptedLine line;
  FakeUnit a, c;
  a.next.Message = "Q";
  a.next.ResponseLength = 1;
  a.pars.Delay = 3600000;
  line.AddClient(a, false, false);
  line.FireClientTimer();
  line.Answer("R");
  EXPECT_EQ(line.ClientTimerMs(), 60000);
  line.AddClient(c, false, false);
  EXPECT_EQ(line.ClientTimerMs(), 1);
  line.FireClientTimer();
  EXPECT_EQ(a.asked.size(), 2u);  // the long pause is gone entirely
  line.Terminate();
}

TEST(PollingCycle, AUnitAddedTwiceIsServedAtBothPlaces) {
  ScriptedLine line;
  FakeUnit a, b;
  std::vector<const FakeUnit*> served;
  for (FakeUnit* u : {&a, &b}) {
    u->next.Message = "Q";
    u->next.ResponseLength = 1;
    u->decide = [&served, u](const FakeUnit::Answer&) {
      served.push_back(u);
      ResponseOutcome o;
      o.Finished = true;
      return o;
    };
  }
  line.AddClient(a, false, false);
  line.AddClient(b, false, false);
  line.AddClient(a, false, false);
  for (int i = 0; i < 6; ++i) {
    line.FireClientTimer();
    line.Answer("R");
  }
  EXPECT_EQ(served, (std::vector<const FakeUnit*>{&a, &b, &a, &a, &b, &a}));
  // Removal takes the first of the two entries; the other stays served.
  line.RemoveClient(a);
  served.clear();
  for (int i = 0; i < 3; ++i) {
    line.FireClientTimer();
    line.Answer("R");
  }
  EXPECT_EQ(line.ClientCount(), 2u);
  EXPECT_EQ(served, (std::vector<const FakeUnit*>{&a, &b, &a}));
  line.Terminate();
}

}  // namespace
}  // namespace vexor
