// The meter polled through the dispatcher against the simulator: its passes
// read only registers 100 to 138; function 67 and the zero write reach the
// device only when the test itself sets the step.
#include <gtest/gtest.h>

#include <memory>

#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/legacy/hb_ete30/hb_ete30_fixture.h"
#include "units/legacy/support/LegacyPtyLine.h"
#include "units/legacy/support/LegacySim.h"

namespace vexor {
namespace {

class HBETE30OnPty : public ::testing::Test {
 protected:
  static constexpr std::int32_t kPort = 14;

  void SetUp() override {
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    line = std::make_unique<test::LegacyPtyLine>(kPort, sim.A());
    unit.ConnPars().Address = 1;
    adapter.UseSerialPort(kPort);
  }

  test::TempDir dir;
  test::LegacySim sim{dir.path(), 1, {"hr 100 1 2 3", "hr 127 5 5 5 5 5 5 5 5 5 5 5 5"}};
  std::unique_ptr<test::LegacyPtyLine> line;
  test::TestHBETE30 unit;
  test::LegacyPollAdapter adapter = unit.Adapter();
};

TEST_F(HBETE30OnPty, PassesReadOnlyAndTheOtherStepsAreAnsweredAsTheCheckExpects) {
  for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(line->Pass(adapter)) << pass;
  EXPECT_EQ(sim.Lines("req "), std::vector<std::string>(3, "req 1 3 100 39"));
  EXPECT_TRUE(sim.Lines("wr ").empty());
  EXPECT_TRUE(sim.Lines("f67 ").empty());

  unit.Polling().Step = 1;
  ASSERT_TRUE(line->Pass(adapter));
  unit.Polling().Step = 2;
  ASSERT_TRUE(line->Pass(adapter));
  EXPECT_EQ(sim.Lines("f67 "), (std::vector<std::string>{"f67 1 00000002"}));
  EXPECT_EQ(sim.Lines("wr "), (std::vector<std::string>{"wr 1 16 127 0 0 0 0 0 0 0 0 0 0 0 0"}));
  EXPECT_EQ(adapter.ConnStats().Errors, 0);
  EXPECT_EQ(adapter.Exchanges().back().Response.size(), 8u);
}

}  // namespace
}  // namespace vexor
