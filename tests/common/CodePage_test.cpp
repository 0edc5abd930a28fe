#include "common/CodePage.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

TEST(CodePage, HighBytesDifferFromLatin1) {
  EXPECT_EQ(Win1252ToUtf8("\x80"), "€");
  EXPECT_EQ(Win1252ToUtf8("\x93x\x94"), "“x”");
  EXPECT_EQ(Win1252ToUtf8("Medi\xe7\xf5""es"), "Medições");
  EXPECT_EQ(Utf8ToWin1252("Configurações"), "Configura\xe7\xf5""es");
  EXPECT_EQ(Utf8ToWin1252("€"), "\x80");
}

TEST(CodePage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
}

TEST(CodePage, UnmappableAndMalformedBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToWin1252("a\xE2\x88\x9E" "b"), "a?b");  // infinity sign
  EXPECT_EQ(Utf8ToWin1252("φ"), "?");
  EXPECT_EQ(Utf8ToWin1252("\xC3"), "?");
  EXPECT_EQ(Utf8ToWin1252("\xFFz"), "?z");
}

}  // namespace
}  // namespace vexor
