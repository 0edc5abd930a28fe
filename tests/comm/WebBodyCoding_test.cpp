// Web body coding against the published byte vectors, and round trips.
#include "comm/WebBodyCoding.h"

#include <gtest/gtest.h>

#include "common/moduleCRC16.h"

namespace vexor {
namespace {

TEST(WebBodyCoding, PublishedVectors) {
  // Scheme 1 adds 1 to each byte, CRC included, so no zero is sent: 0x61 becomes 0x62. The bytes
  // 254 and 255 go unchanged behind a 255 instead, which is why the empty body, whose CRC is FFFF,
  // gives four 255s.
  EXPECT_EQ(EncodeBody("abc", 1), Bytes({0x62, 0x63, 0x64, 0x4A, 0x58}));
  EXPECT_EQ(EncodeBody("abc", 2), "6162634957");
  EXPECT_EQ(EncodeBody("abc", 0), "abc");
  EXPECT_EQ(EncodeBody("", 1), Bytes({255, 255, 255, 255}));
  EXPECT_EQ(EncodeBody("", 2), "FFFF");
  EXPECT_EQ(EncodeBody("", 0), "");
  EXPECT_EQ(EncodeBody("abc", 3), "");
  const ByteString high = Bytes({253, 254, 255});
  const ByteString coded = EncodeBody(high, 1);
  EXPECT_EQ(coded.substr(0, 5), Bytes({254, 255, 254, 255, 255}));
}

TEST(WebBodyCoding, Decoding) {
  EXPECT_EQ(DecodeBody(Bytes({255, 0x41, 0x42}), 1), Bytes({0x41, 0x41}));
  EXPECT_EQ(DecodeBody(Bytes({0x42, 255}), 1), "A");  // a lone trailing escape adds nothing
  // A zero cannot occur in scheme 1 text, so the whole body is refused, as is a bad hex digit
  // below.
  EXPECT_EQ(DecodeBody(Bytes({0x42, 0, 0x43}), 1), "");
  EXPECT_EQ(DecodeBody("4", 2), Bytes({4}));
  EXPECT_EQ(DecodeBody("6a6B", 2), "jk");
  EXPECT_EQ(DecodeBody("6G", 2), "");
  EXPECT_EQ(DecodeBody("xyz", 0), "xyz");
  EXPECT_EQ(DecodeBody("41", 7), "");
}

TEST(WebBodyCoding, RoundTripKeepsTheCrcThatChecksToZero) {
  ByteString all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (int scheme : {1, 2}) {
    const ByteString back = DecodeBody(EncodeBody(all, scheme), scheme);
    // Decoding leaves the two CRC bytes on the end; running the CRC over data and CRC together
    // gives 0 for an intact body.
    ASSERT_EQ(back.size(), all.size() + 2) << scheme;
    EXPECT_EQ(back.substr(0, all.size()), all);
    EXPECT_EQ(Crc16Modbus(back), 0);
  }
  EXPECT_EQ(EncodeBody(all, 1).find('\0'), ByteString::npos);
}

}  // namespace
}  // namespace vexor
