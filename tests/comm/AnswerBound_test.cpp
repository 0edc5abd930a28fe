// The bounds of one answer: the longest form the transport keeps and lets a
// unit ask for, and the window from the request.
#include "comm/AnswerBound.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

TEST(AnswerBound, TheLimitIsDeclaredOrTheReplyLengthAndAMargin) {
  EXPECT_EQ(AnswerBound(7, 0).Limit(), 7 + AnswerBound::kDefaultMargin);
  EXPECT_EQ(AnswerBound(7, -1).Limit(), 7 + AnswerBound::kDefaultMargin);
  EXPECT_EQ(AnswerBound(7, 516).Limit(), 516);
  // A declared limit never cuts the length the request itself waits for.
  EXPECT_EQ(AnswerBound(600, 516).Limit(), 600);
}

TEST(AnswerBound, ExtraBytesGrowTheAnswerUpToItsLimitAndNoFurther) {
  AnswerBound b(1, 516);
  EXPECT_EQ(b.Room(0), 516u);
  EXPECT_EQ(b.Room(600), 0u);
  ASSERT_TRUE(b.Extend(257, 1));
  EXPECT_EQ(b.Expected(), 258);
  // Asked past the limit: waits for the limit, not beyond.
  ASSERT_TRUE(b.Extend(1000, 258));
  EXPECT_EQ(b.Expected(), 516);
  // With the limit in hand, more is refused: the bound is reached.
  EXPECT_FALSE(b.Extend(1, 516));
  EXPECT_EQ(b.Expected(), 516);
}

TEST(AnswerBound, TheWindowIsTwoTimeOutsAndTheLineTimeOfTheLongestAnswer) {
  struct Case {
    std::int32_t limit, timeout, baud, stop;
    std::int64_t want;
  };
  const Case cases[] = {
      {516, 300, 9600, 1, 600 + 538},     // 5160 bits at 9600, rounded up
      {516, 300, 9600, 2, 600 + 592},     // 11 bits a byte
      {2305, 300, 115200, 1, 600 + 201},  // the default limit of a 1-byte reply
      {2304, 30000, 0, 1, 60000},         // no baud rate: the time-outs alone
      {0, 620, 9600, 1, 1240},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AnswerBound::WindowMs(c.limit, c.timeout, c.baud, c.stop), c.want) << c.limit << " " << c.baud;
}

}  // namespace
}  // namespace vexor
