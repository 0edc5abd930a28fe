// The shared polling cycle on a line the test plays, its timers fired by hand:
// long pauses and the pause cut short by a new unit, without waiting.
#include "comm/xConnectionCycle.h"

#include <gtest/gtest.h>

#include <memory>

#include "fake_unit_fixture.h"
#include "support/EventLoopWait.h"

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
  [[nodiscard]] bool ClientTimerActive() const { return tmrClients_.isActive(); }
  void Answer(const ByteString& bytes) { ReceiveBytes(bytes.data(), bytes.size()); }
  // The pauses are measured on this clock, which moves only when told.
  Clock::time_point now{};

 protected:
  [[nodiscard]] Clock::time_point PauseClock() const override { return now; }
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

// The pause after an answer runs from the answer: a unit's slow handling of
// it (a durable commit) shortens the pause, or leaves none, never adds to it.
TEST(PollingCycle, HandlingTheAnswerCountsTowardThePause) {
  using std::chrono::microseconds;
  ScriptedLine line;
  FakeUnit a;
  a.next.Message = "Q";
  a.next.ResponseLength = 1;
  microseconds handling{};
  a.decide = [&](const FakeUnit::Answer&) {
    line.now += handling;
    ResponseOutcome o;
    o.Finished = true;
    return o;
  };
  const struct {
    std::int32_t delay;
    microseconds handling;
    int pause;  // ms; 0: at the event loop's next turn
  } cases[] = {{1000, microseconds(300000), 700},
               {1000, microseconds(400), 1000},
               {3, microseconds(5000), 0},
               {0, microseconds(1000), 0},
               {150000, microseconds(0), 60000}};  // in minute steps still
  line.AddClient(a, false, false);
  for (const auto& c : cases) {
    a.pars.Delay = c.delay;
    handling = c.handling;
    line.FireClientTimer();
    line.Answer("R");
    EXPECT_TRUE(line.ClientTimerActive());
    EXPECT_EQ(line.ClientTimerMs(), c.pause) << c.delay << " ms after " << c.handling.count() << " us";
  }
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

// A unit that deletes itself (its owner drops it) while it decodes its answer.
class SelfEndingUnit : public FakeUnit {
 public:
  std::unique_ptr<SelfEndingUnit>* owner = nullptr;
  ResponseOutcome ConnProcessResponse(const ByteString&, std::int32_t, bool) override {
    ResponseOutcome o;
    o.Finished = true;
    owner->reset();  // nothing of this object is touched after this
    return o;
  }
};

TEST(PollingCycle, AUnitDestroyedAnywhereLeavesTheListAtOnce) {
  ScriptedLine line;
  FakeUnit a;
  a.next.Message = "Q";
  a.next.ResponseLength = 1;
  // Destroyed between passes, right after its removal.
  {
    auto b = std::make_unique<FakeUnit>();
    b->next = a.next;
    line.AddClient(a, false, false);
    line.AddClient(*b, false, false);
    line.RemoveClient(*b);
    b.reset();
    EXPECT_EQ(line.ClientCount(), 1u);
  }
  // Destroyed while still on the list, its answer awaited.
  {
    auto b = std::make_unique<FakeUnit>();
    b->next = a.next;
    line.AddClient(*b, false, false);
    line.FireClientTimer();  // a
    line.Answer("R");
    line.FireClientTimer();  // b, awaiting its answer
    ASSERT_EQ(line.Current(), b.get());
    b.reset();
    EXPECT_EQ(line.ClientCount(), 1u);
    EXPECT_EQ(line.Current(), nullptr);
    line.Answer("R");  // reaches nobody
  }
  // Destroyed from inside its own answer.
  {
    auto b = std::make_unique<SelfEndingUnit>();
    b->owner = &b;
    b->next = a.next;
    line.AddClient(*b, false, false);
    while (line.Current() != b.get()) {
      line.FireClientTimer();
      line.Answer("R");
    }
    line.FireClientTimer();
    line.Answer("R");
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(line.ClientCount(), 1u);
  }
  const std::size_t asked = a.asked.size();
  line.FireClientTimer();
  EXPECT_EQ(a.asked.size(), asked + 1);
  line.Terminate();
}

// A unit's event that removes the unit detaches it at once; its reset and
// status 0 follow once the transport's handler has returned.
TEST(PollingCycle, RemovalFromInsideAnEventIsFinishedAfterIt) {
  ScriptedLine line;
  FakeUnit a, b;
  for (FakeUnit* u : {&a, &b}) {
    u->next.Message = "Q";
    u->next.ResponseLength = 1;
  }
  int resetsInside = -1;
  a.decide = [&](const FakeUnit::Answer&) {
    line.RemoveClient(a);
    resetsInside = a.resets;
    ResponseOutcome o;
    o.Finished = true;
    return o;
  };
  line.AddClient(a, false, false);
  line.AddClient(b, false, false);
  line.FireClientTimer();
  line.Answer("R");
  EXPECT_EQ(resetsInside, 0);
  EXPECT_EQ(line.ClientCount(), 1u);
  EXPECT_EQ(a.ConnStats().Attempts, 0);  // nothing more of it once detached
  ASSERT_TRUE(test::RunUntil([&] { return a.resets == 1; }));
  EXPECT_EQ(a.ConnStatus(), 0);
  // The wait ran the event loop: on a slow machine the short pause before
  // the next unit may already have ended there.
  if (b.asked.empty()) line.FireClientTimer();
  EXPECT_EQ(b.asked.size(), 1u);
  line.Terminate();
}

// Units that cannot be polled are passed over without a request; with none
// to poll the line is not used and the next look waits a whole pause.
TEST(PollingCycle, UnitsThatCannotBePolledArePassedOver) {
  ScriptedLine line;
  FakeUnit a, b;
  for (FakeUnit* u : {&a, &b}) {
    u->next.Message = "Q";
    u->next.ResponseLength = 1;
  }
  a.pollable = false;
  line.AddClient(a, false, false);
  line.AddClient(b, false, false);
  line.FireClientTimer();
  EXPECT_TRUE(a.asked.empty());
  EXPECT_EQ(b.asked.size(), 1u);
  line.Answer("R");
  b.pollable = false;
  line.FireClientTimer();
  EXPECT_EQ(b.asked.size(), 1u);
  EXPECT_TRUE(a.asked.empty());
  EXPECT_EQ(line.written.size(), 1u);
  EXPECT_EQ(line.ClientTimerMs(), xConnectionCycle::kIdlePassPauseMs);
  EXPECT_TRUE(a.statusHistory.empty());
  a.pollable = true;
  line.FireClientTimer();
  EXPECT_EQ(a.asked.size(), 1u);
  line.Terminate();
}

// A pass that sent nothing (an empty request, finished) is followed by a
// whole pause even when the unit's Delay is 0; a real exchange is not.
TEST(PollingCycle, APassThatSentNothingDoesNotComeRoundAtOnce) {
  ScriptedLine line;
  FakeUnit a;
  a.next.Message = "";
  line.AddClient(a, false, false);
  line.FireClientTimer();
  EXPECT_EQ(a.answers.size(), 1u);
  EXPECT_EQ(line.ClientTimerMs(), xConnectionCycle::kIdlePassPauseMs);
  a.next.Message = "Q";
  a.next.ResponseLength = 1;
  line.FireClientTimer();
  line.Answer("R");
  EXPECT_EQ(line.ClientTimerMs(), 1);
  line.Terminate();
}

}  // namespace
}  // namespace vexor
