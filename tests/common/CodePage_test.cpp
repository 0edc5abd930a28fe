#include "common/CodePage.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

TEST(CodePage, HighBytesDifferFromLatin1) {
  EXPECT_EQ(Win1252ToUtf8("\x80"), "€");
  EXPECT_EQ(Win1252ToUtf8("\x93x\x94"), "“x”");
  EXPECT_EQ(Win1252ToUtf8("Medi\xe7\xf5"
                          "es"),
            "Medições");
  EXPECT_EQ(Utf8ToWin1252("Configurações"),
            "Configura\xe7\xf5"
            "es");
  EXPECT_EQ(Utf8ToWin1252("€"), "\x80");
}

TEST(CodePage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
}

TEST(CodePage, UnmappableAndMalformedBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToWin1252("a\xE2\x88\x9E"
                          "b"),
            "a?b");  // infinity sign
  EXPECT_EQ(Utf8ToWin1252("φ"), "?");
  EXPECT_EQ(Utf8ToWin1252("\xC3"), "?");
  EXPECT_EQ(Utf8ToWin1252("\xFFz"), "?z");
}

TEST(CodePage, OverlongSurrogateAndOutOfRangeSequencesBecomeOneQuestionMark) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {std::string("a\xC0\x80"
                   "b"),
       "a?b"},                    // overlong NUL
      {"\xC1\xBF", "?"},          // overlong DEL
      {"\xE0\x80\xAF", "?"},      // overlong "/"
      {"\xE0\x9F\xBF", "?"},      // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", "?"},  // overlong U+FFFF
      {"\xED\xA0\x80", "?"},      // surrogate U+D800
      {"\xED\xBF\xBF", "?"},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80", "?"},  // U+110000
      {"\xF7\xBF\xBF\xBF", "?"},  // beyond any plane
      {"\xE2\x82"
       "x",
       "?x"},                                  // truncated euro sign
      {"\xF0\x9F\x98", "?"},                   // truncated at the end
      {"\x80\xBF", "??"},                      // stray continuation bytes
      {"\xC2\xA0\xDF\xBF", "\xA0?"},           // shortest forms still pass
      {"\xEF\xBF\xBD\xF4\x8F\xBF\xBF", "??"},  // valid but unmappable
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWin1252(c.in), c.out) << testing::PrintToString(c.in);
}

}  // namespace
}  // namespace vexor
