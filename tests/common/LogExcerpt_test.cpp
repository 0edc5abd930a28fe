/*
 * Checks that log excerpts come out as printable text on one line and are cut at a byte limit.
 */
#include "common/LogExcerpt.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

TEST(LogExcerpt, NoByteCanEndTheLineOrForgeAnother) {
  using namespace std::string_literals;
  // The s suffix builds the string by its length, so the zero byte near the end does not cut it
  // short.
  const std::string forged = "HTTP/1.1 500 x\r\n\r\nerro\n2026.12.14 10:00:00.000: Conectado\x1b[2J\\x0a\x00\xE7"s;
  const std::string e = LogExcerpt(forged);
  EXPECT_EQ(e, "HTTP/1.1 500 x\\r\\n\\r\\nerro\\n2026.12.14 10:00:00.000: Conectado\\x1B[2J\\\\x0a\\x00\\xE7");
  for (const char c : e) {
    EXPECT_GE(static_cast<unsigned char>(c), 0x20);
    EXPECT_LE(static_cast<unsigned char>(c), 0x7E);
  }
}

TEST(LogExcerpt, BoundedWithTheWholeLengthNamed) {
  EXPECT_EQ(LogExcerpt("abcdef", 6), "abcdef");
  EXPECT_EQ(LogExcerpt("abcdefg", 6), "abcdef ... (7 bytes)");
  EXPECT_EQ(LogExcerpt("", 6), "");
  const std::string big(1 << 20, '\n');
  const std::string e = LogExcerpt(big);
  // The limit counts bytes before escaping: each kept newline becomes two characters.
  EXPECT_EQ(e.size(), 2 * kLogExcerptBytes + std::string(" ... (1048576 bytes)").size());
}

}  // namespace
}  // namespace vexor
