/*
 * Checks how a wrapping 31-bit tick becomes a steadily growing millisecond count, first on bare
 * readings and then through the installed tick source, and how system versions map to an index.
 */
#include "common/Timing.h"

#include <gtest/gtest.h>

#include "common/Tick.h"

namespace vexor {
namespace {

TEST(ElapsedMsCounter, FirstReadingIsZeroWhateverTheTick) {
  for (std::uint32_t tick : {0u, 1u, 123456u, 0x7FFFFFFFu}) {
    ElapsedMsCounter c;
    EXPECT_EQ(c.Next(tick), 0) << tick;
  }
}

TEST(ElapsedMsCounter, CarriesAcrossTheWrap) {
  ElapsedMsCounter c;
  // This lies 648 ms before the wrap at 2147483648, so a reading of 500 gives 648 + 500 = 1148.
  c.Next(2147483648u - 648);
  EXPECT_EQ(c.Next(500), 1148);
  EXPECT_EQ(c.Next(1500), 2148);
  // A full turn less one millisecond still reads forward.
  EXPECT_EQ(c.Next(1499), 2148 + 2147483647.0);
}

TEST(ElapsedMsCounter, AReadingOfZeroKeepsCounting) {
  ElapsedMsCounter c;
  c.Next(2147483000u);
  EXPECT_EQ(c.Next(0), 648);
  EXPECT_EQ(c.Next(1000), 1648);
}

TEST(ElapsedMilliseconds, RunsOnTheTickSourceAcrossItsWrap) {
  std::uint32_t tick = 0x7FFFFF00u;
  SetTickSource([&tick] { return tick; });
  // Later checks use differences from this reading, so the count's starting point does not matter.
  const double start = ElapsedMilliseconds();
  tick = 0x7FFFFFFFu;
  EXPECT_EQ(ElapsedMilliseconds() - start, 0xFF);
  tick = 0x80000010u;  // bit 31 is masked away: 0x10 after the wrap
  EXPECT_EQ(ElapsedMilliseconds() - start, 0x100 + 0x10);
  // The source refers to the local tick, so it must be removed before that variable goes.
  SetTickSource({});
}

TEST(OSVersion, ClassesOfVersions) {
  struct Case {
    int major, minor, index;
  };
  const Case cases[] = {{4, 10, -1}, {5, 0, 0}, {5, 1, 1}, {5, 2, 2}, {5, 7, 2},
                        {6, 0, 3},   {6, 1, 4}, {6, 3, 4}, {10, 0, 5}};
  for (const Case& c : cases) EXPECT_EQ(OSVersionIndexFor(c.major, c.minor), c.index) << c.major << "." << c.minor;
  GetOSVersion();
  EXPECT_EQ(OSVersionIndex(), 5);
}

}  // namespace
}  // namespace vexor
