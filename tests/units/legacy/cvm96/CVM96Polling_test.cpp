// The analyser's request table and answer check, driven with bytes.
#include <gtest/gtest.h>

#include <string>

#include "comm/modbus/ModbusRtu.h"
#include "common/moduleCRC16.h"
#include "units/legacy/cvm96/CVM96Polling.h"
#include "units/legacy/cvm96/Unit_Circutor_CVM96.h"

namespace vexor {
namespace {

// Drives the polling logic with byte strings alone, no port involved. NextMessage picks a frame
// and the answer length to wait for; ProcessResponse judges the bytes that come back against that
// request and decides whether the turn is over. The two share the poller's state, Step,
// PendingSteps and ErrorCount, so a request is handed out before an answer is checked. The last
// test goes through Unit_Circutor_CVM96, which adds fixed values of its own to both results.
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
  // Builds address, function, byte count, registers holding 0, 1, 2 and so on, then the CRC. For
  // 40 registers that is 3 + 80 + 2 = 85 bytes.
  ByteString a;
  PutU8(a, address);
  PutU8(a, kModbusReadHolding);
  PutU8(a, static_cast<std::uint8_t>(2 * count));
  for (int i = 0; i < count; ++i) PutU16BE(a, static_cast<std::uint16_t>(i));
  PutU16BE(a, static_cast<std::uint16_t>(Crc16Modbus(a, 0, -1, 255)));
  return a;
}

TEST(CVM96Polling, TheElevenFramesOfTheTable) {
  CVM96Polling p;
  const auto first = p.NextMessage(1);
  EXPECT_EQ(ToHex(first.Message), "01 03 00 00 00 28 45 D4");
  EXPECT_EQ(first.ResponseLength, 85);
  const char* frames[] = {"01 03 00 00 00 28", "01 03 00 28 00 22", "01 03 01 F4 00 1E", "01 03 02 12 00 1E",
                          "01 03 02 30 00 1E", "01 03 00 60 00 28", "01 03 00 88 00 22", "01 03 00 C0 00 28",
                          "01 03 00 E8 00 22", "01 05 08 36 FF 00", "01 05 08 34 FF 00"};
  // A read answer takes 5 bytes plus two per register: 0x28 registers give 85, 0x22 give 73 and
  // 0x1E give 65. A coil write is answered by an 8-byte echo.
  const int lengths[] = {85, 73, 65, 65, 65, 85, 73, 85, 73, 8, 8};
  for (std::size_t i = 0; i < kCVM96Steps; ++i) {
    const ByteString& f = p.Requests()[i];
    ASSERT_EQ(f.size(), 8u) << i;
    EXPECT_EQ(ToHex(f.substr(0, 6)), frames[i]) << i;
    EXPECT_TRUE(ModbusCrcOk(f)) << i;
    EXPECT_EQ(CVM96RequestTable()[i].AnswerLength, lengths[i]) << i;
    // The step code is the byte's value, not a digit. Step 0 is a NUL character, which the count
    // constructor keeps and a string literal would lose.
    p.PendingSteps = std::string(1, static_cast<char>(i));
    const auto n = p.NextMessage(1);
    EXPECT_EQ(n.Message, f) << i;
    EXPECT_EQ(n.ResponseLength, lengths[i]) << i;
    EXPECT_EQ(n.MessageDelay, 0);
  }
  EXPECT_EQ(ToHex(p.Requests()[9]), "01 05 08 36 FF 00 6E 54");
}

TEST(CVM96Polling, WithNoPendingStepEveryPollReadsRequestZero) {
  CVM96Polling p;
  const ByteString answer = ReadAnswer(1, 40);
  for (int poll = 0; poll < 3; ++poll) {
    const auto n = p.NextMessage(1);
    EXPECT_EQ(ToHex(n.Message), "01 03 00 00 00 28 45 D4");
    const auto o = p.ProcessResponse(answer, 85, 1);
    EXPECT_FALSE(o.Error);
    EXPECT_TRUE(o.Finished);
    EXPECT_EQ(p.Step, 0);
    EXPECT_TRUE(p.PendingSteps.empty());
  }
}

TEST(CVM96Polling, PendingStepCodeBeyondTheTableHandsOutNoFrame) {
  CVM96Polling p;
  const auto before = p.NextMessage(1);
  p.PendingSteps = "\x0B";
  const ByteString mine = "caller's";
  const auto n = p.NextMessage(1, mine);
  EXPECT_EQ(n.Message, mine);
  EXPECT_EQ(n.ResponseLength, before.ResponseLength);  // the last expected length again
  EXPECT_EQ(p.Step, 11);
  // Before any request: length 0.
  CVM96Polling fresh;
  fresh.PendingSteps = "\x0C";
  EXPECT_EQ(fresh.NextMessage(1).ResponseLength, 0);
}

TEST(CVM96Polling, ThreeFailuresInARowEndTheTurnAtStepZero) {
  CVM96Polling p;
  p.PendingSteps = "\x05";
  (void)p.NextMessage(1);
  // With nothing pending the step stays at 5, whose answer is also 85 bytes, so the 40-register
  // answers fit it.
  p.PendingSteps.clear();
  ASSERT_EQ(p.Step, 5);
  const ByteString foreign = ReadAnswer(2, 40);  // right length and CRC, another address
  auto o = p.ProcessResponse(foreign, 85, 1);
  EXPECT_TRUE(o.Error);
  EXPECT_FALSE(o.Finished);
  EXPECT_EQ(o.Fault, CVM96AnswerFault::Address);
  o = p.ProcessResponse(foreign, 85, 1);
  EXPECT_FALSE(o.Finished);
  // A good answer between starts the count again.
  o = p.ProcessResponse(ReadAnswer(1, 40), 85, 1);
  EXPECT_FALSE(o.Error);
  EXPECT_EQ(p.ErrorCount, 0);
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(p.ProcessResponse(foreign, 85, 1).Finished);
  // Neither the good answer nor two failures move the step; the third failure in a row does.
  EXPECT_EQ(p.Step, 5);
  o = p.ProcessResponse(foreign, 85, 1);
  EXPECT_TRUE(o.Error);
  EXPECT_TRUE(o.Finished);
  EXPECT_EQ(p.Step, 0);
  EXPECT_EQ(p.ErrorCount, 0);
}

TEST(CVM96Polling, EachWayAnAnswerFails) {
  const ByteString good = ReadAnswer(1, 40);
  ByteString badCrc = good;
  badCrc.back() = static_cast<char>(badCrc.back() ^ 0x5A);
  // Right length and CRC but another function, or a byte count that disagrees.
  ByteString fn = good;
  fn[1] = 4;
  // 85 - 2 = 83: the old CRC is cut off and a matching one appended, leaving the function code as
  // the only fault.
  fn.resize(83);
  PutU16BE(fn, static_cast<std::uint16_t>(Crc16Modbus(fn, 0, -1, 255)));
  ByteString count = good;
  count[2] = 78;
  count.resize(83);
  PutU16BE(count, static_cast<std::uint16_t>(Crc16Modbus(count, 0, -1, 255)));
  ByteString refusal;
  PutU8(refusal, 1);
  // Function 3 with the top bit set, the Modbus form of a refusal; the next byte is the exception
  // code. Its 5 bytes differ from the expected 85, yet the fault must come out as Exception, not
  // Length.
  PutU8(refusal, 0x83);
  PutU8(refusal, 2);
  PutU16BE(refusal, static_cast<std::uint16_t>(Crc16Modbus(refusal, 0, -1, 255)));
  const struct {
    const char* name;
    ByteString answer;
    std::int32_t length;
    CVM96AnswerFault fault;
  } cases[] = {
      {"short", good.substr(0, 40), 40, CVM96AnswerFault::Length},
      {"time-out", {}, 0, CVM96AnswerFault::Length},
      {"long", good + "x", 86, CVM96AnswerFault::Length},
      {"length claims more than arrived", good.substr(0, 40), 85, CVM96AnswerFault::Length},
      {"crc", badCrc, 85, CVM96AnswerFault::Crc},
      {"function", fn, 85, CVM96AnswerFault::Function},
      {"byte count", count, 85, CVM96AnswerFault::ByteCount},
      {"exception", refusal, 5, CVM96AnswerFault::Exception},
  };
  for (const auto& c : cases) {
    // A new poller per case, so that failures do not add up to the third one that ends a turn.
    CVM96Polling p;
    (void)p.NextMessage(1);
    const auto o = p.ProcessResponse(c.answer, c.length, 1);
    EXPECT_TRUE(o.Error) << c.name;
    EXPECT_EQ(o.Fault, c.fault) << c.name;
    if (c.fault == CVM96AnswerFault::Exception) {
      EXPECT_EQ(o.ExceptionCode, 2);
    }
  }
}

TEST(CVM96Polling, TheCoilWriteIsCheckedAsItsEcho) {
  CVM96Polling p;
  p.PendingSteps = "\x09";
  const auto n = p.NextMessage(1);
  EXPECT_EQ(n.ResponseLength, 8);
  // A device confirms a coil write by returning the request unchanged, so the frame sent doubles
  // as the good answer.
  EXPECT_FALSE(p.ProcessResponse(n.Message, 8, 1).Error);
  // An 8-byte answer of the other function is none.
  EXPECT_EQ(p.ProcessResponse(ModbusBuildWriteSingle(1, 0x0836, 0xFF00), 8, 1).Fault, CVM96AnswerFault::Function);
}

TEST(CVM96Polling, FramesFollowTheAddress) {
  CVM96Polling p;
  EXPECT_EQ(static_cast<std::uint8_t>(p.NextMessage(1).Message[0]), 1);
  // A change of address touches the first byte and the CRC, so the frames already built for 1
  // cannot be reused.
  const auto n = p.NextMessage(7);
  EXPECT_EQ(static_cast<std::uint8_t>(n.Message[0]), 7);
  EXPECT_TRUE(ModbusCrcOk(n.Message));
  EXPECT_FALSE(p.ProcessResponse(ReadAnswer(7, 40), 85, 7).Error);
}

TEST(CVM96Polling, AnAddressNoFrameCanCarryIsNotPolled) {
  // Cut down to a byte, 256 would become 0 and 70000 would become 112, another device's address; 0
  // is the Modbus broadcast, which gets no answer.
  for (std::int32_t address : {0, 256, -1, 70000}) {
    CVM96Polling p;
    EXPECT_FALSE(CVM96Polling::Pollable(address)) << address;
    const auto n = p.NextMessage(address);
    EXPECT_TRUE(n.Message.empty()) << address;
    EXPECT_FALSE(p.RequestsBuilt()) << address;
    // Once the address is fixed the table is built.
    EXPECT_EQ(ToHex(p.NextMessage(1).Message), "01 03 00 00 00 28 45 D4");
  }
  EXPECT_TRUE(CVM96Polling::Pollable(255));
}

TEST(CVM96Polling, TheUnitAnswersTheTransportWithConstantsOnTop) {
  Unit_Circutor_CVM96 unit;
  EXPECT_FALSE(unit.ConnPollable());  // address 0 as created
  unit.ConnPars().Address = 1;
  EXPECT_TRUE(unit.ConnPollable());
  const NextMessage n = unit.ConnGetNextMessage();
  EXPECT_EQ(ToHex(n.Message), "01 03 00 00 00 28 45 D4");
  EXPECT_EQ(n.ResponseLength, 85);
  EXPECT_EQ(n.MessageDelay, 0);
  // A valid answer and a two-byte scrap: the constants hold whether the check passes or fails.
  for (const ByteString& answer : {ReadAnswer(1, 40), ByteString("xx")}) {
    const ResponseOutcome o = unit.ConnProcessResponse(answer, static_cast<std::int32_t>(answer.size()), false);
    EXPECT_EQ(o.ExtraBytes, 0);
    EXPECT_FALSE(o.PerformanceVarsLocked);
  }
  unit.Polling().Step = 4;
  unit.ConnResetProcess();
  EXPECT_EQ(unit.Polling().Step, 0);
  unit.ConnResetRegisters();
}

}  // namespace
}  // namespace vexor
