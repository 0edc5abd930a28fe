// The web answer envelope: statistics, echo, data, CRC.
#include "comm/modWebAnswer.h"

#include <gtest/gtest.h>

#include "common/moduleCRC16.h"

namespace vexor {
namespace {

// Builds answers as two statistics bytes, then echo and data, then a CRC text taken over echo and
// data but not over the statistics, and checks that CheckWebAnswer takes them apart or refuses
// them.
ByteString AnswerEnvelope(const ByteString& rest) { return Bytes({0x01, 0x02}) + rest + Crc16ModbusString(rest); }

TEST(WebAnswer, AcceptsTheEnvelopeAndRefusesItsFaults) {
  const ByteString echo =
      "\x05"
      "ABCDEFGHIJKLMNOP";
  const auto ok = CheckWebAnswer(AnswerEnvelope(echo + "data"), echo);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->Statistics, 0x0102);
  EXPECT_EQ(ok->Data, "data");
  EXPECT_TRUE(CheckWebAnswer(AnswerEnvelope(echo), echo));  // no data
  ByteString badCrc = AnswerEnvelope(echo + "data");
  // One flipped bit in the last CRC byte leaves length, echo and data right, so only the CRC can
  // cause this refusal. The wrong and cut echoes below carry matching CRCs instead.
  badCrc.back() = static_cast<char>(badCrc.back() ^ 0x10);
  const ByteString refused[] = {"",
                                "Error! Sem permissão",
                                badCrc,
                                AnswerEnvelope("\x06"
                                               "ABCDEFGHIJKLMNOP"
                                               "data"),
                                AnswerEnvelope("\x05"
                                               "ABC"),
                                Bytes({1, 2, 3})};
  for (const ByteString& r : refused) EXPECT_FALSE(CheckWebAnswer(r, echo)) << r.size();
}

}  // namespace
}  // namespace vexor
