// The ABB PCD unit: its request queue, frames, answer check, decoded values
// and the rules that keep commands from reaching a device unasked.
#include "units/legacy/abb_pcd/Unit_ABB_PCD.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modUnit.h"
#include "units/legacy/abb_pcd/abb_pcd_answers.h"
#include "units/legacy/modUnit_ABB_PCD.h"
#include "support/DataHome.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

using test::ABBPCDAnswer;

// Drives the unit without a line: a test takes the next request, builds the device's answer and
// hands it back. Pending requests are a byte string with one code per byte, where 0 to 3 are reads
// and the codes from 100 up are commands. Step tells which code is in progress, and ABBPCDAnswer
// uses it to shape the matching reply. The tests follow that queue through full passes, commands,
// bad answers and refused input, then check stored members and the database error.
class ABBPCD : public ::testing::Test {
 protected:
  // Address 3 is also the one the answers are built with; an answer from another address counts as
  // an error.
  void SetUp() override { ASSERT_TRUE(unit.Address(3)); }
  // Hands out the next request and answers it as the device would.
  ResponseOutcome Exchange(std::int32_t* code = nullptr, const std::map<int, std::uint16_t>& regs = {}) {
    const NextMessage m = unit.ConnGetNextMessage();
    // Read between request and answer, while Step still names the request just handed out.
    if (code) *code = unit.Step();
    const ByteString a = ABBPCDAnswer(unit.Step(), 3, regs);
    return unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false);
  }
  // Runs n good exchanges and lists their codes in the order sent, which makes the queue order
  // visible.
  std::vector<std::int32_t> Codes(int n) {
    std::vector<std::int32_t> out;
    for (int i = 0; i < n; ++i) {
      std::int32_t code = -1;
      EXPECT_FALSE(Exchange(&code).Error);
      out.push_back(code);
    }
    return out;
  }
  // A log that does not exist reads as empty text.
  std::string Log() {
    std::ifstream in(DataFolder() + "Log.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  Unit_ABB_PCD unit;
};

TEST_F(ABBPCD, ReadsTheFourBlocksAndEndsThePass) {
  NextMessage m = unit.ConnGetNextMessage();
  // Reads 0x3E = 62 registers from 0x80. The answer is 3 leading bytes, 124 of data and 2 of CRC,
  // hence 129.
  EXPECT_EQ(m.Message, Bytes({0x03, 0x03, 0x00, 0x80, 0x00, 0x3E, 0xC4, 0x10}));
  EXPECT_EQ(m.ResponseLength, 129);
  EXPECT_EQ(m.MessageDelay, 0);
  int updates = 0;
  auto sub = unit.VarsUpdated.Subscribe([&] { ++updates; });
  // Each length is 5 plus twice the register count: 106, 51 and 56 registers give 217, 107 and
  // 117.
  const int lengths[4] = {129, 217, 107, 117};
  for (int code = 0; code < 4; ++code) {
    if (code > 0) m = unit.ConnGetNextMessage();
    EXPECT_EQ(unit.Step(), code);
    EXPECT_EQ(m.ResponseLength, lengths[code]);
    const ByteString a = ABBPCDAnswer(code, 3);
    const ResponseOutcome o = unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false);
    EXPECT_FALSE(o.Error);
    EXPECT_EQ(o.Finished, code == 3) << "a pass of the four reads is one exchange";
    EXPECT_FALSE(o.PerformanceVarsLocked);
  }
  EXPECT_EQ(updates, 4);
  EXPECT_TRUE(unit.mstrPendingRequests.empty());
  (void)unit.ConnGetNextMessage();
  // An empty queue is refilled by the next request, so reading starts over at code 0.
  EXPECT_EQ(unit.Step(), 0);
}

TEST_F(ABBPCD, CommandsRunAfterTheQueuedReads) {
  ASSERT_TRUE(unit.CommandText("ABCD"));
  unit.mstrPendingRequests = std::string("\2\3", 2);
  ASSERT_TRUE(unit.QueueCommand(kABBPCDTrip));
  // The two waiting reads go first, then the TRIP pair 100 and 101; the queue is then empty and
  // refills with 0 to 3.
  EXPECT_EQ(Codes(8), (std::vector<std::int32_t>{2, 3, 100, 101, 0, 1, 2, 3}));
}

TEST_F(ABBPCD, CommandFrames) {
  ASSERT_TRUE(unit.CommandText("ABCD"));
  // The codes are 100, 101 and 108. The command text has to be set before, as the unit skips
  // commands without it.
  unit.mstrPendingRequests = std::string("\x64\x65\x6C", 3);
  NextMessage m = unit.ConnGetNextMessage();
  // Function 0x10 writes 5 registers from 0x0482: two hold the text, then come 0, 1 and 1. That is
  // 7 + 10 bytes, 19 with the CRC.
  ByteString block = Bytes({3, 0x10, 0x04, 0x82, 0x00, 0x05, 0x0A, 'A', 'B', 'C', 'D', 0, 0, 0, 1, 0, 1});
  EXPECT_EQ(m.Message, block + Crc16ModbusString(block));
  EXPECT_EQ(m.Message.size(), 19u);
  EXPECT_EQ(m.ResponseLength, 8);
  ByteString a = ABBPCDAnswer(100, 3);
  ASSERT_FALSE(unit.ConnProcessResponse(a, 8, false).Error);
  m = unit.ConnGetNextMessage();
  // The second half of the command writes the single value 1 to register 0x0481.
  const ByteString release = Bytes({3, 0x10, 0x04, 0x81, 0x00, 0x01, 0x02, 0x00, 0x01});
  EXPECT_EQ(m.Message, release + Crc16ModbusString(release));
  EXPECT_EQ(m.Message.size(), 11u);
  a = ABBPCDAnswer(101, 3);
  ASSERT_FALSE(unit.ConnProcessResponse(a, 8, false).Error);
  m = unit.ConnGetNextMessage();
  EXPECT_EQ(GetU16BE(m.Message, 2), 0x04BA);
  // Data starts at byte 7, so byte 13 begins the fourth register, which holds the command's
  // number.
  EXPECT_EQ(GetU16BE(m.Message, 13), 4) << "code 108 carries 4";
}

TEST_F(ABBPCD, DecodesTheFourValues) {
  const struct {
    std::uint16_t high, low;
    // The high word comes first. The lowest value is written as a subtraction because 2147483648
    // does not fit a 32-bit integer.
    std::int32_t value;
  } cases[] = {{0x0000, 0x012C, 300}, {0x8000, 0x0000, -2147483647 - 1}, {0xFFFF, 0xFFFF, -1}};
  for (const auto& c : cases) {
    (void)unit.ConnGetNextMessage();
    ASSERT_EQ(unit.Step(), 0);
    const ByteString a = ABBPCDAnswer(0, 3, {{0x92, c.high}, {0x93, c.low}});
    // Register 0x92 is the 19th of the block that starts at 0x80: 3 + 2 * 18 = 39.
    ASSERT_EQ(ByteAt(a, 39), c.high >> 8);
    ASSERT_FALSE(unit.ConnProcessResponse(a, 129, false).Error);
    EXPECT_EQ(unit.Vars().Reg0092, c.value);
    // Without this the next turn would ask for code 1, not code 0 again.
    unit.mstrPendingRequests.clear();
  }
  unit.mstrPendingRequests = std::string("\2\3", 2);
  ASSERT_FALSE(Exchange(nullptr, {{0x306, 0xFFFE}}).Error);
  ASSERT_FALSE(Exchange(nullptr, {{0x3A0, 1}, {0x3A1, 2}, {0x3A4, 0}, {0x3A5, 8}}).Error);
  // A single register is taken as unsigned, so 0xFFFE is 65534 and not -2.
  EXPECT_EQ(unit.Vars().Reg0306, 65534);
  // Two registers join as 1 * 65536 + 2.
  EXPECT_EQ(unit.Vars().Reg03A0, 0x10002);
  EXPECT_EQ(unit.Vars().Reg03A4, 8);
}

TEST_F(ABBPCD, FailedAnswersRepeatThenEndTheExchange) {
  ByteString bad = ABBPCDAnswer(0, 3);
  // One flipped bit inside the data is enough for the CRC to disagree.
  bad[40] ^= 1;
  const ByteString foreign = ABBPCDAnswer(0, 4);  // right CRC, another device
  const ByteString exception = Bytes({3, 0x83, 2, 0, 0});
  for (const ByteString& answer : {bad, foreign, exception}) {
    SCOPED_TRACE(answer.size());
    for (int i = 1; i <= 3; ++i) {
      (void)unit.ConnGetNextMessage();
      EXPECT_EQ(unit.Step(), 0);
      // The second try also sets the last argument; the outcome is the same error, and only the
      // third try finishes the exchange.
      const ResponseOutcome o = unit.ConnProcessResponse(answer, static_cast<std::int32_t>(answer.size()), i == 2);
      EXPECT_TRUE(o.Error);
      EXPECT_EQ(o.Finished, i == 3);
    }
    // The count is back at zero and the queue is whole, so the next kind of bad answer starts from
    // the same state.
    EXPECT_EQ(unit.ErrorCount(), 0);
    EXPECT_EQ(unit.mstrPendingRequests, std::string("\0\1\2\3", 4)) << "the read is tried again next time";
  }
}

TEST_F(ABBPCD, UnconfirmedCommandIsDroppedNotResent) {
  ASSERT_TRUE(unit.Id("42").ok());
  ASSERT_TRUE(unit.CommandText("ABCD"));
  unit.mstrPendingRequests.clear();
  ASSERT_TRUE(unit.QueueCommand(kABBPCDClose));
  // Its CRC and address are right but it names register 0x04BA, so only the check against the
  // request sent can refuse it.
  const ByteString wrongEcho = ABBPCDAnswer(108, 3);  // the echo of the other block
  for (int i = 1; i <= 3; ++i) {
    (void)unit.ConnGetNextMessage();
    // Code 102 is tried three times. The third failure also removes 103, which would otherwise be
    // sent without its block.
    ASSERT_EQ(unit.Step(), 102);
    EXPECT_EQ(unit.ConnProcessResponse(wrongEcho, 8, false).Finished, i == 3);
  }
  EXPECT_TRUE(unit.mstrPendingRequests.empty()) << "the block and its release are gone";
  (void)unit.ConnGetNextMessage();
  EXPECT_EQ(unit.Step(), 0);
  EXPECT_NE(Log().find("ABB-PCD 42: comando 102 descartado"), std::string::npos) << Log();
}

TEST_F(ABBPCD, NothingReachesADeviceWithoutAddressOrCommandText) {
  for (int bad : {0, -1, 256}) EXPECT_FALSE(unit.Address(bad)) << bad;
  // A refused address leaves the earlier one in force.
  EXPECT_EQ(unit.Address(), 3);
  EXPECT_FALSE(unit.QueueCommand(kABBPCDTrip)) << "no command text yet";
  EXPECT_FALSE(unit.CommandText("ABC"));
  ASSERT_TRUE(unit.CommandText("WXYZ"));
  EXPECT_FALSE(unit.QueueCommand(101)) << "an odd code is half a command";
  EXPECT_FALSE(unit.QueueCommand(116));
  EXPECT_TRUE(unit.mstrPendingRequests.empty());

  Unit_ABB_PCD fresh;
  EXPECT_FALSE(fresh.ConnPollable());
  EXPECT_TRUE(fresh.ConnGetNextMessage().Message.empty()) << "address 0 is a broadcast";
  ASSERT_TRUE(fresh.CommandText("WXYZ"));
  // The text alone is not enough; a command needs an address as well.
  EXPECT_FALSE(fresh.QueueCommand(kABBPCDTrip));
  // Codes put in the queue by hand are refused when they cannot be sent.
  ASSERT_TRUE(fresh.Address(9));
  Unit_ABB_PCD noText;
  ASSERT_TRUE(noText.Address(9));
  // Without a text 100 and 101 are passed over and the read 2 is sent. The unknown 0x99 stays
  // queued behind it, since it has not come up yet.
  noText.mstrPendingRequests = std::string("\x64\x65\x02\x99", 4);
  const NextMessage m = noText.ConnGetNextMessage();
  EXPECT_EQ(noText.Step(), 2);
  EXPECT_EQ(ByteAt(m.Message, 1), 3);
  EXPECT_EQ(noText.mstrPendingRequests, std::string("\x02\x99", 2));
}

TEST_F(ABBPCD, MembersAsStored) {
  EXPECT_EQ(Unit_ABB_PCD::UnitType(), 60);
  EXPECT_EQ(Unit_ABB_PCD::StopBit(), 1);
  EXPECT_TRUE(Unit_ABB_PCD::AccessLocked());
  unit.TabIndex(40000);
  // 40000 comes back without its bit 15: 40000 - 32768 = 7232.
  EXPECT_EQ(unit.TabIndex(), 7232);
  unit.Identification("  PCD 1 ");
  EXPECT_EQ(unit.Identification(), "PCD 1");
  EXPECT_EQ(unit.Id("1x").number(), kDaoErrTypeMismatch);
  ASSERT_TRUE(unit.Id("77").ok());
  // The folders listed for this type and id must exist on disk once the id is set.
  for (const auto& f : GetExportationFolders(ExportFolder(), 60, "77")) EXPECT_TRUE(std::filesystem::is_directory(f)) << f;
}

TEST_F(ABBPCD, ADatabaseWithoutReadingsIsAClearError) {
  const std::string path = (dir / "ABB-PCD-1.mdb").string();
  ASSERT_TRUE(DatabaseCreate(path, GetABBPCDDatabaseSchema()).ok());
  // The call fails for want of the table, yet the path is kept and no table is created in the
  // file.
  const DaoStatus s = unit.MemMassName(path);
  EXPECT_EQ(s.number(), kDaoErrTableNotFound);
  EXPECT_NE(s.description().find("Medições"), std::string::npos);
  EXPECT_EQ(unit.MemMassName(), path);
  EXPECT_TRUE(DaoDatabase::Open(path)->TableNames()->empty());
}

}  // namespace
}  // namespace vexor
