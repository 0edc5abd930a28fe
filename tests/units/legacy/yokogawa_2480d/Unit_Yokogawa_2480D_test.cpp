// The analyser unit driven with bytes: its two frames, the answer check, the
// members that differ from the CVM96's and its database layout.
#include <gtest/gtest.h>

#include <string>

#include "comm/modbus/ModbusRtu.h"
#include "common/moduleCRC16.h"
#include "support/TempDir.h"
#include "units/legacy/yokogawa_2480d/yokogawa_2480d_fixture.h"

namespace vexor {
namespace {

// Drives the analyser unit without a transport: the tests ask it for a request, hand it a built
// answer and look at the outcome and its polling state. A request comes before its answers,
// because the expected length follows from the step last asked for. Two helpers support this, one
// printing frames as spaced hexadecimal and one building answers with a valid CRC. The remaining
// tests cover the simple members, the period read from a database and the table layout.
std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[static_cast<std::uint8_t>(c) >> 4];
    out += kDigits[static_cast<std::uint8_t>(c) & 15];
  }
  return out;
}

// A good answer to a read of `count` registers from `address`.
ByteString ReadAnswer(std::uint8_t address, int count) {
  ByteString a;
  PutU8(a, address);
  PutU8(a, kModbusReadHolding);
  PutU8(a, static_cast<std::uint8_t>(2 * count));
  // Register i holds the value i. With three bytes of header and two of CRC, 21 registers make 47
  // bytes and 12 make 29.
  for (int i = 0; i < count; ++i) PutU16BE(a, static_cast<std::uint16_t>(i));
  return a + Crc16ModbusString(a);
}

TEST(Yokogawa2480DUnit, FixedMembers) {
  test::TestYokogawa2480D u;
  EXPECT_EQ(u.UnitType(), 20);
  EXPECT_EQ(u.StopBit(), 2);
  u.Protocol(5);
  // The protocol written is ignored and reads back as 0.
  EXPECT_EQ(u.Protocol(), 0);
  u.TabIndex(40000);
  // 7232 is what is left of 40000 after taking off 32768.
  EXPECT_EQ(u.TabIndex(), 7232);
  u.Identification("  Quadro  geral ");
  // Blanks at both ends go, the double blank inside stays.
  EXPECT_EQ(u.Identification(), "Quadro  geral");
  double km = 0, kv = 0, ki = 0;
  u.k(9, 2, 3, 0);
  u.k(km, kv, ki);
  // The first factor reads back as 1 although 9 was given, while the second and third are kept.
  EXPECT_EQ(km, 1);
  EXPECT_EQ(kv, 2);
  EXPECT_EQ(ki, 3);
  EXPECT_TRUE(u.AccessLocked());
  // Text that is not a number returns an error status but is stored all the same, as the next line
  // shows.
  EXPECT_EQ(u.Id("12a").number(), kDaoErrTypeMismatch);
  EXPECT_EQ(u.Id(), "12a");
}

TEST(Yokogawa2480DUnit, TheTwoFramesAndOnlyStepZeroWithoutPendingSteps) {
  test::TestYokogawa2480D u;
  u.ConnPars().Address = 1;
  for (int poll = 0; poll < 3; ++poll) {
    const NextMessage m = u.ConnGetNextMessage();
    // Function 3 for 0x15 = 21 registers from 0x13 = 19. With nothing pending, good answers do not
    // move the unit on to its second frame.
    EXPECT_EQ(ToHex(m.Message), "01 03 00 13 00 15 75 C0");
    EXPECT_EQ(m.ResponseLength, 47);
    EXPECT_EQ(m.MessageDelay, 0);
    EXPECT_FALSE(u.ConnProcessResponse(ReadAnswer(1, 21), 47, false).Error);
  }
  // A pending step is a character whose value is the step number, here 1.
  u.Polling().PendingSteps = std::string(1, '\1');
  const NextMessage m = u.ConnGetNextMessage();
  // 0x0C = 12 registers from 0xE5 = 229, hence 2 * 12 + 5 = 29 bytes expected.
  EXPECT_EQ(ToHex(m.Message), "01 03 00 E5 00 0C 54 38");
  EXPECT_EQ(m.ResponseLength, 29);
  // A step beyond the table repeats the last expected length with no frame of its own.
  u.Polling().PendingSteps = std::string(1, '\2');
  EXPECT_EQ(u.ConnGetNextMessage().ResponseLength, 29);
}

TEST(Yokogawa2480DUnit, AnswersFailByLengthCrcAddressThenEndTheExchangeOnTheThird) {
  test::TestYokogawa2480D u;
  u.ConnPars().Address = 1;
  (void)u.ConnGetNextMessage();
  ByteString badCrc = ReadAnswer(1, 21);
  // Flipping one bit of the last byte leaves the length at 47, so the CRC check has to catch it.
  badCrc.back() = static_cast<char>(badCrc.back() ^ 1);
  // A valid answer to step 1 is not one to step 0.
  const ResponseOutcome first = u.ConnProcessResponse(ReadAnswer(1, 12), 29, false);
  EXPECT_TRUE(first.Error);
  EXPECT_FALSE(first.Finished);
  const ResponseOutcome second = u.ConnProcessResponse(badCrc, 47, false);
  EXPECT_TRUE(second.Error);
  EXPECT_FALSE(second.Finished);
  u.Polling().Step = 1;  // the third failure puts the step back to 0
  (void)u.ConnGetNextMessage();
  const ResponseOutcome third = u.ConnProcessResponse(ReadAnswer(2, 12), 29, false);
  EXPECT_TRUE(third.Error);
  // The first two failures leave the exchange open; the third in a row ends it and sets the count
  // back to 0, so the next exchange starts with no failures.
  EXPECT_TRUE(third.Finished);
  EXPECT_EQ(u.Polling().Step, 0);
  EXPECT_EQ(u.Polling().ErrorCount, 0);
  // A good answer after two bad ones clears the count.
  (void)u.ConnGetNextMessage();
  (void)u.ConnProcessResponse({}, 0, true);
  (void)u.ConnProcessResponse({}, 0, true);
  // An empty answer on time-out counts as a failure as well. Two is one short of the limit, so the
  // good answer that follows finishes the exchange without an error.
  EXPECT_EQ(u.Polling().ErrorCount, 2);
  const ResponseOutcome good = u.ConnProcessResponse(ReadAnswer(1, 21), 47, false);
  EXPECT_FALSE(good.Error);
  EXPECT_TRUE(good.Finished);
  EXPECT_EQ(u.Polling().ErrorCount, 0);
}

TEST(Yokogawa2480DUnit, FramesFollowTheAddressAndNoneIsBuiltOutsideOneTo255) {
  // The values just outside both ends of the range, and a negative one.
  for (const std::int32_t bad : {0, 256, -1}) {
    test::TestYokogawa2480D u;
    u.ConnPars().Address = bad;
    EXPECT_TRUE(u.ConnGetNextMessage().Message.empty()) << bad;
    // The frames remain marked as not built, which lets a later call build them once the address
    // is valid.
    EXPECT_FALSE(u.Polling().RequestsBuilt()) << bad;
    // Set right later, it is polled.
    u.ConnPars().Address = 7;
    EXPECT_EQ(ToHex(u.ConnGetNextMessage().Message.substr(0, 6)), "07 03 00 13 00 15") << bad;
  }
  test::TestYokogawa2480D u;
  u.ConnPars().Address = 1;
  (void)u.ConnGetNextMessage();
  // Frames already built for address 1 must not outlive the change: the next request starts with
  // 02.
  u.ConnPars().Address = 2;
  EXPECT_EQ(ToHex(u.ConnGetNextMessage().Message.substr(0, 1)), "02");
}

TEST(Yokogawa2480DUnit, MemMassNameReadsTheStoredPeriod) {
  test::TempDir dir;
  const std::string path = (dir.path() / "Yokogawa-2480D-1.mdb").string();
  test::MakeYokogawa2480DDatabase(path);
  test::TestYokogawa2480D u;
  u.MemMassName(path);
  EXPECT_TRUE(u.MemMassStatus().ok());
  // An empty table is no error; the start date just reads 0.
  EXPECT_EQ(u.MemMassStartDate(), 0);
  // The latest stamp is put in the middle, so the end date has to be the largest and not the last
  // one added.
  test::AddYokogawa2480DRows(path, {{46000.25}, {46001.5}, {46000.75}});
  // Naming the same path again reads the period anew, which picks up the rows just added.
  u.MemMassName(path);
  EXPECT_EQ(u.MemMassStartDate(), 46000.25);
  EXPECT_EQ(u.MemMassEndDate(), 46001.5);
  u.MemMassName((dir.path() / "missing.mdb").string());
  EXPECT_FALSE(u.MemMassStatus().ok());
  // A file that cannot be opened sets the status and leaves the earlier period in place.
  EXPECT_EQ(u.MemMassEndDate(), 46001.5);
}

TEST(Yokogawa2480DSchema, ThreeTablesOf47And49And7Fields) {
  const DatabaseSchema s = GetYokogawa2480DDatabaseSchema();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].TableName, "Configurações gerais");
  EXPECT_EQ(s[1].TableName, "Medições");
  EXPECT_EQ(s[2].TableName, "Log de conexão");
  EXPECT_EQ(s[0].FieldNames.size(), 47u);
  EXPECT_EQ(s[1].FieldNames.size(), 49u);
  EXPECT_EQ(s[2].FieldNames.size(), 7u);
  // A single key field is what lets a row of "Medições" be sought by its stamp alone.
  for (const auto& t : s) EXPECT_EQ(t.KeyFieldCount, 1);
}

}  // namespace
}  // namespace vexor
