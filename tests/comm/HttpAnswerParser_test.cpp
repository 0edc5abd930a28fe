// The HTTP answer reader: every answer whole and split into single bytes.
#include "comm/HttpAnswerParser.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

using R = HttpAnswerParser::Result;

struct Outcome {
  R result;
  int status;
  ByteString body;
  std::string error;
};

// Feeds the text in pieces of `step` bytes (0: whole), then the close when asked.
Outcome Parse(const std::string& text, std::size_t step, bool close = false, bool noBody = false) {
  HttpAnswerParser p;
  p.Reset(noBody);
  R r = R::NeedMore;
  // A step above the text's length sends it in one piece, and stays above zero for an empty text.
  // The loop stops at the first final result, so pieces after it are not fed; an empty text makes
  // no Feed call and leaves the verdict to FeedClose.
  if (step == 0) step = text.size() + 1;
  for (std::size_t i = 0; i < text.size() && r == R::NeedMore; i += step)
    r = p.Feed(std::string_view(text).substr(i, step));
  if (close && r == R::NeedMore) r = p.FeedClose();
  return {r, p.StatusCode(), p.Body(), p.Error()};
}

// status and body are compared for failed answers too: a status line that is refused leaves 0, and
// a body cut short keeps the bytes that arrived.
struct Case {
  const char* name;
  std::string text;
  bool close;
  R result;
  int status;
  ByteString body;
};

TEST(HttpAnswerParser, AnswersWholeAndByteByByte) {
  // 5 bytes and 21 fillers make 26, the 1a that the chunk's size line declares. A reader that
  // searched for the end text instead of counting would stop at its start.
  const ByteString chunkedData = "0\r\n\r\n" + std::string(21, 'x');  // chunk data that looks like an end
  // The two cap rows ask for the same size: 16777217 is 1000001 in hex, one byte more than 16 MiB.
  // They fail with no body byte sent, so the declared size is enough to refuse them.
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, R::Complete, 200, "hello"},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, R::Complete, 200, ""},
      {"case of names", "HTTP/1.1 200 OK\r\ncontent-LENGTH:3\r\n\r\nabc", false, R::Complete, 200, "abc"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
       false, R::Complete, 200, "abcdefghijklmnopqrstuvwxyz"},
      {"chunked small hex, ext, trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;x=y\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nX-T: 1\r\n\r\n",
       false, R::Complete, 200, "abcdefghijklmnopqrstuvwxyz"},
      {"chunk data holding the end text",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\n" + chunkedData + "\r\n0\r\n\r\n", false,
       R::Complete, 200, chunkedData},
      {"100 then 200", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
       R::Complete, 200, "ok"},
      {"HTTP/1.0 until close", "HTTP/1.0 200 OK\r\n\r\nall of it", true, R::Complete, 200, "all of it"},
      {"404 with body", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", false, R::Complete, 404, "nope"},
      {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", true, R::Failed, 200, "abc"},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, R::Failed, 200, ""},
      {"chunk without its CR LF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n", false, R::Failed,
       200, "ab"},
      {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n", false, R::Failed, 200, ""},
      {"length overflow", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", false, R::Failed, 200,
       ""},
      {"length over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n", false, R::Failed, 200, ""},
      {"chunk over the cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000001\r\n", false, R::Failed, 200,
       ""},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", false, R::Failed, 200, ""},
      {"bad status line", "HTTP/2 200\r\n\r\n", false, R::Failed, 0, ""},
      {"no header colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", false, R::Failed, 200, ""},
      {"nothing at all", "", true, R::Failed, 0, ""},
  };
  for (const Case& c : cases) {
    // Single bytes put a split inside every CR LF, size line and header name; 7 makes pieces that
    // end at varying places. The outcome must be the same for each step.
    for (std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      const Outcome o = Parse(c.text, step, c.close);
      EXPECT_EQ(o.result, c.result) << c.name << " step " << step << " " << o.error;
      EXPECT_EQ(o.status, c.status) << c.name << " step " << step;
      EXPECT_EQ(o.body, c.body) << c.name << " step " << step;
    }
  }
}

TEST(HttpAnswerParser, HeadersConnectionAndLeftover) {
  HttpAnswerParser p;
  p.Reset();
  ASSERT_EQ(p.Feed("HTTP/1.1 200 OK\r\nConnection: Close\r\nX-A: 1\r\nx-a: 2\r\nContent-Length: 1\r\n\r\nZHTTP"),
            R::Complete);
  EXPECT_TRUE(p.ConnectionClose());
  EXPECT_EQ(p.Headers("X-A"), (std::vector<std::string>{"1", "2"}));
  // The declared length takes Z alone; the HTTP behind it belongs to no body and is held as
  // leftover.
  EXPECT_EQ(p.Leftover(), "HTTP");
  p.Reset();
  ASSERT_EQ(p.Feed("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n"), R::Complete);
  EXPECT_FALSE(p.ConnectionClose());
  EXPECT_EQ(p.Version(), "HTTP/1.0");
  p.Reset();
  ASSERT_EQ(p.Feed("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"), R::Complete);
  // Without a Connection header an HTTP/1.0 answer means close; the keep-alive above overrode
  // that.
  EXPECT_TRUE(p.ConnectionClose());
  // A CONNECT answer has no body even without a length.
  p.Reset(true);
  EXPECT_EQ(p.Feed("HTTP/1.1 200 Connection established\r\n\r\n"), R::Complete);
  // A refused CONNECT carries a body: it is read before the answer ends.
  p.Reset(true);
  EXPECT_EQ(p.Feed("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 4\r\n\r\n"), R::NeedMore);
  EXPECT_EQ(p.Feed("nope"), R::Complete);
  EXPECT_EQ(p.Body(), "nope");
}

TEST(HttpAnswerParser, HeaderBlockIsBounded) {
  HttpAnswerParser p;
  p.Reset();
  R r = p.Feed("HTTP/1.1 200 OK\r\n");
  // Each line is 1005 bytes and no blank line ever ends the headers, so about 100 KB would be
  // taken if the parser had no bound; the loop ends early once it fails.
  const std::string line = "X: " + std::string(1000, 'a') + "\r\n";
  for (int i = 0; i < 100 && r == R::NeedMore; ++i) r = p.Feed(line);
  EXPECT_EQ(r, R::Failed);
}

TEST(HttpAnswerParser, SinkTakesTheBodyBeyondTheCap) {
  HttpAnswerParser p;
  std::uint64_t seen = 0;
  p.SetBodySink([&](std::string_view d) {
    seen += d.size();
    return true;
  });
  // The cap of 4 is below the 10 bytes declared, yet the answer completes because the sink takes
  // them and Body stays empty. Sink and cap are set before Reset and must outlast it.
  p.SetMaxBody(4);
  p.Reset();
  EXPECT_EQ(p.Feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"), R::Complete);
  EXPECT_EQ(seen, 10u);
  EXPECT_TRUE(p.Body().empty());
}

}  // namespace
}  // namespace vexor
