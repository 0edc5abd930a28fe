/*
 * Checks how a dotted menu path is split into at most five 32-bit numbers.
 */
#include "common/MenuPath.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

TEST(MenuPath, NumbersOfTheDottedPath) {
  EXPECT_EQ(SplitMenuPath("1.2.3"), (std::vector<std::int32_t>{1, 2, 3}));
  // A part that is no number, even an empty one, holds its place as -1, so 4 stays at the fourth
  // level.
  EXPECT_EQ(SplitMenuPath("1.a..4"), (std::vector<std::int32_t>{1, -1, -1, 4}));
  EXPECT_EQ(SplitMenuPath("1.2.3.4.5.6.7"), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  // The number overflows 32 bits and becomes -1.
  EXPECT_EQ(SplitMenuPath("99999999999"), std::vector<std::int32_t>{-1});
}

TEST(MenuPath, FiveLevelsAtMostAndEmptyIsNoNumber) {
  EXPECT_EQ(SplitMenuPath("3"), std::vector<std::int32_t>{3});
  EXPECT_EQ(SplitMenuPath("2.x.7"), (std::vector<std::int32_t>{2, -1, 7}));
  EXPECT_EQ(SplitMenuPath("1.2.3.4.5.6"), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(SplitMenuPath(""), std::vector<std::int32_t>{-1});
}

}  // namespace
}  // namespace vexor
