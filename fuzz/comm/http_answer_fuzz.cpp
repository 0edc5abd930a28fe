// The HTTP answer reader on arbitrary bytes, as an answer to a request or to
// a CONNECT: no crash, and splitting the bytes at a point chosen by the input
// gives the same outcome as feeding them whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comm/HttpAnswerParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cut = data[0] % size;
  const bool connect = (data[0] & 0x80) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  vexor::HttpAnswerParser whole;
  whole.Reset(connect);
  auto a = whole.Feed(text);
  if (a == vexor::HttpAnswerParser::Result::NeedMore) a = whole.FeedClose();
  vexor::HttpAnswerParser split;
  split.Reset(connect);
  auto b = split.Feed(text.substr(0, cut));
  if (b == vexor::HttpAnswerParser::Result::NeedMore) b = split.Feed(text.substr(cut));
  if (b == vexor::HttpAnswerParser::Result::NeedMore) b = split.FeedClose();
  if (a != b || whole.Body() != split.Body() || whole.StatusCode() != split.StatusCode()) std::abort();
  return 0;
}
