// The Itron Q1000 framing: published vectors, escapes, completeness and extraction.
#include <gtest/gtest.h>

#include "common/moduleCRC16.h"
#include "units/itron/ItronQ1000Frame.h"

namespace vexor::itron {
namespace {

// Pins the byte layout that FrameBuild writes and ExtractFrames reads back: 7F, FE, address,
// control, data, two CRC bytes and 7E, with 7D put before a 7D, 7E or 7F that falls between the
// flags. Round trips go through both functions, while literal bytes fix the wire form, so a
// mistake made alike on both sides still shows. B turns integer lists into byte strings that may
// hold NULs.
ByteString B(std::initializer_list<int> bytes) {
  ByteString out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

TEST(ItronQ1000Frame, ConnectRequestAtAddressOneIsTheKnownFrame) {
  // The sequences 3 and 5 leave no trace in the control byte F4. The CRC follows high byte first.
  EXPECT_EQ(FrameBuild(1, ControlByte(FrameKind::ConnectRequest, 3, 5), {}),
            B({0x7F, 0xFE, 0x01, 0xF4, 0x06, 0x20, 0x7E}));
}

TEST(ItronQ1000Frame, ControlBytesOfEveryKind) {
  EXPECT_EQ(ControlByte(FrameKind::ConnectAck, 1, 2), 0xCE);
  EXPECT_EQ(ControlByte(FrameKind::ReceiveAck, 1, 5), 0x8D);
  EXPECT_EQ(ControlByte(FrameKind::Reject, 1, 5), 0x9D);
  EXPECT_EQ(ControlByte(FrameKind::Numbered, 3, 7), 3 * 16 + 8 + 7);
  // 9 is cut to 1 and 15 to 7, which gives 0x1F; uncut they would spill into the neighbouring
  // bits.
  EXPECT_EQ(ControlByte(FrameKind::Numbered, 9, 15), 1 * 16 + 8 + 7);  // three bits each
  EXPECT_EQ(ControlByte(FrameKind::Unnumbered, 3, 7), 0xC8);
}

// Finds a data byte that makes a CRC byte equal the wanted value.
TEST(ItronQ1000Frame, CrcBytesThatLookLikeFlagsAreEscapedAndTheReceiverChecksTheUnescapedFrame) {
  for (int wanted : {0x7E, 0x7F, 0x7D}) {
    bool found = false;
    for (int d = 0; d < 65536 && !found; ++d) {
      const ByteString data = B({d >> 8, d & 0xFF});
      // The CRC covers the bytes from FE on, unescaped and without the start flag.
      ByteString raw = B({0xFE, 0x01, 0xC8}) + data;
      const auto crc = static_cast<std::uint16_t>(Crc16Poly8005(raw, 0, static_cast<std::int32_t>(raw.size())));
      if ((crc >> 8) != wanted && (crc & 0xFF) != wanted) continue;
      // Flag bytes in the data would be escaped too, and the size below, seven bytes of framing
      // plus two of data plus one escape, would no longer single out the CRC.
      if (data.find('\x7E') != std::string::npos || data.find('\x7F') != std::string::npos ||
          data.find('\x7D') != std::string::npos)
        continue;
      found = true;
      const ByteString frame = *FrameBuild(1, 0xC8, data);
      EXPECT_EQ(frame.size(), 10u) << wanted;  // one escape
      EXPECT_NE(frame.find(B({0x7D, wanted})), std::string::npos);
      raw.push_back(static_cast<char>(crc >> 8));
      raw.push_back(static_cast<char>(crc & 0xFF));
      EXPECT_EQ(Crc16Poly8005(raw, 0, static_cast<std::int32_t>(raw.size())), 0);
      const Extracted ex = ExtractFrames(frame);
      ASSERT_TRUE(ex.ok());
      ASSERT_EQ(ex.Frames.size(), 1u);
      EXPECT_EQ(ex.Frames[0].Data, data);
    }
    EXPECT_TRUE(found) << wanted;
  }
}

TEST(ItronQ1000Frame, DataBytesThatLookLikeFlagsTravelEscapedAndComeBack) {
  // Five of the six bytes need an escape. The pair 7D 7D travels as four 7D, which the reader must
  // pair off from the left.
  const ByteString data = B({0x7F, 0x7E, 0x7D, 0x7D, 0x00, 0x7E});
  const ByteString frame = *FrameBuild(7, 0x18, data);
  const Extracted ex = ExtractFrames(frame);
  ASSERT_TRUE(ex.ok());
  ASSERT_EQ(ex.Frames.size(), 1u);
  EXPECT_EQ(ex.Frames[0].Address, 7);
  EXPECT_EQ(ex.Frames[0].Control, 0x18);
  EXPECT_EQ(ex.Frames[0].Data, data);
}

TEST(ItronQ1000Frame, CompletenessCountsTheEscapesBeforeTheLastFlag) {
  // An even run of 7D before the last 7E is escaped data and leaves the flag real; an odd run
  // makes the 7E data. A lone 7E counts as ended, although extraction then calls it short.
  struct Case {
    ByteString bytes;
    bool ended;
  } cases[] = {
      {B({}), false},
      {B({0x7F, 0x01}), false},
      {B({0x7F, 0x01, 0x7E}), true},
      {B({0x7F, 0x01, 0x7D, 0x7E}), false},
      {B({0x7F, 0x01, 0x7D, 0x7D, 0x7E}), true},
      {B({0x7F, 0x01, 0x7D, 0x7D, 0x7D, 0x7E}), false},
      {B({0x7E}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(ResponseEnded(c.bytes), c.ended) << c.bytes.size();
}

TEST(ItronQ1000Frame, TwoFramesInOneResponseComeOutInOrder) {
  const ByteString response = *FrameBuild(1, 0x88, {}) + *FrameBuild(1, 0x08, B({0x0D, 0x00}));
  const Extracted ex = ExtractFrames(response);
  ASSERT_TRUE(ex.ok());
  ASSERT_EQ(ex.Frames.size(), 2u);
  EXPECT_EQ(ex.Frames[0].Control, 0x88);
  EXPECT_TRUE(ex.Frames[0].Data.empty());
  EXPECT_EQ(ex.Frames[1].Data, B({0x0D, 0x00}));
}

TEST(ItronQ1000Frame, FaultyFramesStopTheExtractionWithTheirFault) {
  ByteString bad = *FrameBuild(1, 0x08, B({1, 2, 3}));
  // Index 4 is the first data byte; 1 becomes 0, which needs no escape, so just the CRC is wrong.
  bad[4] ^= 0x01;
  const ByteString good = *FrameBuild(1, 0x88, {});
  struct Case {
    ByteString bytes;
    ExtractFault fault;
    // Frames extracted ahead of the faulty one, which stay in the result.
    std::size_t before;
  } cases[] = {
      {good + bad, ExtractFault::Crc, 1},
      {B({0x7F, 0xFE, 0x01, 0x7E}), ExtractFault::Short, 0},
      {B({0x7E}), ExtractFault::Short, 0},
      {B({0x7F}) + ByteString(1030, '\x01') + B({0x7E}), ExtractFault::Oversize, 0},
  };
  for (const Case& c : cases) {
    const Extracted ex = ExtractFrames(c.bytes);
    EXPECT_EQ(ex.Fault, c.fault) << c.bytes.size();
    EXPECT_EQ(ex.Frames.size(), c.before);
  }
}

TEST(ItronQ1000Frame, AStartFlagDropsWhatCameBeforeIt) {
  const ByteString response = B({0x01, 0x02, 0x03}) + *FrameBuild(1, 0x88, {});
  const Extracted ex = ExtractFrames(response);
  ASSERT_TRUE(ex.ok());
  EXPECT_EQ(ex.Frames.size(), 1u);
}

TEST(ItronQ1000Frame, AFrameThatWouldNotFitTheBufferIsNotBuilt) {
  // With FE, address, control and two CRC bytes, 1019 data bytes make 1024; one more is refused.
  EXPECT_TRUE(FrameBuild(1, 0xC8, ByteString(1019, 'a')).has_value());
  EXPECT_FALSE(FrameBuild(1, 0xC8, ByteString(1020, 'a')).has_value());
}

}  // namespace
}  // namespace vexor::itron
