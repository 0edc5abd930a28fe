// Command frames, the reader serial and the stored answer text.
#include <gtest/gtest.h>

#include "common/moduleCRC16.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"
#include "units/nbr14522/protocol/block_fixture.h"

namespace vexor::nbr14522 {
namespace {

constexpr ReaderSerial kSerial{0x12, 0x34, 0x56};

// Expected CRC bytes below come from python3-crcmod ("crc-16" and "modbus").
TEST(Nbr14522Frame, PlainFrameCarriesCommandSerialZerosAndArcCrc) {
  const ByteString f = BuildFrame14522(0x14, 0, 0, kSerial);
  // Command, three serial bytes, 60 parameter bytes and two CRC bytes make the 66 of a plain
  // frame.
  ByteString expected = Bytes({0x14, 0x12, 0x34, 0x56}) + ByteString(60, '\0') + Bytes({0x4C, 0x4D});
  EXPECT_EQ(f, expected);
  const ByteString p = BuildFrame14522(0x51, 0x45, 2, kSerial);
  EXPECT_EQ(ByteAt(p, 4), 0x45);
  EXPECT_EQ(ByteAt(p, 5), 2);
  // Running the CRC over a frame that includes its own CRC leaves 0, which checks the two bytes
  // without spelling them out.
  EXPECT_EQ(Crc16Modbus(p, 0, -1, 0), 0);
}

TEST(Nbr14522Frame, AddressedFrameHasBcdAddressAndModbusCrc) {
  // The address and 0x99 come before the command, which makes 68 bytes. Address 42 must travel as
  // 0x42, its decimal digits, and not as 0x2A.
  const ByteString f = BuildFrameLandisGyr(7, 0x14, 0, 0, kSerial);
  ASSERT_EQ(f.size(), 68u);
  EXPECT_EQ(f.substr(0, 6), Bytes({0x07, 0x99, 0x14, 0x12, 0x34, 0x56}));
  EXPECT_EQ(f.substr(6, 60), ByteString(60, '\0'));
  EXPECT_EQ(f.substr(66), Bytes({0x57, 0xB6}));
  EXPECT_EQ(ByteAt(BuildFrameLandisGyr(42, 0x14, 0, 0, kSerial), 0), 0x42);
}

TEST(Nbr14522Frame, EloEnvelopeAndSelection) {
  const ByteString e = BuildFrameElo(0x14, 0, 0, kSerial);
  // Four envelope bytes go in front of an unchanged 66-byte plain frame.
  ASSERT_EQ(e.size(), 70u);
  EXPECT_EQ(e.substr(0, 4), Bytes({0x02, 0x00, 0x42, 0x05}));
  EXPECT_EQ(e.substr(4), BuildFrame14522(0x14, 0, 0, kSerial));
  // The commands answered in several blocks are marked 06 in the envelope where the others have
  // 05.
  for (std::uint8_t c : {0x26, 0x27, 0x52}) EXPECT_EQ(ByteAt(BuildFrameElo(c, 0, 0, kSerial), 3), 0x06);
  EXPECT_EQ(BuildEloSelection(9), Bytes({0x01, 0x00, 0x02, 0x02, 0x03, 0x09}));
}

TEST(Nbr14522Frame, SerialAddressedFrameSelectsTheMeter) {
  // The serial has nine digits but the frame has room for eight, so the leading 9 is dropped.
  // These five selecting bytes lie outside the CRC, which starts at the command in byte 5.
  const ByteString f = BuildFrameSerialAddressed(912345678, 0x23, 0, 0, kSerial);
  ASSERT_EQ(f.size(), 71u);
  EXPECT_EQ(f.substr(0, 9), Bytes({0x99, 0x12, 0x34, 0x56, 0x78, 0x23, 0x12, 0x34, 0x56}));
  EXPECT_EQ(Crc16Modbus(f, 5, -1, 0), 0);
  EXPECT_EQ(f.substr(5, 64), BuildFrame14522(0x23, 0, 0, kSerial).substr(0, 64));
}

TEST(Nbr14522Frame, ReaderSerialFromVolumeSerial) {
  // The volume serial is read as hexadecimal, and the last six decimal digits of its value are
  // kept as BCD. 1234ABCD is 305441741, hence 44 17 41. A short text such as 12 is 18, filled with
  // zeros in front.
  const struct {
    const char* volume;
    ReaderSerial bytes;
  } cases[] = {
      {"1234ABCD", {0x44, 0x17, 0x41}},
      {"0000FFFF", {0x06, 0x55, 0x35}},
      {"00000000", {0x00, 0x00, 0x00}},
      {"FFFFFFFF", {0x96, 0x72, 0x95}},  // 4294967295
      {"12", {0x00, 0x00, 0x18}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReaderSerialFromVolume(c.volume), c.bytes) << c.volume;
}

TEST(Nbr14522Frame, ReaderSerialIsComputedOncePerRun) {
  int calls = 0;
  ReaderSerialOnce once;
  const auto first = once.Get([&] {
    ++calls;
    return std::string("1234ABCD");
  });
  const auto second = once.Get([&] {
    ++calls;
    return std::string("0000FFFF");
  });
  // The second source is never asked, so its different volume cannot change the serial within a
  // run.
  EXPECT_EQ(first, second);
  EXPECT_EQ(calls, 1);

  ByteString small(4, '\0');
  // Three bytes at position 2 would need a buffer of five. The call must refuse and leave the four
  // bytes untouched.
  EXPECT_FALSE(PutReaderSerial(small, 2, [] { return std::string("1234ABCD"); }));
  EXPECT_EQ(small, ByteString(4, '\0'));
  ByteString frame(5, '\0');
  ASSERT_TRUE(PutReaderSerial(frame, 1, [] { return std::string("1234ABCD"); }));
  // The second call offers another volume, yet the first serial is written again one byte further
  // on, which leaves 44 twice. This needs a process in which no earlier code fixed a different
  // serial.
  ASSERT_TRUE(PutReaderSerial(frame, 2, [] { return std::string("00000000"); }));
  EXPECT_EQ(frame, Bytes({0, 0x44, 0x44, 0x17, 0x41}));
}

TEST(Nbr14522Frame, BlockCrcFailsOnAnyChangedBit) {
  const ByteString b = test::Block(0x14, 12345678);
  EXPECT_TRUE(BlockCrcOk(b));
  // The first byte, one in the middle and the last CRC byte: damage in the data and in the CRC
  // itself must both be noticed.
  for (std::size_t i : {0u, 100u, 257u}) {
    ByteString d = b;
    d[i] = static_cast<char>(d[i] ^ 0x10);
    EXPECT_FALSE(BlockCrcOk(d)) << i;
  }
  EXPECT_EQ(BlockSerial(b), 12345678u);
  EXPECT_EQ(BlockNumber(test::Block(0x26, 1, 1003)), 1003u);
  // A half-byte above 9 is no decimal digit, and in the next case two bytes are asked of a
  // one-byte text. Both give no number rather than a wrong one.
  EXPECT_EQ(BcdNumber(Bytes({0x1A}), 0, 1), std::nullopt);
  EXPECT_EQ(BcdNumber(Bytes({0x12}), 0, 2), std::nullopt);
}

TEST(Nbr14522Frame, AnswerTextBothWays) {
  EXPECT_EQ(AnswerToHex(Bytes({0x01, 0x02, 0xAB, 0x0F})), "0102AB0F");
  // Lower-case digits are accepted when reading, though writing gives upper case. An odd length or
  // a character that is not hexadecimal refuses the whole text.
  EXPECT_EQ(AnswerFromHex("0102ab0F"), Bytes({0x01, 0x02, 0xAB, 0x0F}));
  EXPECT_EQ(AnswerFromHex("010"), std::nullopt);
  EXPECT_EQ(AnswerFromHex("01G2"), std::nullopt);
  const ByteString b = test::Block(0x28, 1);
  const std::string text = AnswerToHex(b);
  EXPECT_EQ(text.size(), kBlockTextLength);
  EXPECT_EQ(AnswerFromHex(text), b);
}

}  // namespace
}  // namespace vexor::nbr14522
