// The HTTP client against the scripted loopback server: request lines,
// answers of every framing delivered whole and byte by byte, keep-alive,
// closes, the silence time-out, Basic and NTLM authentication, and TLS.
#include "comm/xHttp.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <filesystem>
#include <fstream>

#include "comm/WebBodyCoding.h"
#include "comm/modNtlm.h"
#include "comm/modSocketManager.h"
#include "common/moduleCRC16.h"
#include "http_fixture.h"
#include "socket_fixture.h"
#include "support/TempDir.h"
#include "web_test_util.h"

namespace vexor {
namespace {

using test::HttpFixture;
using test::HttpReply;
using test::HttpSeen;
using test::RunUntil;

struct Completed {
  std::int32_t result;
  std::string description;
  std::int64_t sent;
  std::int64_t received;
};

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SocketManagerInit();
    http = std::make_unique<xHttp>();
    http->SetTaskCompleted([this](std::int32_t r, const std::string& d, std::int64_t s, std::int64_t rc) {
      done.push_back({r, d, s, rc});
    });
    http->SetTaskProgress([this](std::int64_t a, std::int64_t b) { progress.emplace_back(a, b); });
    http->HTTPServerUserAgent("VexorMondrel 0.0.162 ACME");
  }
  void TearDown() override {
    http.reset();
    SocketManagerTerminate();
  }
  std::string Url(const HttpFixture& f, const std::string& path = "/0.0.162/Unit_Vexor.asp") {
    return "http://127.0.0.1:" + std::to_string(f.Port()) + path;
  }
  // Sends and waits for the outcome.
  Completed Exchange(std::int32_t method, const ByteString& body, const std::string& url, bool keepAlive = true,
                     int limitMs = 60000) {
    const std::size_t before = done.size();
    http->SendRequest(method, body, url, keepAlive);
    if (!RunUntil([&] { return done.size() > before; }, limitMs)) return {-1, "no outcome", 0, 0};
    return done.back();
  }

  std::unique_ptr<xHttp> http;
  std::vector<Completed> done;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

HttpReply Ok(const ByteString& body, const std::string& extra = "") {
  return {"HTTP/1.1 200 OK\r\n" + extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
}

TEST(HttpUrl, SplitsSchemeHostPortAndPath) {
  struct Case {
    const char* url;
    bool valid;
    const char* scheme;
    const char* host;
    std::uint16_t port;
    const char* path;
  };
  const Case cases[] = {
      {"http://h.example/0.0.162/P.asp", true, "http", "h.example", 0, "/0.0.162/P.asp"},
      {"https://h.example:8443/x", true, "https", "h.example", 8443, "/x"},
      {"h.example/a/b", true, "http", "h.example", 0, "/a/b"},
      {"http://h.example", true, "http", "h.example", 0, "/"},
      {"http://[::1]:81/x", true, "http", "::1", 81, "/x"},
      {"http://h:0/x", false, "", "", 0, ""},
      {"http://h:65536/x", false, "", "", 0, ""},
      {"http://u:p@h/x", false, "", "", 0, ""},
      {"ftp://h/x", false, "", "", 0, ""},
      {"http://h/x\r\nX-Injected: 1", false, "", "", 0, ""},
      {"http:///x", false, "", "", 0, ""},
  };
  for (const Case& c : cases) {
    const HttpUrlParts p = SplitHttpUrl(c.url);
    EXPECT_EQ(p.Valid, c.valid) << c.url;
    if (!c.valid) continue;
    EXPECT_EQ(p.Scheme, c.scheme) << c.url;
    EXPECT_EQ(p.Host, c.host) << c.url;
    EXPECT_EQ(p.Port, c.port) << c.url;
    EXPECT_EQ(p.Path, c.path) << c.url;
  }
}

TEST(HttpAuthScheme, ChallengesOfTheHeaderBlockOfTheRightSide) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"HTTP/1.1 401 x\r\nWWW-Authenticate: Basic realm=\"r\"\r\nWWW-Authenticate: NTLM\r\n\r\n", 3},
      {"HTTP/1.1 401 x\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n", 2},
      {"HTTP/1.1 401 x\r\nWWW-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n\r\n", 3},
      {"HTTP/1.1 407 x\r\nProxy-Authenticate: Negotiate, NTLM\r\n\r\n", 1},
      {"HTTP/1.1 407 x\r\nProxy-Authenticate: Basic realm=\"a, b\"\r\n\r\n", 0},
      {"HTTP/1.1 407 x\r\nProxy-Authenticate: Negotiate\r\n\r\n", -1},
      {"HTTP/1.1 401 x\r\nProxy-Authenticate: Basic\r\n\r\n", -1},
      {"HTTP/1.1 401 x\r\nContent-Length: 23\r\n\r\nWWW-Authenticate: Basic", -1},
  };
  for (const auto& [text, scheme] : cases) {
    xHttp http;
    http.GetAuthScheme(std::string_view(text));
    EXPECT_EQ(http.AuthenticationScheme(), scheme) << text;
    // Any other status leaves the scheme as it was.
    http.GetAuthScheme(std::string_view("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_EQ(http.AuthenticationScheme(), scheme) << text;
  }
}

TEST_F(HttpTest, PostComposesTheLinesInOrderAndDecodesTheAnswer) {
  HttpFixture f;
  f.Handler = [](const HttpSeen&) { return Ok(EncodeBody("pong", 1)); };
  const Completed c = Exchange(1, "ping", Url(f));
  ASSERT_EQ(c.result, 0) << c.description;
  EXPECT_EQ(c.description, "");
  ASSERT_EQ(f.Requests.size(), 1u);
  const ByteString coded = EncodeBody("ping", 1);
  const std::string port = std::to_string(f.Port());
  EXPECT_EQ(f.Requests[0].Head, "POST /0.0.162/Unit_Vexor.asp HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                    "\r\nContent-Type: application/octet-stream\r\nUser-Agent: VexorMondrel 0.0.162 "
                                    "ACME\r\nContent-Length: " +
                                    std::to_string(coded.size()) + "\r\nConnection: Keep-Alive\r\n\r\n");
  EXPECT_EQ(f.Requests[0].Body, coded);
  // The answer keeps its CRC: decoding removes nothing.
  EXPECT_EQ(http->HTTPServerResponse(), "pong" + Crc16ModbusString("pong"));
  EXPECT_EQ(c.sent, static_cast<std::int64_t>(f.Requests[0].Head.size() + coded.size()));
  EXPECT_GT(c.received, 0);
  // One progress for a POST, at its end.
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].first, progress[0].second);
}

// A numeric server address is connected to as it is, never looked up, and
// the failure names it; so does one through the proxy.
TEST_F(HttpTest, AFailedRequestNamesTheAddressItWentTo) {
  const std::uint16_t port = test::UnusedPort();
  const Completed refused = Exchange(1, "x", "http://127.0.0.1:" + std::to_string(port) + "/p.asp");
  EXPECT_EQ(refused.result, 1);
  EXPECT_EQ(refused.description, "SockConnect error.");
  EXPECT_EQ(http->PeerAddress(), "127.0.0.1:" + std::to_string(port));
  const Completed invalid = Exchange(1, "x", "http://user:secret@127.0.0.1/p.asp");
  EXPECT_EQ(invalid.description, "Invalid address.");
  EXPECT_EQ(http->PeerAddress().find("secret"), std::string::npos) << http->PeerAddress();
  http->ProxyServerEnabled(true);
  http->ProxyServerIP("127.0.0.1");
  http->ProxyServerPort(port);
  const Completed proxied = Exchange(1, "x", "http://10.1.2.3:8080/p.asp");
  EXPECT_EQ(proxied.description, "SockConnect error.");
  EXPECT_EQ(http->PeerAddress(), "proxy 127.0.0.1:" + std::to_string(port));
  http->ProxyServerEnabled(false);
}

struct AnswerCase {
  const char* name;
  ByteString answer;
  std::int32_t result;
  const char* description;
  ByteString body;  // decoded under scheme 0
};

TEST_F(HttpTest, EveryAnswerWholeAndByteByByte) {
  const ByteString tricky = "0\r\n\r\n" + std::string(21, 'z');
  const AnswerCase cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", 0, "", "abc"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
       0, "", "abcdefghijklmnopqrstuvwxyz"},
      {"chunk holding the end text",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\n" + tricky + "\r\n0\r\n\r\n", 0, "", tricky},
      {"continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 0, "", "ok"},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0, "", ""},
      {"400", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", 1, "Bad Request", ""},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno", 1, "Object Not Found", ""},
      {"500", "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n", 1, "Internal Server Error", ""},
      {"504", "HTTP/1.1 504 Late\r\nContent-Length: 0\r\n\r\n", 1, "Gateway Timeout", ""},
      {"503", "HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n", 1, "HTTP status 503.", ""},
      {"no length", "HTTP/1.1 200 OK\r\nX: y\r\n\r\nabc", 1, "Unsupported header.", ""},
      {"bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nqq\r\n", 1, "Bad chunk size.", ""},
  };
  http->HTTPServerEncodingScheme(0);
  for (const AnswerCase& c : cases) {
    for (bool split : {false, true}) {
      HttpFixture f;
      f.Handler = [&](const HttpSeen&) { return HttpReply{c.answer, split}; };
      const bool absolute = http->HTTPServerAbsoluteURL();
      const Completed o = Exchange(1, "", Url(f));
      EXPECT_EQ(o.result, c.result) << c.name << " split " << split;
      EXPECT_EQ(o.description, c.description) << c.name << " split " << split;
      if (c.result == 0) {
        EXPECT_EQ(http->HTTPServerResponse(), c.body) << c.name;
      } else {
        // The answer text as far as it was read.
        const ByteString& text = http->HTTPServerResponse();
        EXPECT_FALSE(text.empty()) << c.name;
        EXPECT_EQ(c.answer.compare(0, text.size(), text), 0) << c.name;
      }
      EXPECT_EQ(http->HTTPServerAbsoluteURL(), std::string(c.name) == "400" ? !absolute : absolute) << c.name;
    }
  }
}

TEST_F(HttpTest, GetReportsProgressAndKeepsItsMethodThroughA401) {
  test::TempDir dir;
  const auto certs = test::MakeTestCertificates(dir.path());
  ASSERT_TRUE(certs.Ok) << certs.Error;
  HttpFixture f(&certs.Server);
  const ByteString file(1000, 'u');
  f.Handler = [&](const HttpSeen& s) {
    if (s.Headers.count("authorization") == 0)
      return HttpReply{"HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n"};
    HttpReply r = Ok(file);
    r.ByteByByte = true;
    return r;
  };
  http->HTTPServerEncodingScheme(0);
  http->ProxyServerUserName("alice");
  http->ProxyServerPassword("s3cret");
  const std::string url = "https://localhost:" + std::to_string(f.Port()) + "/update/Setup.bin";
  http->HTTPServerUrl(url);
  const Completed c = Exchange(0, "", url, false, 60000);
  ASSERT_EQ(c.result, 0) << c.description;
  EXPECT_EQ(http->HTTPServerResponse(), file);
  ASSERT_EQ(f.Requests.size(), 2u);
  EXPECT_EQ(f.Requests[1].Method, "GET");
  EXPECT_EQ(f.Requests[1].Headers["authorization"], "Basic " + Base64Encode("alice:s3cret", false));
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{1000}, std::int64_t{1000}));
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);
  // Server Basic is not kept: the next request goes without credentials.
  EXPECT_EQ(Exchange(0, "", "", false).result, 0);
  EXPECT_EQ(f.Requests[2].Headers.count("authorization"), 0u);
}

TEST_F(HttpTest, DownloadStreamsToAFileReplacedOnlyWhenWhole) {
  test::TempDir dir;
  const std::string target = (dir / "Setup.bin").string();
  ByteString file(20000, '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  HttpFixture f;
  bool missing = false;
  f.Handler = [&](const HttpSeen&) {
    return missing ? HttpReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!"} : Ok(file);
  };
  http->HTTPServerEncodingScheme(0);
  http->HTTPServerDownloadFile(target);
  http->SetTaskProgress(nullptr);
  ASSERT_EQ(Exchange(0, "", Url(f, "/update/Setup.bin"), false).result, 0);
  EXPECT_TRUE(http->HTTPServerResponse().empty());
  std::ifstream in(target, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, file);
  // A failed download leaves the old file and no part file.
  missing = true;
  EXPECT_EQ(Exchange(0, "", "", false).description, "Object Not Found");
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(std::filesystem::file_size(target), file.size());
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));
}

TEST_F(HttpTest, DownloadOverItsLimitFailsAndLeavesNoPartFile) {
  test::TempDir dir;
  const std::string target = (dir / "Setup.bin").string();
  {
    std::ofstream old(target, std::ios::binary);
    old << "old";
  }
  const ByteString file(500, 'd');
  std::string chunked;
  for (std::size_t at = 0; at < file.size(); at += 100) chunked += "64\r\n" + file.substr(at, 100) + "\r\n";
  chunked += "0\r\n\r\n";
  struct {
    const char* name;
    ByteString answer;
    bool byteByByte;
  } cases[] = {
      {"announced length", Ok(file).Bytes, false},
      {"chunks beyond the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, false},
      // Each chunk small, and the last one crossing the limit.
      {"chunks in separate packets", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, true},
  };
  http->HTTPServerEncodingScheme(0);
  http->HTTPServerDownloadFile(target);
  EXPECT_EQ(http->HTTPServerDownloadLimit(), 256u * 1024u * 1024u);
  http->HTTPServerDownloadLimit(499);
  http->SetTaskProgress(nullptr);
  for (const auto& c : cases) {
    HttpFixture f;
    f.Handler = [&](const HttpSeen&) { return HttpReply{c.answer, c.byteByByte}; };
    const Completed done = Exchange(0, "", Url(f, "/update/Setup.bin"), false);
    EXPECT_EQ(done.result, 1) << c.name;
    EXPECT_EQ(done.description, "Answer too long.") << c.name;
    EXPECT_FALSE(std::filesystem::exists(target + ".part")) << c.name;
    EXPECT_EQ(std::filesystem::file_size(target), 3u) << c.name;
  }
  // At the limit it is whole.
  http->HTTPServerDownloadLimit(500);
  HttpFixture f;
  f.Handler = [&](const HttpSeen&) { return HttpReply{cases[1].answer}; };
  ASSERT_EQ(Exchange(0, "", Url(f, "/update/Setup.bin"), false).result, 0);
  EXPECT_EQ(std::filesystem::file_size(target), file.size());
  // A download abandoned halfway leaves no part file either.
  HttpFixture half;
  half.Handler = [&](const HttpSeen&) {
    return HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + file.substr(0, 100)};
  };
  http->SendRequest(0, "", Url(half, "/update/Setup.bin"), false);
  ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(target + ".part"); }));
  http->CloseConnection();
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));
  EXPECT_EQ(std::filesystem::file_size(target), file.size());
}

TEST_F(HttpTest, KeepAliveReuseIdleCloseAndRetryOnADroppedConnection) {
  HttpFixture f;
  int answered = 0;
  bool dropNext = false;
  f.Handler = [&](const HttpSeen&) {
    if (dropNext) {
      dropNext = false;
      return HttpReply{"", false, true};
    }
    ++answered;
    return Ok("x");
  };
  http->HTTPServerEncodingScheme(0);
  ASSERT_EQ(Exchange(1, "a", Url(f)).result, 0);
  ASSERT_EQ(Exchange(1, "b", "").result, 0);
  EXPECT_EQ(f.Connections, 1);
  // The server drops the idle connection: nothing is reported.
  f.CloseConnections();
  test::RunFor(200);
  EXPECT_EQ(done.size(), 2u);
  ASSERT_EQ(Exchange(1, "c", "").result, 0);
  EXPECT_EQ(f.Connections, 2);
  // Dropped as the request arrives, with no answer byte: once more on a new connection.
  dropNext = true;
  const Completed c = Exchange(1, "d", "");
  EXPECT_EQ(c.result, 0) << c.description;
  EXPECT_EQ(f.Connections, 3);
  EXPECT_EQ(answered, 4);
}

TEST_F(HttpTest, ConnectionCloseAndHttp10) {
  HttpFixture f;
  f.Handler = [](const HttpSeen&) { return Ok("x", "Connection: close\r\n"); };
  http->HTTPServerEncodingScheme(0);
  ASSERT_EQ(Exchange(1, "", Url(f)).result, 0);
  ASSERT_EQ(Exchange(1, "", "").result, 0);
  EXPECT_EQ(f.Connections, 2);
  HttpFixture g;
  g.Handler = [](const HttpSeen&) { return HttpReply{"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx"}; };
  ASSERT_EQ(Exchange(1, "", Url(g)).result, 0);
  ASSERT_EQ(Exchange(1, "", "").result, 0);
  EXPECT_NE(g.Requests[1].Head.find(" HTTP/1.0\r\n"), std::string::npos);
}

// 65536 + p masked to 16 bits would be p, the port that listens here.
TEST_F(HttpTest, PortsOutsideTheRangeAreRefusedNotMasked) {
  HttpFixture f;
  f.Handler = [](const HttpSeen&) { return Ok("x"); };
  http->HTTPServerEncodingScheme(0);
  http->HTTPServerPort(65536 + f.Port());
  Completed c = Exchange(1, "", "http://127.0.0.1/0.0.162/Unit_Vexor.asp");
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.description, "Invalid address.");
  http->HTTPServerPort(80);
  http->ProxyServerEnabled(true);
  http->ProxyServerIP("127.0.0.1");
  http->ProxyServerPort(65536 + f.Port());
  c = Exchange(1, "", "http://server.invalid:8081/x");
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.description, "Invalid proxy.");
  EXPECT_EQ(f.Connections, 0);
}

TEST_F(HttpTest, SilenceTimesOutAndCloseConnectionAbandons) {
  HttpFixture f;
  f.Handler = [](const HttpSeen&) { return HttpReply{"", false, false, true}; };
  http->HTTPServerTimeout(0);
  http->HTTPServerTimeout(3601);
  EXPECT_EQ(http->HTTPServerTimeout(), 30);
  http->HTTPServerTimeout(1);
  const Completed c = Exchange(1, "", Url(f), true, 30000);
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.description, "Timeout.");
  // Room for a loaded machine to get the request out before the time-out,
  // which would come within the wait below if the close left it running.
  http->HTTPServerTimeout(3);
  http->SendRequest(1, "", "", true);
  ASSERT_TRUE(RunUntil([&] { return f.Requests.size() == 2; }));
  http->CloseConnection();
  test::RunFor(4000);
  EXPECT_EQ(done.size(), 1u);
}

// A server that trickles its answer never leaves a second of silence, yet
// the request ends as a time-out within its whole-request bound; an answer
// that trickles but comes whole within that bound is taken.
TEST_F(HttpTest, ATricklingAnswerTimesOutWithinItsWholeBound) {
  HttpFixture f;
  const ByteString endless = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + ByteString(100000, 'x');
  const ByteString slow = Ok("hello").Bytes;
  bool trickleForever = true;
  f.Handler = [&](const HttpSeen&) {
    HttpReply r{trickleForever ? endless : slow};
    r.ByteByByte = true;
    r.ByteEveryMs = trickleForever ? 200 : 40;
    return r;
  };
  http->HTTPServerTimeout(1);
  http->HTTPServerEncodingScheme(0);
  QElapsedTimer clock;
  clock.start();
  const Completed c = Exchange(0, "", Url(f), true, 30000);
  const auto took = clock.elapsed();
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.description, "Timeout.");
  EXPECT_GE(took, 1000 * xHttp::kWholeRequestTimeouts - 100);
  EXPECT_LT(took, 1000 * xHttp::kWholeRequestTimeouts + 5000);
  // About 1.5 s of bytes 40 ms apart: longer than one time-out, well within
  // the whole bound.
  trickleForever = false;
  const Completed ok = Exchange(0, "", Url(f), false, 30000);
  EXPECT_EQ(ok.result, 0) << ok.description;
  EXPECT_EQ(http->HTTPServerResponse(), "hello");
}

TEST_F(HttpTest, BasicRefusalAndChallengesOnlyFromHeaders) {
  test::TempDir dir;
  const auto certs = test::MakeTestCertificates(dir.path());
  ASSERT_TRUE(certs.Ok) << certs.Error;
  const auto tlsUrl = [](const HttpFixture& g) {
    return "https://localhost:" + std::to_string(g.Port()) + "/0.0.162/Unit_Vexor.asp";
  };
  HttpFixture f(&certs.Server);
  f.Handler = [](const HttpSeen&) {
    return HttpReply{"HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n"};
  };
  http->ProxyServerUserName("alice");
  http->ProxyServerPassword("wrong");
  http->HTTPServerUrl(tlsUrl(f));
  Completed c = Exchange(1, "", tlsUrl(f));
  EXPECT_EQ(c.description, "Authentication error.");
  EXPECT_EQ(f.Requests.size(), 2u);
  EXPECT_EQ(http->AuthenticationState(), 0);
  // A scheme named only in the body, Negotiate only, or a 407 from a server
  // that is not the configured proxy: refused at once.
  const ByteString bodyOnly = "WWW-Authenticate: Basic";
  const ByteString answers[] = {
      "HTTP/1.1 401 No\r\nContent-Length: " + std::to_string(bodyOnly.size()) + "\r\n\r\n" + bodyOnly,
      "HTTP/1.1 401 No\r\nWWW-Authenticate: Negotiate\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 407 No\r\nProxy-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n",
  };
  for (const ByteString& a : answers) {
    HttpFixture g;
    g.Handler = [&](const HttpSeen&) { return HttpReply{a}; };
    c = Exchange(1, "", Url(g));
    EXPECT_EQ(c.description, "Authentication error.") << a;
    EXPECT_EQ(g.Requests.size(), 1u) << a;
  }
  // Basic credentials met by an NTLM challenge end at once instead of
  // waiting for the time-out.
  HttpFixture h(&certs.Server);
  h.Handler = [](const HttpSeen& s) {
    return HttpReply{
        "HTTP/1.1 401 No\r\nWWW-Authenticate: " + std::string(s.Headers.count("authorization") ? "NTLM" : "Basic") +
        "\r\nContent-Length: 0\r\n\r\n"};
  };
  http->HTTPServerUrl(tlsUrl(h));
  c = Exchange(1, "", tlsUrl(h), true, 15000);  // well inside the 30 s time-out
  EXPECT_EQ(c.description, "Authentication error.");
  EXPECT_EQ(h.Requests.size(), 2u);
}

TEST_F(HttpTest, ProxyBasicStaysInForceWithItsProxyOnly) {
  const auto handler = [](const HttpSeen& s) {
    if (s.Headers.count("proxy-authorization") == 0)
      return HttpReply{"HTTP/1.1 407 No\r\nProxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 0\r\n\r\n"};
    return Ok("ok");
  };
  HttpFixture first, second;
  first.Handler = handler;
  second.Handler = handler;
  http->HTTPServerEncodingScheme(0);
  http->ProxyServerEnabled(true);
  http->ProxyServerIP("127.0.0.1");
  http->ProxyServerPort(first.Port());
  http->ProxyServerUserName("alice");
  http->ProxyServerPassword("s3cret");
  const std::string url = "http://server.invalid/0.0.162/Unit_Vexor.asp";
  ASSERT_EQ(Exchange(1, "", url, false).result, 0);
  ASSERT_EQ(Exchange(1, "", url, false).result, 0);
  ASSERT_EQ(first.Requests.size(), 3u);
  EXPECT_EQ(first.Requests[2].Headers["proxy-authorization"], "Basic " + Base64Encode("alice:s3cret", false));
  // Another proxy never sees them unasked.
  http->ProxyServerPort(second.Port());
  ASSERT_EQ(Exchange(1, "", url, false).result, 0);
  ASSERT_EQ(second.Requests.size(), 2u);
  EXPECT_EQ(second.Requests[0].Headers.count("proxy-authorization"), 0u);
  // Nor does the server once the proxy is switched off.
  HttpFixture server;
  http->ProxyServerEnabled(false);
  ASSERT_EQ(Exchange(1, "", Url(server), false).result, 0);
  ASSERT_EQ(server.Requests.size(), 1u);
  EXPECT_EQ(server.Requests[0].Headers.count("proxy-authorization"), 0u);
}

// An NTLM peer serving the published challenge and checking the NTLMv2
// proof of the authenticate message; as a server (401) or a proxy (407).
struct NtlmPeer {
  bool proxy = false;
  std::string password = "Password";
  int authenticated = 0;
  std::vector<int> connections;
  ByteString body;

  static ByteString Challenge() {
    ByteString m("NTLMSSP\0", 8);
    m += Bytes({2, 0, 0, 0, 12, 0, 12, 0, 56, 0, 0, 0, 0x05, 0x82, 0x81, 0x00});
    m += test::Unhex("0123456789abcdef");
    m += ByteString(8, '\0');
    const ByteString info = test::Unhex("02000c0044006f006d00610069006e0001000c0053006500720076006500720000000000");
    m += Bytes({static_cast<int>(info.size()), 0, static_cast<int>(info.size()), 0, 68, 0, 0, 0});
    m += ByteString(8, '\0');
    m += Utf8ToUtf16LeDomain();
    m += info;
    return m;
  }
  static ByteString Utf8ToUtf16LeDomain() { return vexor::Utf8ToUtf16Le("Domain"); }

  bool ProofOk(const ByteString& m) const {
    auto u16 = [&](std::size_t p) {
      return static_cast<std::uint8_t>(m[p]) | (static_cast<std::uint8_t>(m[p + 1]) << 8);
    };
    auto u32 = [&](std::size_t p) { return u16(p) | (u16(p + 2) << 16); };
    if (m.size() < 64 || u32(8) != 3) return false;
    const std::size_t ntLen = u16(20), ntOff = u32(24);
    if (ntOff + ntLen > m.size() || ntLen < 16 + 28) return false;
    const ByteString nt = m.substr(ntOff, ntLen);
    const ByteString owf = NtOwfV2(NtHash(password), "User", "Domain");
    const ByteString expected = NtlmV2Response(owf, test::Unhex("0123456789abcdef"), nt.substr(16));
    return expected == nt && m.substr(u32(16), 24) == ByteString(24, '\0');
  }

  HttpReply Answer(const HttpSeen& s) {
    const std::string mine = proxy ? "proxy-authorization" : "authorization";
    const std::string code = proxy ? "407" : "401";
    const std::string header = proxy ? "Proxy-Authenticate" : "WWW-Authenticate";
    connections.push_back(s.Connection);
    const auto it = s.Headers.find(mine);
    if (it == s.Headers.end())
      return {"HTTP/1.1 " + code + " x\r\n" + header + ": NTLM\r\n" + header +
              ": Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n"};
    const ByteString m = Base64Decode(it->second.substr(5));
    if (m.size() >= 12 && m[8] == 1)
      return {"HTTP/1.1 " + code + " x\r\n" + header + ": NTLM " + Base64Encode(Challenge(), false) +
              "\r\nContent-Length: 4\r\n\r\nnope"};
    if (!ProofOk(m)) return {"HTTP/1.1 " + code + " x\r\n" + header + ": NTLM\r\nContent-Length: 0\r\n\r\n"};
    ++authenticated;
    body = s.Body;
    return Ok("welcome");
  }
};

// A server's challenge through a plain proxy: the server forms, and only
// NTLM, since Basic would hand the password to whoever is on the way.
TEST_F(HttpTest, ServerChallengeThroughAProxyGetsServerForms) {
  NtlmPeer peer;
  HttpFixture proxy;
  bool basicOnly = false;
  proxy.Handler = [&](const HttpSeen& s) {
    if (basicOnly)
      return HttpReply{"HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n"};
    return peer.Answer(s);
  };
  http->HTTPServerEncodingScheme(0);
  http->HTTPServerAbsoluteURL(true);
  http->ProxyServerEnabled(true);
  http->ProxyServerIP("127.0.0.1");
  http->ProxyServerPort(proxy.Port());
  http->ProxyServerUserName("User");
  http->ProxyServerDomain("Domain");
  http->ProxyServerPassword("Password");
  const std::string url = "http://server.invalid:8081/0.0.162/Unit_Vexor.asp";
  http->HTTPServerUrl(url);
  const Completed c = Exchange(1, "", url, false);
  ASSERT_EQ(c.result, 0) << c.description;
  ASSERT_EQ(proxy.Requests.size(), 3u);
  EXPECT_EQ(proxy.Requests[0].Target, url);
  EXPECT_EQ(proxy.Requests[0].Headers["host"], "server.invalid:8081");
  EXPECT_EQ(proxy.Requests[0].Headers["proxy-connection"], "Close");
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(proxy.Requests[i].Headers["connection"], "Keep-Alive");
    EXPECT_EQ(proxy.Requests[i].Headers["authorization"].rfind("NTLM ", 0), 0u);
    EXPECT_EQ(proxy.Requests[i].Headers.count("proxy-authorization"), 0u);
    EXPECT_EQ(proxy.Requests[i].Headers.count("proxy-connection"), 0u);
  }
  // Setting the proxy port renews the kept connection; server credentials
  // are not kept, so the 401 comes again and its negotiation takes another
  // connection.
  http->ProxyServerPort(proxy.Port());
  ASSERT_EQ(Exchange(1, "", url, true).result, 0);
  EXPECT_EQ(proxy.Connections, 4);
  // Basic in the clear: refused, nothing sent.
  basicOnly = true;
  const std::size_t before = proxy.Requests.size();
  EXPECT_EQ(Exchange(1, "", url, true).description, "Authentication error.");
  ASSERT_EQ(proxy.Requests.size(), before + 1);
  EXPECT_EQ(proxy.Requests.back().Headers.count("authorization"), 0u);
}

// Only the configured server gets an answer to its own challenge, and Basic
// only over TLS: another address (a per-unit address from a server answer,
// or whoever answers a plain connection) collects nothing.
TEST_F(HttpTest, ServerCredentialsGoOnlyToTheConfiguredServer) {
  test::TempDir dir;
  const auto certs = test::MakeTestCertificates(dir.path());
  ASSERT_TRUE(certs.Ok) << certs.Error;
  const auto basic = [](const HttpSeen& s) {
    if (s.Headers.count("authorization") == 0)
      return HttpReply{"HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n"};
    return Ok("in");
  };
  NtlmPeer peer;
  const auto ntlm = [&](const HttpSeen& s) { return peer.Answer(s); };
  HttpFixture tlsBasic(&certs.Server), plainBasic, plainNtlm;
  tlsBasic.Handler = basic;
  plainBasic.Handler = basic;
  plainNtlm.Handler = ntlm;
  const auto at = [](const char* scheme, const char* host, const HttpFixture& f) {
    return std::string(scheme) + "://" + host + ":" + std::to_string(f.Port()) + "/0.0.162/Unit_Vexor.asp";
  };
  struct {
    const char* name;
    std::string configured;
    std::string asked;
    HttpFixture* server;
    std::size_t requests;  // 1: refused with nothing sent
  } cases[] = {
      {"Basic over TLS from the configured host", at("https", "localhost", tlsBasic),
       at("https", "localhost", tlsBasic), &tlsBasic, 2},
      {"Basic in the clear from the configured host", at("http", "localhost", plainBasic),
       at("http", "localhost", plainBasic), &plainBasic, 1},
      {"Basic from another host", at("https", "localhost", tlsBasic), at("http", "127.0.0.1", plainBasic), &plainBasic,
       1},
      {"NTLM from the configured host", at("http", "LOCALHOST", plainNtlm), at("http", "localhost", plainNtlm),
       &plainNtlm, 3},
      {"NTLM from another host", at("http", "localhost", plainNtlm), at("http", "127.0.0.1", plainNtlm), &plainNtlm, 1},
      {"no configured server", "", at("https", "localhost", tlsBasic), &tlsBasic, 1},
  };
  http->HTTPServerEncodingScheme(0);
  http->ProxyServerUserName("User");
  http->ProxyServerDomain("Domain");
  http->ProxyServerPassword("Password");
  for (const auto& c : cases) {
    http->HTTPServerUrl(c.configured);
    c.server->Requests.clear();
    const Completed done = Exchange(1, "", c.asked, false);
    EXPECT_EQ(done.result, c.requests == 1 ? 1 : 0) << c.name << ": " << done.description;
    ASSERT_EQ(c.server->Requests.size(), c.requests) << c.name;
    if (c.requests == 1) {
      EXPECT_EQ(done.description, "Authentication error.") << c.name;
      EXPECT_EQ(c.server->Requests[0].Headers.count("authorization"), 0u) << c.name;
    }
  }
}

TEST_F(HttpTest, NtlmV2WithServerAndProxy) {
  for (bool proxy : {false, true}) {
    NtlmPeer peer;
    peer.proxy = proxy;
    HttpFixture f;
    f.Handler = [&](const HttpSeen& s) { return peer.Answer(s); };
    http->HTTPServerEncodingScheme(0);
    http->ProxyServerUserName("User");
    http->ProxyServerDomain("Domain");
    http->ProxyServerWorkstation("WS");
    http->ProxyServerPassword("Password");
    std::string url = Url(f);
    http->HTTPServerUrl(url);
    if (proxy) {
      http->ProxyServerEnabled(true);
      http->ProxyServerIP("127.0.0.1");
      http->ProxyServerPort(f.Port());
      url = "http://server.invalid/0.0.162/Unit_Vexor.asp";
    }
    const Completed c = Exchange(1, "payload", url);
    ASSERT_EQ(c.result, 0) << proxy << " " << c.description;
    EXPECT_EQ(peer.authenticated, 1);
    EXPECT_EQ(peer.body, "payload");
    ASSERT_EQ(f.Requests.size(), 3u);
    // Negotiate on a new connection without a body; authenticate on the same.
    EXPECT_EQ(f.Requests[1].Headers["content-length"], "0");
    EXPECT_TRUE(f.Requests[1].Body.empty());
    EXPECT_NE(f.Requests[1].Connection, f.Requests[0].Connection);
    EXPECT_EQ(f.Requests[2].Connection, f.Requests[1].Connection);
    EXPECT_EQ(f.Requests[2].Headers.count(proxy ? "authorization" : "proxy-authorization"), 0u);
    // A wrong password: three requests, then the error.
    http->ProxyServerPassword("Wrong");
    f.Requests.clear();
    const Completed w = Exchange(1, "payload", "");
    EXPECT_EQ(w.description, "Authentication error.");
    EXPECT_EQ(f.Requests.size(), 3u);
    http->ProxyServerEnabled(false);
  }
}

TEST_F(HttpTest, NtlmProxyOnAConnectTunnel) {
  test::TempDir dir;
  const auto certs = test::MakeTestCertificates(dir.path());
  ASSERT_TRUE(certs.Ok) << certs.Error;
  HttpFixture server(&certs.Server);
  server.Handler = [](const HttpSeen&) { return Ok(EncodeBody("inside", 1)); };
  NtlmPeer peer;
  peer.proxy = true;
  HttpFixture proxy;
  proxy.Handler = [&](const HttpSeen& s) {
    HttpReply r = peer.Answer(s);
    if (r.Bytes.rfind("HTTP/1.1 200", 0) == 0)
      return HttpReply{"HTTP/1.1 200 Connection established\r\n\r\n", false, false, false, server.Port()};
    // The refusals' bodies come apart from their heads.
    r.ByteByByte = true;
    return r;
  };
  http->ProxyServerUserName("User");
  http->ProxyServerDomain("Domain");
  http->ProxyServerWorkstation("WS");
  http->ProxyServerPassword("Password");
  http->ProxyServerEnabled(true);
  http->ProxyServerIP("127.0.0.1");
  http->ProxyServerPort(proxy.Port());
  const std::string authority = "localhost:" + std::to_string(server.Port());
  const std::string url = "https://" + authority + "/0.0.162/Unit_Vexor.asp";
  // The refusals come byte by byte: time enough for a loaded machine.
  Completed c = Exchange(1, "payload", url, true, 20000);
  ASSERT_EQ(c.result, 0) << c.description;
  EXPECT_EQ(http->HTTPServerResponse().substr(0, 6), "inside");
  EXPECT_EQ(peer.authenticated, 1);
  ASSERT_EQ(proxy.Requests.size(), 3u);
  for (const HttpSeen& r : proxy.Requests) {
    EXPECT_EQ(r.Method, "CONNECT");
    EXPECT_EQ(r.Target, authority);
  }
  // Negotiate on a new connection; authenticate, and then the tunnel, on it.
  EXPECT_NE(proxy.Requests[1].Connection, proxy.Requests[0].Connection);
  EXPECT_EQ(proxy.Requests[2].Connection, proxy.Requests[1].Connection);
  ASSERT_EQ(server.Requests.size(), 1u);
  EXPECT_EQ(server.Requests[0].Headers.count("proxy-authorization"), 0u);
  EXPECT_EQ(server.Requests[0].Body, EncodeBody("payload", 1));
  // The next request goes through the open tunnel.
  c = Exchange(1, "again", "");
  ASSERT_EQ(c.result, 0) << c.description;
  EXPECT_EQ(proxy.Requests.size(), 3u);
  EXPECT_EQ(server.Requests.size(), 2u);
  // A wrong password on a new tunnel: three CONNECTs, then the error.
  http->ProxyServerPassword("Wrong");
  http->ProxyServerPort(proxy.Port());
  c = Exchange(1, "payload", "", true, 20000);
  EXPECT_EQ(c.description, "Authentication error.");
  EXPECT_EQ(proxy.Requests.size(), 6u);
  EXPECT_EQ(server.Requests.size(), 2u);
}

TEST_F(HttpTest, NtlmTimeOutMidwayLeavesNoHalfState) {
  NtlmPeer peer;
  HttpFixture f;
  bool silentOnNegotiate = true;
  f.Handler = [&](const HttpSeen& s) {
    if (silentOnNegotiate && s.Headers.count("authorization")) {
      silentOnNegotiate = false;
      return HttpReply{"", false, false, true};
    }
    return peer.Answer(s);
  };
  http->HTTPServerEncodingScheme(0);
  http->HTTPServerTimeout(1);
  http->ProxyServerUserName("User");
  http->ProxyServerDomain("Domain");
  http->ProxyServerPassword("Password");
  http->HTTPServerUrl(Url(f));
  EXPECT_EQ(Exchange(1, "", Url(f), true, 30000).description, "Timeout.");
  // The next request starts the exchange again and succeeds (with time for a loaded machine).
  http->HTTPServerTimeout(30);
  const Completed c = Exchange(1, "", "");
  EXPECT_EQ(c.result, 0) << c.description;
  EXPECT_EQ(peer.authenticated, 1);
}

TEST_F(HttpTest, HttpsVerifiesCertificateAndHostName) {
  test::TempDir dir;
  const auto certs = test::MakeTestCertificates(dir.path());
  ASSERT_TRUE(certs.Ok) << certs.Error;
  HttpFixture f(&certs.Server);
  f.Handler = [](const HttpSeen&) { return Ok(EncodeBody("secure", 1)); };
  const std::string port = std::to_string(f.Port());
  Completed c = Exchange(1, "hello", "https://localhost:" + port + "/0.0.162/Unit_Vexor.asp");
  ASSERT_EQ(c.result, 0) << c.description;
  EXPECT_EQ(http->HTTPServerResponse().substr(0, 6), "secure");
  ASSERT_EQ(f.Requests.size(), 1u);
  EXPECT_EQ(f.Requests[0].Body, EncodeBody("hello", 1));
  // The certificate names localhost only.
  c = Exchange(1, "hello", "https://127.0.0.1:" + port + "/0.0.162/Unit_Vexor.asp");
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.description, "TLS error.");
  EXPECT_EQ(f.Requests.size(), 1u);
}

}  // namespace
}  // namespace vexor
