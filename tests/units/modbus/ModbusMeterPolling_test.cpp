// The polling cycle fed answers: frames, identity, faults, decoding.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "common/moduleCRC16.h"
#include "units/modbus/ModbusMeterPolling.h"
#include "units/modbus/meter_fixture.h"

namespace vexor {
namespace {

using test::M1M30SerialAnswer;
using test::M1M30TotalsAnswer;
using test::MeterAnswer;

// Ten data bytes, the five registers the identity request asks for: eight characters and two zero
// bytes. The zeros are appended separately because a ByteString made from a C string ends at its
// first zero byte.
ByteString Ascii8(const char* digits) { return ByteString(digits) + ByteString(2, '\0'); }

// One poll through the identity to the totals.
ModbusPollResult Cycle(ModbusMeterPolling& p, const std::array<double, 4>& totals, bool haveTime = true) {
  (void)p.Next(1);
  ModbusPollResult r = p.Process(M1M30SerialAnswer(1, Ascii8("00123456")), haveTime, 123456);
  // A cycle the identity step already ended, for instance when haveTime is false, returns here.
  // Going on would feed a totals answer to a new identity request.
  if (r.Outcome.Finished) return r;
  (void)p.Next(1);
  return p.Process(M1M30TotalsAnswer(1, totals), haveTime, 123456);
}

TEST(ModbusMeterPolling, FramesOfTheM1M30) {
  ModbusMeterPolling p(kABBM1M30Model);
  auto m = p.Next(1);
  ASSERT_TRUE(m);
  // Address 1, function 3, first register 0x8900, five registers, then the CRC.
  EXPECT_EQ(m->Message, Bytes({0x01, 0x03, 0x89, 0x00, 0x00, 0x05, 0xAF, 0x95}));
  // Three header bytes, 5 * 2 data bytes and two CRC bytes make 15. The totals below follow the
  // same sum: 0x14 is 20 registers, so 3 + 40 + 2 = 45.
  EXPECT_EQ(m->ResponseLength, 15);
  EXPECT_EQ(m->MessageDelay, 0);
  // This answer is spelled out byte by byte, so the frame check does not rest on the fixture that
  // builds the other answers.
  const ModbusPollResult r = p.Process(
      Bytes({0x01, 0x03, 0x0A, 0x30, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x00, 0x00, 0xFA, 0x96}), true, 123456);
  EXPECT_FALSE(r.Outcome.Error);
  EXPECT_FALSE(r.Outcome.Finished);
  m = p.Next(1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Message, Bytes({0x01, 0x03, 0x50, 0x00, 0x00, 0x14, 0x54, 0xC5}));
  EXPECT_EQ(m->ResponseLength, 45);
}

TEST(ModbusMeterPolling, IdentityTexts) {
  struct Case {
    ByteString bytes;
    std::int64_t id;
    // A match moves the poller on to step 1, the totals. A mismatch ends the cycle at step 0, yet
    // is not an error, since the frame itself was good.
    bool match;
  } cases[] = {
      {Ascii8("00123456"), 123456, true},
      {ByteString("123456") + ByteString(4, '\0'), 123456, true},
      {Ascii8("0012 456"), 123456, false},
      {Ascii8("0012-456"), 123456, false},
      {Ascii8("00123456"), 9900123456, true},  // ten digits: the last eight count
      {Ascii8("00123457"), 123456, false},
      // Characters 8 to 57 count, not only digits.
      {ByteString("\x08") + "0123456" + ByteString(2, '\0'), 123456, false},
  };
  // "123456" matches 123456 because the found text is filled with zeros on the left to eight
  // characters. The last case depends on this: if byte 0x08 were dropped, the remaining "0123456"
  // would be filled to "00123456" and match by mistake.
  for (const Case& c : cases) {
    ModbusMeterPolling p(kABBM1M30Model);
    (void)p.Next(1);
    const ModbusPollResult r = p.Process(M1M30SerialAnswer(1, c.bytes), true, c.id);
    EXPECT_FALSE(r.Outcome.Error);
    EXPECT_EQ(p.Step(), c.match ? 1 : 0) << c.id;
    EXPECT_EQ(r.Outcome.Finished, !c.match);
  }
  ModbusMeterPolling p(kABBM1M30Model);
  EXPECT_EQ(p.ExpectedIdentity(123456), "00123456");
  // Nine characters are cut to the last eight, and the zero byte at the end does not count as one
  // of them.
  EXPECT_EQ(p.FoundIdentity(ByteString("123456789") + ByteString(1, 0)), "23456789");
}

TEST(ModbusMeterPolling, ThirdMismatchInARowIsReportedOnce) {
  ModbusMeterPolling p(kABBM1M30Model);
  const auto ask = [&](const char* serial) {
    (void)p.Next(1);
    return p.Process(M1M30SerialAnswer(1, Ascii8(serial)), true, 123456);
  };
  EXPECT_FALSE(ask("00000048").IdMismatch);
  EXPECT_FALSE(ask("00000048").IdMismatch);
  // A match in between starts the count again.
  EXPECT_FALSE(ask("00123456").IdMismatch);
  // The match left the poller on the totals. Without the reset, the next serial answer would be
  // refused as an answer to the wrong request.
  p.Reset();
  EXPECT_FALSE(ask("00000048").IdMismatch);
  EXPECT_FALSE(ask("00000048").IdMismatch);
  const ModbusPollResult third = ask("00000048");
  ASSERT_TRUE(third.IdMismatch);
  // The expected identity comes first, the found one second.
  EXPECT_EQ(*third.IdMismatch, (std::array<std::string, 2>{"00123456", "00000048"}));
  // The fourth mismatch in a row stays silent, so a wrongly wired meter does not raise the same
  // report on each cycle.
  EXPECT_FALSE(ask("00000048").IdMismatch);
}

TEST(ModbusMeterPolling, TotalsDecodedToWattHours) {
  ModbusMeterPolling p(kABBM1M30Model);
  // The four totals differ from one another, so a decoder that swaps two fields fails here.
  const ModbusPollResult r = Cycle(p, {123456780, 10, 5000, 2500});
  ASSERT_TRUE(r.Reading);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_EQ((*r.Reading)[kRecEpPos], 123456780);
  EXPECT_EQ((*r.Reading)[kRecEpNeg], 10);
  EXPECT_EQ((*r.Reading)[kRecEqPos], 5000);
  EXPECT_EQ((*r.Reading)[kRecEqNeg], 2500);
  EXPECT_EQ(p.Step(), 0);
}

// Each fault: an error, the cycle ends, the next one asks for the identity.
TEST(ModbusMeterPolling, FaultsEndTheCycleAndTheNextStartsWithTheIdentity) {
  const ByteString good = M1M30TotalsAnswer(1, {1000, 0, 0, 0});
  ByteString crc = good;
  // XOR with a nonzero value is certain to change the byte, whatever the CRC was.
  crc.back() = static_cast<char>(crc.back() ^ 0x5A);
  ByteString function = good;
  function[1] = 4;
  // The 40 data bytes after the three header bytes are framed again under function 4, so this
  // answer is refused for its function and not for a stale CRC.
  function = MeterAnswer(1, 4, function.substr(3, 40));
  const ByteString exception = [] {
    // A Modbus exception answer repeats the function with its top bit set, 0x03 | 0x80 = 0x83,
    // followed by the exception code, here 4.
    ByteString e = Bytes({0x01, 0x83, 0x04});
    const auto c = static_cast<std::uint16_t>(Crc16Modbus(e, 0, -1, 255));
    // The high byte of this CRC result goes out first.
    PutU8(e, static_cast<std::uint8_t>(c >> 8));
    PutU8(e, static_cast<std::uint8_t>(c & 0xFF));
    return e;
  }();
  struct Case {
    const char* name;
    ByteString answer;
  } cases[] = {
      {"crc", crc},
      {"short", good.substr(0, 20)},
      {"silence", ByteString()},
      {"address", M1M30TotalsAnswer(2, {1000, 0, 0, 0})},
      {"function", function},
      {"exception", exception},
      {"identity answer to the totals request", M1M30SerialAnswer(1, Ascii8("00123456"))},
  };
  for (const Case& c : cases) {
    // A new poller for each fault, taken past a good identity, so that the fault meets the totals
    // request and no earlier failure plays a part.
    ModbusMeterPolling p(kABBM1M30Model);
    (void)p.Next(1);
    ASSERT_FALSE(p.Process(M1M30SerialAnswer(1, Ascii8("00123456")), true, 123456).Outcome.Finished);
    (void)p.Next(1);
    const ModbusPollResult r = p.Process(c.answer, true, 123456);
    EXPECT_TRUE(r.Outcome.Error) << c.name;
    EXPECT_TRUE(r.Outcome.Finished) << c.name;
    EXPECT_FALSE(r.Reading) << c.name;
    EXPECT_EQ(p.Step(), 0) << c.name;
    // Only the exception frame may fill Exception; the other faults are plain refusals.
    EXPECT_EQ(r.Exception.has_value(), std::string(c.name) == "exception") << r.Refused;
    if (r.Exception) {
      EXPECT_EQ(*r.Exception, 4);
    }
  }
  // A totals answer to the identity request is refused too.
  ModbusMeterPolling p(kABBM1M30Model);
  (void)p.Next(1);
  EXPECT_TRUE(p.Process(M1M30TotalsAnswer(1, {}), true, 123456).Outcome.Error);
}

TEST(ModbusMeterPolling, WithoutTimeNothingIsTakenAndTheNextCycleChecksTheIdentityAgain) {
  ModbusMeterPolling p(kABBM1M30Model);
  (void)p.Next(1);
  // The identity matches here, but without a time a reading could not be stamped, so the cycle
  // ends early without counting as an error.
  ModbusPollResult r = p.Process(M1M30SerialAnswer(1, Ascii8("00123456")), false, 123456);
  EXPECT_TRUE(r.NoTime);
  EXPECT_FALSE(r.Outcome.Error);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_EQ(p.Step(), 0);
  (void)p.Next(1);
  ASSERT_FALSE(p.Process(M1M30SerialAnswer(1, Ascii8("00123456")), true, 123456).Outcome.Finished);
  (void)p.Next(1);
  // The time is lost between the two requests: good totals are dropped as well.
  r = p.Process(M1M30TotalsAnswer(1, {1000, 0, 0, 0}), false, 123456);
  EXPECT_TRUE(r.NoTime);
  EXPECT_FALSE(r.Reading);
  // Not left on the totals: the next cycle reads the identity first.
  EXPECT_EQ(p.Step(), 0);
}

TEST(ModbusMeterPolling, FramesFollowTheAddress) {
  ModbusMeterPolling p(kABBM1M30Model);
  EXPECT_FALSE(p.Next(0));
  // 256 does not fit the one address byte; it must be refused and not wrapped to 0.
  EXPECT_FALSE(p.Next(256));
  ASSERT_TRUE(p.Next(1));
  auto m = p.Next(7);
  ASSERT_TRUE(m);
  EXPECT_EQ(ByteAt(m->Message, 0), 7);
  // A CRC taken over a frame together with its own CRC gives 0, which proves the checksum was made
  // anew for address 7.
  EXPECT_EQ(Crc16Modbus(m->Message, 0, -1, 255), 0);
  // The old address's answer no longer fits.
  EXPECT_TRUE(p.Process(M1M30SerialAnswer(1, Ascii8("00123456")), true, 123456).Outcome.Error);
  (void)p.Next(7);
  EXPECT_FALSE(p.Process(M1M30SerialAnswer(7, Ascii8("00123456")), true, 123456).Outcome.Error);
}

TEST(ModbusMeterPolling, NothingSentNothingCounted) {
  ModbusMeterPolling p(kABBM1M30Model);
  EXPECT_FALSE(p.Next(0));
  // With no request out, an empty answer is not a timeout. Compare the "silence" case above, where
  // the same empty answer is an error because a request was waiting.
  const ModbusPollResult r = p.Process({}, true, 123456);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_TRUE(r.Outcome.PerformanceVarsLocked);
  EXPECT_FALSE(r.Outcome.Error);
}

// A model of two reads with floats, no identity and a repeat within the cycle.
constexpr ModbusMeterValue kFloatValues[] = {
    {.Read = 0, .Offset = 0, .Decoder = ModbusDecoder::FloatBE, .Scale = 1000, .Field = kRecEpPos},
    {.Read = 1, .Offset = 0, .Decoder = ModbusDecoder::FloatBE, .Scale = 1000, .Field = kRecEqPos},
};
// ReplyLength 9 is 3 header bytes, 2 * 2 data bytes and 2 CRC bytes. InvalidReplyLimit 2 allows
// one repeat.
const ModbusMeterModel kTwoReads{
    .UnitType = 999,
    .Name = "Test",
    .IdentityRule = ModbusIdentityRule::None,
    .Reads = {{{.Function = 4, .First = 10, .Count = 2, .ReplyLength = 9},
               {.Function = 4, .First = 20, .Count = 2, .ReplyLength = 9}}},
    .ReadCount = 2,
    .InvalidReplyLimit = 2,
    .Values = kFloatValues,
};

// The float's bit pattern, high byte first: 1.5 becomes 3F C0 00 00.
ByteString FloatData(float f) {
  ByteString d;
  PutU32BE(d, std::bit_cast<std::uint32_t>(f));
  return d;
}

TEST(ModbusMeterPolling, TwoReadsRepeatsAndNotFiniteValues) {
  ModbusMeterPolling p(kTwoReads);
  // Without an identity rule there is no step 0 to pass, so the cycle starts at the first read.
  EXPECT_EQ(p.Step(), 1);
  auto m = p.Next(1);
  ASSERT_TRUE(m);
  EXPECT_EQ(ByteAt(m->Message, 1), 4);
  // One bad answer repeats the request within the cycle; the limit of two ends it.
  ModbusPollResult r = p.Process({}, true, 0);
  EXPECT_TRUE(r.Outcome.Error);
  EXPECT_FALSE(r.Outcome.Finished);
  (void)p.Next(1);
  r = p.Process(MeterAnswer(1, 4, FloatData(1.5F)), true, 0);
  EXPECT_FALSE(r.Outcome.Finished);
  (void)p.Next(1);
  r = p.Process(MeterAnswer(1, 4, FloatData(2.25F)), true, 0);
  ASSERT_TRUE(r.Reading);
  // Both reads together make one reading: 1.5 * 1000 = 1500 from the first and 2.25 * 1000 = 2250
  // from the second.
  EXPECT_EQ((*r.Reading)[kRecEpPos], 1500);
  EXPECT_EQ((*r.Reading)[kRecEqPos], 2250);
  (void)p.Next(1);
  EXPECT_TRUE(p.Process({}, true, 0).Outcome.Error);
  (void)p.Next(1);
  EXPECT_TRUE(p.Process({}, true, 0).Outcome.Finished);
  // A value that is no number is not taken.
  (void)p.Next(1);
  // The frame is valid, so this is no error and is not repeated; the cycle ends at its first read
  // without a reading.
  r = p.Process(MeterAnswer(1, 4, FloatData(std::numeric_limits<float>::quiet_NaN())), true, 0);
  EXPECT_TRUE(r.NotFinite);
  EXPECT_FALSE(r.Reading);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_FALSE(r.Outcome.Error);
}

TEST(ModbusMeterValues, Decoders) {
  // The three float cases hold the same 3F C0 00 00 in different byte orders. Int32BESum3 adds 1 +
  // 2 - 1 = 2. Triple16Mod1e9 joins 12, 345 and 999 as 12 * 1000000 + 345 * 1000 + 999 = 12345999.
  // The bytes FF 9C read as -100 signed and 65436 unsigned.
  struct Case {
    ModbusDecoder decoder;
    ByteString bytes;
    double value;
  } cases[] = {
      {ModbusDecoder::Int64BE, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}), -2},
      {ModbusDecoder::FloatBE, Bytes({0x3F, 0xC0, 0x00, 0x00}), 1.5},
      {ModbusDecoder::FloatLE, Bytes({0x00, 0x00, 0xC0, 0x3F}), 1.5},
      {ModbusDecoder::FloatWordSwapped, Bytes({0x00, 0x00, 0x3F, 0xC0}), 1.5},
      {ModbusDecoder::Int32BESum3, Bytes({0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF}), 2},
      {ModbusDecoder::Triple16Mod1e9, Bytes({0x00, 0x0C, 0x01, 0x59, 0x03, 0xE7}), 12345999},
      {ModbusDecoder::Int16BE, Bytes({0xFF, 0x9C}), -100},
      {ModbusDecoder::UInt16BE, Bytes({0xFF, 0x9C}), 65436},
  };
  for (const Case& c : cases) {
    const auto v = DecodeModbusValue(c.bytes, 0, c.decoder);
    ASSERT_TRUE(v) << static_cast<int>(c.decoder);
    EXPECT_EQ(*v, c.value) << static_cast<int>(c.decoder);
    // One byte too few gives no value instead of a read past the end.
    EXPECT_FALSE(DecodeModbusValue(c.bytes.substr(1), 0, c.decoder));
  }
  // 7F C0 00 00 is a NaN, refused by the decoder itself.
  EXPECT_FALSE(DecodeModbusValue(Bytes({0x7F, 0xC0, 0, 0}), 0, ModbusDecoder::FloatBE));
}

}  // namespace
}  // namespace vexor
