// The adapter drives polling pairs through the real transport against the
// legacy meter simulator: passes end where the unit says so or at the bound,
// and the simulator serves the frames pymodbus cannot (67, 118 to address 0).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "comm/modbus/ModbusRtu.h"
#include "common/moduleCRC16.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/legacy/support/LegacyPollAdapter.h"
#include "units/legacy/support/LegacyPtyLine.h"
#include "units/legacy/support/LegacySim.h"

namespace vexor {
namespace {

// Runs the adapter through the real serial transport against the simulator and checks three
// things: how passes end, what bytes reach the callbacks, and what the simulator logged. The
// fixture starts the simulator and binds its device to a port number; a test then wraps its
// callbacks in an adapter and hands that to the line for a pass. Frames that no Modbus builder
// supplies, and the expected answers, come from a helper that appends the CRC to the listed bytes.
ByteString Framed(std::initializer_list<int> bytes) {
  ByteString f;
  for (int b : bytes) f.push_back(static_cast<char>(b));
  return f + Crc16ModbusString(f);
}

class LegacyPollAdapterOnPty : public ::testing::Test {
 protected:
  static constexpr std::int32_t kPort = 12;

  void SetUp() override {
    // The skip has to come before the failure check and the line, as without its tools there is no
    // device to bind.
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    line = std::make_unique<test::LegacyPtyLine>(kPort, sim.A());
  }

  // The order of these members matters: the simulator needs the directory's path when it is built,
  // and destruction runs backwards, so the line closes its connection before the simulator and its
  // directory go.
  test::TempDir dir;
  // The serial 305419896 is 0x12345678, the same four bytes as input registers 20 and 21.
  test::LegacySim sim{dir.path(), 1, {"hr 100 7 8", "ir 20 0x1234 0x5678", "id 305419896 1"}};
  std::unique_ptr<test::LegacyPtyLine> line;
};

TEST_F(LegacyPollAdapterOnPty, APassTheUnitNeverFinishesEndsAtTheBound) {
  int answers = 0;
  test::LegacyPollAdapter adapter(
      [] { return NextMessage{ModbusBuildReadHolding(1, 100, 2), ModbusReadAnswerLength(2), 0}; },
      [&](const ByteString& r, std::int32_t n, bool) {
        ResponseOutcome o;
        // Two registers make 9 bytes: address, function, byte count, four of data and two of CRC.
        o.Error = n != 9 || !ModbusCrcOk(r.substr(0, 9));
        answers += !o.Error;
        return o;  // never finished
      },
      4);
  adapter.UseSerialPort(kPort);
  ASSERT_TRUE(line->Pass(adapter));
  EXPECT_EQ(answers, 4);
  EXPECT_EQ(sim.Lines("req ").size(), 4u);
  EXPECT_EQ(adapter.Passes(), 1);
  // The callback never sets Finished, so the one pass that ended was cut at the fourth answer.
  EXPECT_EQ(adapter.PassesCut(), 1);
  EXPECT_EQ(adapter.ConnStats().Attempts, 4);
  EXPECT_EQ(adapter.ConnStats().Errors, 0);
  ASSERT_EQ(adapter.Exchanges().size(), 4u);
  EXPECT_EQ(adapter.Exchanges()[0].Response, Framed({1, 3, 4, 0, 7, 0, 8}));

  // A unit that finishes ends its own pass; a second pass starts afresh.
  sim.Fault("crc", 1);
  // The callback still does not finish, so the bound ends this pass too and PassesCut rises to 2.
  // The one damaged answer makes the single error.
  ASSERT_TRUE(line->Pass(adapter));
  EXPECT_EQ(adapter.Passes(), 2);
  EXPECT_EQ(adapter.PassesCut(), 2);
  EXPECT_EQ(adapter.ConnStats().Errors, 1);
}

TEST_F(LegacyPollAdapterOnPty, TheTransducerShapeGetsTheBytesThatArrived) {
  // Identity first, then the energy read; the pass ends on the energy answer.
  int step = 0;
  std::vector<ByteString> seen;
  test::LegacyPollAdapter adapter(
      [&](ByteString& Request, std::int32_t& BytesExpected) {
        Request = step == 0 ? Framed({0, 118, 0x12, 0x34, 0x56, 0x78}) : ModbusBuildReadInput(1, 20, 2);
        // The identity answer is 13 bytes, 11 of content and two of CRC; the energy answer is 9.
        BytesExpected = step == 0 ? 13 : 9;
      },
      [&](const ByteString& Data, bool& MessageCorrupted, bool& ProcessFinished) {
        seen.push_back(Data);
        // A CRC taken over a whole frame, its own CRC included, comes to 0 when the frame is
        // intact.
        MessageCorrupted = Crc16Modbus(Data) != 0;
        // Read before the next line advances the step: the identity answer sees step 0 and lets
        // the pass go on, the energy answer sees step 1 and ends it. Swapped, the pass would end
        // after the identity.
        ProcessFinished = MessageCorrupted || step == 1;
        if (!MessageCorrupted) step = 1;
      },
      3);
  adapter.UseSerialPort(kPort);
  ASSERT_TRUE(line->Pass(adapter));
  EXPECT_EQ(sim.Lines("id "), (std::vector<std::string>{"id 305419896"}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], Framed({0, 1, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0, 0}));
  EXPECT_EQ(seen[1], Framed({1, 4, 4, 0x12, 0x34, 0x56, 0x78}));
  // Two answers stay below the bound of 3, so the unit ended the pass itself.
  EXPECT_EQ(adapter.PassesCut(), 0);
}

TEST_F(LegacyPollAdapterOnPty, FunctionSixtySevenAndBlockWritesAreServedAndLogged) {
  const std::array<std::uint16_t, 3> zeros{0, 5, 0};
  const std::vector<NextMessage> frames{
      {ModbusBuildReadInput(1, 20, 2), 9, 0},
      {Framed({1, 67, 0, 0, 0, 2}), 9, 0},
      {ModbusBuildWriteMultiple(1, 127, zeros), kModbusWriteAnswerLength, 0},
  };
  std::size_t i = 0;
  std::vector<ByteString> answers;
  test::LegacyPollAdapter adapter([&] { return frames[i]; },
                                  [&](const ByteString& r, std::int32_t n, bool) {
                                    answers.push_back(r.substr(0, static_cast<std::size_t>(n)));
                                    ResponseOutcome o;
                                    // The index moves on with the answer, and finishing at 3 keeps
                                    // the request callback from reading past the last frame. The
                                    // bound of 10 is not reached.
                                    o.Finished = ++i == frames.size();
                                    return o;
                                  },
                                  10);
  adapter.UseSerialPort(kPort);
  ASSERT_TRUE(line->Pass(adapter));
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], Framed({1, 4, 4, 0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(answers[1], Framed({1, 67, 4, 0, 0, 0, 0}));
  EXPECT_EQ(answers[2], Framed({1, 16, 0, 127, 0, 3}));
  // The log shows the request's last four data bytes as one hexadecimal number.
  EXPECT_EQ(sim.Lines("f67 "), (std::vector<std::string>{"f67 1 00000002"}));
  // Address 1, function 16, first register 127, then the three values written.
  EXPECT_EQ(sim.Lines("wr "), (std::vector<std::string>{"wr 1 16 127 0 5 0"}));
}

}  // namespace
}  // namespace vexor
