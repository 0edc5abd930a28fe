#include "app/shell/WindowArrangement.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexor {
namespace {

std::vector<QRect> Cascade(QSize area, int step, const std::vector<QSize>& sizes, QSize minimum = {0, 0}) {
  CascadePlacer placer(area, step);
  std::vector<QRect> out;
  for (const QSize& s : sizes) out.push_back(placer.Place(s, minimum));
  return out;
}

TEST(WindowArrangement, CascadeKeepsEachWindowsSizeWithinTheRoomLeft) {
  const std::vector<QRect> r = Cascade({800, 600}, 20, {{300, 200}, {900, 700}, {500, 400}});
  EXPECT_EQ(r[0], QRect(0, 0, 300, 200));
  // Too large for the room left at its step: bounded by it.
  EXPECT_EQ(r[1], QRect(20, 20, 780, 580));
  EXPECT_EQ(r[2], QRect(40, 40, 500, 400));
}

TEST(WindowArrangement, AWindowThatNeverHadASizeTakesThreeQuartersOfTheArea) {
  // At most two title bars high: restored from maximized, never sized.
  const std::vector<QRect> r = Cascade({800, 600}, 20, {{800, 40}, {800, 41}});
  EXPECT_EQ(r[0], QRect(0, 0, 600, 450));
  EXPECT_EQ(r[1], QRect(20, 20, 780, 41));
}

TEST(WindowArrangement, CascadeStartsAgainAtTheCornerAndKeepsTheMinimumSize) {
  // Four more steps no longer fit below 100 pixels: the third window starts again.
  const std::vector<QRect> r = Cascade({1000, 100}, 20, {{50, 50}, {50, 50}, {50, 50}, {50, 50}}, {70, 0});
  EXPECT_EQ(r[0].topLeft(), QPoint(0, 0));
  EXPECT_EQ(r[1].topLeft(), QPoint(20, 20));
  EXPECT_EQ(r[2].topLeft(), QPoint(0, 0));
  EXPECT_EQ(r[0].size(), QSize(70, 50));
}

TEST(WindowArrangement, TilingSharesTheAreaInEqualBands) {
  EXPECT_EQ(TilePlace({900, 600}, 3, 0, true), QRect(0, 0, 900, 200));
  EXPECT_EQ(TilePlace({900, 600}, 3, 2, true), QRect(0, 400, 900, 200));
  EXPECT_EQ(TilePlace({900, 600}, 3, 1, false), QRect(300, 0, 300, 600));
  // The remainder is left over, not spread.
  EXPECT_EQ(TilePlace({100, 100}, 3, 2, false), QRect(66, 0, 33, 100));
}

}  // namespace
}  // namespace vexor
