// The controller polled through the transport, by the tests' adapter, against
// the meter simulator: the four reads of a pass, a queued command written
// once, and a command the device never confirms dropped.
#include <gtest/gtest.h>

#include <memory>

#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/legacy/abb_pcd/Unit_ABB_PCD.h"
#include "units/legacy/support/LegacyPollAdapter.h"
#include "units/legacy/support/LegacyPtyLine.h"
#include "units/legacy/support/LegacySim.h"

namespace vexor {
namespace {

class ABBPCDOnPty : public ::testing::Test {
 protected:
  static constexpr std::int32_t kPort = 13;

  void SetUp() override {
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    line = std::make_unique<test::LegacyPtyLine>(kPort, sim.A());
    ASSERT_TRUE(unit.Address(3));
    // A bound the unit never reaches: it ends its own passes.
    adapter.Pollable = [this] { return unit.ConnPollable(); };
  }

  test::TempDir dir;
  test::LegacySim sim{dir.path(), 3, {"hr 0x92 0 300", "hr 0x306 77", "hr 0x3A0 0 5 0 0 0 8"}};
  std::unique_ptr<test::LegacyPtyLine> line;
  Unit_ABB_PCD unit;
  test::LegacyPollAdapter adapter{[this] { return unit.ConnGetNextMessage(); },
                                  [this](const ByteString& r, std::int32_t n, bool t) {
                                    return unit.ConnProcessResponse(r, n, t);
                                  },
                                  20};
};

TEST_F(ABBPCDOnPty, ReadsAPassThenWritesTheQueuedCommandOnce) {
  ASSERT_TRUE(line->Pass(adapter));
  EXPECT_EQ(sim.Lines("req "),
            (std::vector<std::string>{"req 3 3 128 62", "req 3 3 256 106", "req 3 3 768 51", "req 3 3 896 56"}));
  EXPECT_EQ(adapter.PassesCut(), 0) << "the pass of four reads ends the exchange";
  EXPECT_EQ(unit.Vars().Reg0092, 300);
  EXPECT_EQ(unit.Vars().Reg0306, 77);
  EXPECT_EQ(unit.Vars().Reg03A0, 5);
  EXPECT_EQ(unit.Vars().Reg03A4, 8);
  EXPECT_TRUE(sim.Lines("wr ").empty());

  ASSERT_TRUE(unit.CommandText("ABCD"));
  ASSERT_TRUE(unit.QueueCommand(kABBPCDTrip));
  ASSERT_TRUE(line->Pass(adapter));
  EXPECT_EQ(sim.Lines("wr "), (std::vector<std::string>{"wr 3 16 1154 16706 17220 0 1 1", "wr 3 16 1153 1"}));
  EXPECT_EQ(adapter.ConnStats().Errors, 0);

  // A CLOSE whose block is never confirmed is tried three times, then dropped
  // with its release; the next pass reads again.
  sim.Fault("crc", 3);
  ASSERT_TRUE(unit.QueueCommand(kABBPCDClose));
  ASSERT_TRUE(line->Pass(adapter));
  EXPECT_EQ(sim.Lines("wr ").size(), 5u);
  EXPECT_EQ(sim.Lines("wr ").back(), "wr 3 16 1154 16706 17220 0 2 2");
  EXPECT_TRUE(unit.mstrPendingRequests.empty());
  ASSERT_TRUE(line->Pass(adapter));
  EXPECT_EQ(sim.Lines("wr ").size(), 5u);
  EXPECT_EQ(sim.Lines("req ").size(), 8u);
}

}  // namespace
}  // namespace vexor
