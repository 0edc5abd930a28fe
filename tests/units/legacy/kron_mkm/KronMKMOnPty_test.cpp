// The meter polled through the dispatcher against the simulator's input
// registers: every pass reads the first block, each block answers as the check expects.
#include <gtest/gtest.h>

#include <memory>

#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/legacy/kron_mkm/kron_mkm_fixture.h"
#include "units/legacy/support/LegacyPtyLine.h"
#include "units/legacy/support/LegacySim.h"

namespace vexor {
namespace {

TEST(KronMKMOnPty, EveryBlockThroughTheDispatcher) {
  test::TempDir dir;
  test::LegacySim sim{dir.path(), 9, {"ir 14 1 2 3 4 5 6", "ir 52 7 8"}};
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  test::LegacyPtyLine line(15, sim.A());
  test::TestKronMKM unit;
  ASSERT_TRUE(unit.Address(9));
  test::LegacyPollAdapter adapter = unit.Adapter();
  adapter.UseSerialPort(15);
  ASSERT_TRUE(line.Pass(adapter));
  for (std::int32_t step = 0; step < 4; ++step) {
    unit.Polling().Step = step;
    ASSERT_TRUE(line.Pass(adapter)) << step;
  }
  EXPECT_EQ(sim.Lines("req "), (std::vector<std::string>{"req 9 4 14 2", "req 9 4 14 2", "req 9 4 16 12",
                                                         "req 9 4 28 12", "req 9 4 52 8"}));
  EXPECT_EQ(adapter.ConnStats().Errors, 0);
}

}  // namespace
}  // namespace vexor
