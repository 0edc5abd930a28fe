/*
 * Installs fake tick sources to check that TickCount clears bit 31, then restores the default with
 * an empty one.
 */
#include "common/Tick.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

TEST(Tick, SignBitIsAlwaysClear) {
  SetTickSource([] { return 0xFFFFFFFFu; });
  EXPECT_EQ(TickCount(), 0x7FFFFFFFu);
  SetTickSource([] { return 0x80000005u; });
  EXPECT_EQ(TickCount(), 5u);
  SetTickSource({});
  EXPECT_LE(TickCount(), kTickMask);
}

}  // namespace
}  // namespace vexor
