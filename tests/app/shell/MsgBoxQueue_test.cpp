/*
 * Drives the message box queue with a scripted presenter in place of real boxes. Boxes added to
 * the queue are shown from its timer once it is enabled, and each answer goes to the callback
 * given with the box. The timer interval is cut to 1 ms and the tests run the event loop
 * themselves, so nothing is shown until they wait.
 */
#include "app/shell/MsgBoxQueue.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/EventLoopWait.h"

namespace vexor {
namespace {

// Records each prompt before running whileOpen, so a box shown from inside another would appear in
// the list too.
class ScriptedPresenter : public IMessagePresenter_ {
 public:
  std::int32_t Show(const MsgBoxEntry& box) override {
    shown.push_back(box.Prompt);
    if (whileOpen) whileOpen();
    return kAnswerOk;
  }
  std::vector<std::string> shown;
  std::function<void()> whileOpen;
};

TEST(MsgBoxQueue, QueuedBoxesWaitForEnableAndShowOnceInOrder) {
  ScriptedPresenter presenter;
  MsgBoxQueue q(presenter);
  q.tmrMsgBox().setInterval(1);
  for (const char* p : {"a", "b", "c"}) q.MsgBoxAdd(p, 16, "Mondrel");
  // Thirty intervals pass, so an empty list means the queue held the boxes back, not that no tick
  // came.
  test::RunFor(30);
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_TRUE(q.tmrMsgBox().isActive()) << "the timer keeps running until enabled";
  q.MsgBoxEnable();
  ASSERT_TRUE(test::RunUntil([&] { return presenter.shown.size() == 3; }, 3000));
  // Runs on after the third box, so a repeated one would show up.
  test::RunFor(30);
  EXPECT_EQ(presenter.shown, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(q.tmrMsgBox().isActive());
  EXPECT_EQ(q.Pending(), 0u);

  // Adding to a drained queue restarts the timer, with no second MsgBoxEnable.
  q.MsgBoxAdd("d", 16, "Mondrel");
  EXPECT_TRUE(q.tmrMsgBox().isActive());
  ASSERT_TRUE(test::RunUntil([&] { return presenter.shown.size() == 4; }, 3000));
}

TEST(MsgBoxQueue, ATickOrABoxWhileOneIsOpenDoesNotShowItAgain) {
  ScriptedPresenter presenter;
  MsgBoxQueue q(presenter);
  q.tmrMsgBox().setInterval(1);
  q.MsgBoxEnable();
  bool once = false;
  presenter.whileOpen = [&] {
    // Timers run while a modal box is open; a unit event queues another box.
    if (once) return;
    once = true;
    q.MsgBoxAdd("second", 16, "Mondrel");
    // Ticks by hand while "first" is still open, the moment at which re-entry could show it twice.
    q.Tick();
    test::RunFor(20);
  };
  q.MsgBoxAdd("first", 16, "Mondrel");
  ASSERT_TRUE(test::RunUntil([&] { return presenter.shown.size() == 2; }, 3000));
  test::RunFor(30);
  EXPECT_EQ(presenter.shown, (std::vector<std::string>{"first", "second"}));
}

// The program quitting closes the queue while its box is open: the box's
// answer is nobody's, whatever the presenter gave.
TEST(MsgBoxQueue, ABoxClosedOnTheProgramsWayOutIsAnsweredByNobody) {
  ScriptedPresenter presenter;
  MsgBoxQueue q(presenter);
  q.tmrMsgBox().setInterval(1);
  q.MsgBoxEnable();
  presenter.whileOpen = [&] { q.Close(); };
  std::vector<std::int32_t> answers;
  // The presenter returns kAnswerOk, so kAnswerClosed can only come from the queue.
  q.MsgBoxAdd("a", MsgBoxStyle::YesNo, "Mondrel", [&](std::int32_t a) { answers.push_back(a); });
  ASSERT_TRUE(test::RunUntil([&] { return !answers.empty(); }, 3000));
  EXPECT_EQ(answers, std::vector<std::int32_t>{kAnswerClosed});
}

}  // namespace
}  // namespace vexor
