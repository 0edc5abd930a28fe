// A unit the test makes, polled through the dispatcher over a pseudo-terminal
// against the analyser simulator (pymodbus framing on the far end).
#include <gtest/gtest.h>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/legacy/cvm96/Unit_Circutor_CVM96.h"
#include "units/legacy/support/LegacySim.h"

namespace vexor {
namespace {

class CVM96OnPty : public ::testing::Test {
 protected:
  static constexpr std::int32_t kPort = 11;

  void SetUp() override {
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    SetSerialPortPath(kPort, sim.A());
    // What a factory would do: identity, connection, then the unit list.
    unit.Identification("Quadro geral");
    cConnPars& c = unit.ConnPars();
    c.ConnType = ConnTypeSerial;
    c.Port = kPort;
    c.Address = 1;
    c.Baudrate = 9600;
    c.Timeout = 3000;  // a loaded machine still answers in time; faults wait it out
  }
  void TearDown() override {
    conn.Terminate();
    SetSerialPortPath(kPort, {});
  }
  // One turn of the unit: the dispatcher removes it when it says finished.
  bool OneTurn() {
    conn.AddClient(unit, false, true);
    return test::RunUntil([&] { return conn.xConnComm(0).ClientCount() == 0; }, 60000);
  }

  test::TempDir dir;
  test::LegacySim sim{dir.path(), 1, {"hr 0 2300 2301 2302 100 101", "hr 560 9 8 7", "co 2100 0 0 0"}};
  Unit_Circutor_CVM96 unit;
  xConnection conn;
};

TEST_F(CVM96OnPty, EveryTurnReadsRequestZeroAndWritesNoCoil) {
  for (int turn = 0; turn < 3; ++turn) ASSERT_TRUE(OneTurn()) << turn;
  const auto reads = sim.Lines("req ");
  ASSERT_EQ(reads.size(), 3u);
  for (const auto& r : reads) EXPECT_EQ(r, "req 1 3 0 40");
  EXPECT_TRUE(sim.Lines("wr ").empty());
  const auto stats = unit.ConnStats();
  EXPECT_EQ(stats.Attempts, 3);
  EXPECT_EQ(stats.Errors, 0);
  EXPECT_EQ(stats.BytesSent, 3 * 8);
  EXPECT_EQ(stats.BytesReceived, 3 * 85);
  EXPECT_EQ(unit.Polling().Step, 0);
}

TEST_F(CVM96OnPty, ThreeForeignAnswersEndTheTurnAtStepZero) {
  sim.Fault("address", 2);
  ASSERT_TRUE(OneTurn());  // two failures repeat the request, the third answer is good
  EXPECT_EQ(sim.Lines("req ").size(), 3u);
  EXPECT_EQ(unit.ConnStats().Errors, 2);
  EXPECT_EQ(unit.Polling().ErrorCount, 0);

  sim.Fault("crc", 3);
  unit.Polling().Step = 0;
  ASSERT_TRUE(OneTurn());
  EXPECT_EQ(sim.Lines("req ").size(), 6u);
  EXPECT_EQ(unit.ConnStats().Errors, 5);
  EXPECT_EQ(unit.Polling().Step, 0);
  EXPECT_EQ(unit.Polling().ErrorCount, 0);
}

TEST_F(CVM96OnPty, EveryFrameOfTheTableIsAnsweredAsItsCheckExpects) {
  // The coil writes are sent only here, by the test's own queue.
  for (std::size_t step = 0; step < kCVM96Steps; ++step) {
    unit.Polling().PendingSteps = std::string(1, static_cast<char>(step));
    ASSERT_TRUE(OneTurn()) << step;
  }
  EXPECT_EQ(unit.ConnStats().Errors, 0);
  EXPECT_EQ(sim.Lines("req ").size(), 9u);
  EXPECT_EQ(sim.Lines("wr "), (std::vector<std::string>{"wr 1 5 2102 1", "wr 1 5 2100 1"}));
}

TEST_F(CVM96OnPty, AnAddressChangedAfterTheFirstPollIsFollowed) {
  ASSERT_TRUE(OneTurn());
  unit.ConnPars().Address = 2;  // the simulator stays at 1: nobody answers
  unit.ConnPars().Timeout = 200;  // silence is certain here: no need to wait long
  ASSERT_TRUE(OneTurn());
  EXPECT_EQ(sim.Lines("other 2 3").size(), 3u);
  unit.ConnPars().Address = 1;
  unit.ConnPars().Timeout = 3000;
  ASSERT_TRUE(OneTurn());
  EXPECT_EQ(unit.ConnStats().Errors, 3);
  EXPECT_EQ(sim.Lines("req ").size(), 2u);
}

}  // namespace
}  // namespace vexor
