// The HTTP client through a real squid that asks for Basic credentials.
#include <gtest/gtest.h>

#include <cstdlib>

#include "comm/WebBodyCoding.h"
#include "comm/modSocketManager.h"
#include "comm/xHttp.h"
#include "http_fixture.h"
#include "socket_fixture.h"
#include "squid_fixture.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

using test::HttpFixture;
using test::HttpReply;
using test::HttpSeen;

class SquidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SquidProxy::Installed() && std::getenv("CI") == nullptr)
      GTEST_SKIP() << "squid or apache2-utils is not installed (scripts/deps.sh installs them)";
    const std::string why = squid.Start(dir.path(), "alice", "s3cret");
    ASSERT_EQ(why, "");
    SocketManagerInit();
    http = std::make_unique<xHttp>();
    http->SetTaskCompleted(
        [this](std::int32_t r, const std::string& d, std::int64_t, std::int64_t) { results.emplace_back(r, d); });
    http->HTTPServerTimeout(10);
    http->ProxyServerEnabled(true);
    http->ProxyServerIP("127.0.0.1");
    http->ProxyServerPort(squid.Port());
    http->ProxyServerUserName("alice");
    // A proxy wants the whole address in the request line.
    http->HTTPServerAbsoluteURL(true);
  }
  void TearDown() override {
    http.reset();
    SocketManagerTerminate();
  }
  std::pair<std::int32_t, std::string> Exchange(const std::string& url) {
    const std::size_t before = results.size();
    http->SendRequest(1, "ping", url, true);
    if (!test::RunUntil([&] { return results.size() > before; }, 60000)) return {-1, "no outcome"};
    return results.back();
  }

  test::TempDir dir;
  test::SquidProxy squid;
  std::unique_ptr<xHttp> http;
  std::vector<std::pair<std::int32_t, std::string>> results;
};

TEST_F(SquidTest, BasicCredentialsReachTheProxyOnly) {
  HttpFixture f;
  f.Handler = [](const HttpSeen&) {
    const ByteString body = EncodeBody("pong", 1);
    return HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
  };
  const std::string url = "http://127.0.0.1:" + std::to_string(f.Port()) + "/0.0.162/Unit_Vexor.asp";
  http->ProxyServerPassword("s3cret");
  auto r = Exchange(url);
  ASSERT_EQ(r.first, 0) << r.second;
  ASSERT_EQ(f.Requests.size(), 1u);
  EXPECT_EQ(f.Requests[0].Body, EncodeBody("ping", 1));
  EXPECT_EQ(f.Requests[0].Headers.count("proxy-authorization"), 0u);
  EXPECT_EQ(f.Requests[0].Headers.count("authorization"), 0u);
  EXPECT_EQ(http->HTTPServerResponse().substr(0, 4), "pong");
  // The accepted credentials go with the next request from its first attempt.
  r = Exchange(url);
  ASSERT_EQ(r.first, 0) << r.second;
  EXPECT_EQ(http->AuthenticationState(), 3);
  // A wrong password is refused by the proxy; nothing reaches the server.
  http->ProxyServerPassword("wrong");
  r = Exchange(url);
  EXPECT_EQ(r, std::make_pair(std::int32_t{1}, std::string("Authentication error.")));
  EXPECT_EQ(f.Requests.size(), 2u);
}

TEST_F(SquidTest, HttpsThroughTheTunnel) {
  const auto certs = test::MakeTestCertificates(dir / "certs");
  ASSERT_TRUE(certs.Ok) << certs.Error;
  HttpFixture f(&certs.Server);
  f.Handler = [](const HttpSeen&) {
    const ByteString body = EncodeBody("tunnelled", 1);
    return HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
  };
  http->ProxyServerPassword("s3cret");
  const auto r = Exchange("https://localhost:" + std::to_string(f.Port()) + "/0.0.162/Unit_Vexor.asp");
  ASSERT_EQ(r.first, 0) << r.second;
  ASSERT_EQ(f.Requests.size(), 1u);
  EXPECT_EQ(f.Requests[0].Headers.count("proxy-authorization"), 0u);
  EXPECT_EQ(http->HTTPServerResponse().substr(0, 9), "tunnelled");
}

}  // namespace
}  // namespace vexor
