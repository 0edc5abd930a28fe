// A unit the test makes, polled through the dispatcher over a pseudo-terminal
// against the meter simulator, its pair put onto the transport by the adapter.
#include <gtest/gtest.h>

#include <memory>

#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/legacy/support/LegacyPtyLine.h"
#include "units/legacy/support/LegacySim.h"
#include "units/legacy/yokogawa_2480d/yokogawa_2480d_fixture.h"

namespace vexor {
namespace {

// Polls a unit over a pseudo-terminal against a simulated meter and checks the requests sent and
// the retries counted. SetUp attaches the line to the simulator's end and gives the adapter the
// same port number, so each Pass drives the unit's polling pair through the adapter.
class Yokogawa2480DOnPty : public ::testing::Test {
 protected:
  static constexpr std::int32_t kPort = 13;

  void SetUp() override {
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    line = std::make_unique<test::LegacyPtyLine>(kPort, sim.A());
    unit.ConnPars().Address = 1;
    adapter.UseSerialPort(kPort);
  }

  test::TempDir dir;
  test::LegacySim sim{dir.path(), 1, {"hr 19 2300 2301 2302", "hr 229 9 8 7"}};
  std::unique_ptr<test::LegacyPtyLine> line;
  test::TestYokogawa2480D unit;
  // Declared after unit because its callbacks hold the unit's address.
  test::LegacyPollAdapter adapter = unit.Adapter();
};

TEST_F(Yokogawa2480DOnPty, EveryPassReadsRequestZeroAndBothFramesPassTheCheck) {
  for (int pass = 0; pass < 2; ++pass) ASSERT_TRUE(line->Pass(adapter)) << pass;
  // The pending step is a raw byte of value 1, not the digit; it moves the next request from
  // register 19 to 229.
  unit.Polling().PendingSteps = std::string(1, '\1');
  ASSERT_TRUE(line->Pass(adapter));
  EXPECT_EQ(sim.Lines("req "), (std::vector<std::string>{"req 1 3 19 21", "req 1 3 19 21", "req 1 3 229 12"}));
  EXPECT_EQ(adapter.ConnStats().Errors, 0);
  EXPECT_EQ(adapter.PassesCut(), 0);
  // Twelve registers of two bytes plus address, function, byte count and two check bytes: 24 + 5 =
  // 29.
  EXPECT_EQ(adapter.Exchanges().back().Response.size(), 29u);
}

TEST_F(Yokogawa2480DOnPty, TwoDamagedAnswersAreAskedAgainAndTheThirdEndsThePass) {
  sim.Fault("crc", 2);
  ASSERT_TRUE(line->Pass(adapter));
  EXPECT_EQ(sim.Lines("req ").size(), 3u);
  EXPECT_EQ(adapter.ConnStats().Errors, 2);
  EXPECT_EQ(unit.Polling().ErrorCount, 0);

  // Three bad answers use up the pass: 3 + 3 requests, 2 + 3 errors.
  sim.Fault("address", 3);
  ASSERT_TRUE(line->Pass(adapter));
  EXPECT_EQ(sim.Lines("req ").size(), 6u);
  EXPECT_EQ(adapter.ConnStats().Errors, 5);
  EXPECT_EQ(unit.Polling().Step, 0);
}

}  // namespace
}  // namespace vexor
