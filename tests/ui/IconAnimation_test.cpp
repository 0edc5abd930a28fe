/*
 * Steps the icon by calling Tick directly and moves the activation between two windows. While its
 * window is active the frames go round; once it is inactive they run on to frame 0 and stop there.
 */
#include "ui/IconAnimation.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>

namespace vexor {
namespace {

TEST(IconAnimation, CyclesWhileActiveThenRunsOnToFrameZero) {
  QWidget window;
  IconAnimation animation(&window);
  // Ticks by hand only: the timer would add its own while the event loop
  // waits for a window to become active.
  for (QTimer* t : animation.findChildren<QTimer*>()) t->stop();
  animation.Tick();
  EXPECT_EQ(animation.IconFrame(), 0) << "an inactive window at frame 0 stays";

  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(animation.WindowActive());
  // From frame 0, 45 ticks go once round the 40 frames and 5 further.
  for (int i = 0; i < 45; ++i) animation.Tick();
  EXPECT_EQ(animation.IconFrame(), 5) << "forty frames in a cycle";

  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(animation.WindowActive());
  // 5 + 34 = 39, the last frame before the wrap.
  for (int i = 0; i < 34; ++i) animation.Tick();
  EXPECT_EQ(animation.IconFrame(), 39);
  animation.Tick();
  EXPECT_EQ(animation.IconFrame(), 0);
  animation.Tick();
  EXPECT_EQ(animation.IconFrame(), 0) << "stopped at frame 0";
  // Equal cache keys mean that index 40 wraps to the very icon of frame 0, not to a copy drawn
  // again.
  EXPECT_EQ(IconAnimation::Frame(40).cacheKey(), IconAnimation::Frame(0).cacheKey());
  EXPECT_EQ(IconAnimation::Frame(7).pixmap(16, 16).size(), QSize(16, 16));
}

}  // namespace
}  // namespace vexor
