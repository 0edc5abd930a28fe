// The TCP client transport against scripted loopback peers.
#include "comm/xConnectionTCPClient.h"

#include <gtest/gtest.h>

#include "comm/ConnTotals.h"
#include "comm/modSocketManager.h"
#include "fake_unit_fixture.h"
#include "socket_fixture.h"
#include "tcp_peer_fixture.h"

namespace vexor {
namespace {

// An empty label fails the lookup at once, without asking a name server.
constexpr const char* kXConnectionTCPClientUnresolvable = "no..such-host.invalid";

using test::FakeUnit;
using test::RunFor;
using test::RunUntil;

// Every test starts with the socket manager running and the totals at zero, and the shared
// transport is terminated before the manager is. Tests that make their own transport must
// terminate it themselves while its units are still alive.
class TcpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SocketManagerInit();
    // These totals live outside the fixture and would otherwise carry over from an earlier test.
    ConnRequestsTotal = 0;
    ConnErrorsTotal = 0;
  }
  void TearDown() override {
    t.Terminate();
    SocketManagerTerminate();
  }
  // The expected length counts the peer's prefix: "ok:AA" is 5 bytes. A length of 0 means that no
  // answer is awaited.
  void Prepare(FakeUnit& u, const std::string& host, std::uint16_t port, std::string request, std::int32_t expected) {
    u.pars.ConnType = ConnTypeTcpClient;
    u.pars.IpAddress = host;
    u.pars.Port = port;
    u.next.Message = std::move(request);
    u.next.ResponseLength = expected;
  }
  // Each request is answered with "ok:" and the request.
  test::SocketManagerStarted started;
  test::TcpPeer peer{[](const std::string& r) { return "ok:" + r; }};
  FakeUnit a, b;
  xConnectionTCPClient t;
};

TEST_F(TcpClientTest, UnitsOfOneHostShareAConnectionThatEndsWithTheCycle) {
  Prepare(a, "127.0.0.1", peer.Port(), "AA", 5);
  Prepare(b, "127.0.0.1", peer.Port(), "BB", 5);
  t.RemotePort(peer.Port());
  t.AddClient(a, false, false);
  t.AddClient(b, false, false);
  ASSERT_TRUE(RunUntil([&] { return a.answers.size() >= 2 && b.answers.size() >= 2; }));
  EXPECT_EQ(a.answers[0].bytes, "ok:AA");
  EXPECT_FALSE(a.answers[0].timeout);
  EXPECT_EQ(b.answers[0].bytes, "ok:BB");
  // One connection per cycle through the two units, closed at its end.
  EXPECT_GE(peer.accepted, 2);
  // Two answers each need two cycles and so two connections. The third cycle may already have
  // connected before the test looks.
  EXPECT_LE(peer.accepted, 3);
  EXPECT_EQ(a.statusHistory.front(), 1);  // connecting first
  EXPECT_EQ(a.ConnStats().Attempts, static_cast<double>(a.answers.size()));
  EXPECT_EQ(a.ConnStats().Errors, 0);
  EXPECT_EQ(a.ConnStats().BytesSent, 2.0 * a.answers.size());
}

// The two delays lie on either side of the limit: a pause of 1000 ms keeps the connection, 1001 ms
// closes it.
TEST_F(TcpClientTest, ALongPauseClosesTheConnectionAShortOneKeepsIt) {
  for (const std::int32_t delay : {1000, 1001}) {
    SCOPED_TRACE(delay);
    test::TcpPeer p{[](const std::string& r) { return "ok:" + r; }};
    xConnectionTCPClient client;
    FakeUnit a, b;
    Prepare(a, "127.0.0.1", p.Port(), "AA", 5);
    Prepare(b, "127.0.0.1", p.Port(), "BB", 5);
    // The pause after an answer is the Delay of the unit served next, so it is set on b to act
    // after a's answer.
    b.pars.Delay = delay;
    client.AddClient(a, false, false);
    client.AddClient(b, false, false);
    ASSERT_TRUE(RunUntil([&] { return a.answers.size() == 1; }));
    if (delay == 1000) {
      // Still far inside the 1000 ms pause, so the open connection is one being kept and not one
      // made for the next request.
      RunFor(50);
      EXPECT_TRUE(client.IsConnected());
    } else {
      EXPECT_TRUE(RunUntil([&] { return !client.IsConnected(); }));
    }
    client.Terminate();
  }
}

TEST_F(TcpClientTest, ARequestWithoutAnswerEndsWhenSent) {
  Prepare(a, "127.0.0.1", peer.Port(), "FIRE", 0);
  t.AddClient(a, false, false);
  ASSERT_TRUE(RunUntil([&] { return !a.answers.empty(); }));
  EXPECT_EQ(a.answers[0].length, 0);
  EXPECT_FALSE(a.answers[0].timeout);
  // Waited for separately, because the unit is finished once the request is sent, which can be
  // before the peer has read it.
  ASSERT_TRUE(RunUntil([&] { return !peer.requests.empty(); }));
  EXPECT_EQ(peer.requests[0], "FIRE");
}

TEST_F(TcpClientTest, RefusedOrUnknownHostCountsOneErrorPerAttemptAndRetries) {
  struct Case {
    std::string host;
    std::uint16_t port;
  };
  // One attempt fails at connecting, the other already at the name lookup; both must be counted
  // alike.
  for (const Case& c : {Case{"127.0.0.1", test::UnusedPort()}, Case{kXConnectionTCPClientUnresolvable, 502}}) {
    SCOPED_TRACE(c.host);
    xConnectionTCPClient client;
    FakeUnit a;
    Prepare(a, c.host, c.port, "AA", 5);
    client.AddClient(a, false, false);
    ASSERT_TRUE(RunUntil([&] { return a.ConnStats().Errors >= 3; }, 60000));
    // Ended before the counts are read, so that no new attempt can change them in between.
    client.Terminate();
    // The unit is never asked to decode anything: the failures are the transport's.
    EXPECT_TRUE(a.answers.empty());
    EXPECT_EQ(a.ConnStats().Attempts, a.ConnStats().Errors);
    EXPECT_EQ(a.ConnStats().BytesSent, 0);
    for (std::int32_t s : a.statusHistory) EXPECT_TRUE(s == 0 || s == 1) << s;
    // Asked again for each new attempt, 100 ms apart at least.
    ASSERT_GE(a.asked.size(), 3u);
    // The 5 ms below the nominal 100 leave room for timer precision.
    EXPECT_GE(a.asked[2] - a.asked[1], std::chrono::milliseconds(95));
  }
}

TEST_F(TcpClientTest, SilenceIsATimeOutAndThePeersCloseAFailedExchange) {
  test::TcpPeer silent{[](const std::string&) { return std::string(); }};
  Prepare(a, "127.0.0.1", silent.Port(), "AA", 5);
  a.pars.Timeout = 80;
  a.decide = [](const FakeUnit::Answer&) {
    ResponseOutcome o;
    o.Error = true;
    return o;
  };
  t.AddClient(a, false, false);
  ASSERT_TRUE(RunUntil([&] { return !a.answers.empty(); }));
  EXPECT_TRUE(a.answers[0].timeout);
  ASSERT_TRUE(RunUntil([&] { return !silent.open.empty(); }));
  // Taken just before the peer closes, so that the next increase can be waited for.
  const double errors = a.ConnStats().Errors;
  const std::size_t answered = a.answers.size();
  silent.open.front()->disconnectFromHost();
  ASSERT_TRUE(RunUntil([&] { return a.ConnStats().Errors > errors; }));
  // The close itself was counted without asking the unit.
  EXPECT_LE(a.answers.size(), answered + 1);
  // Every exchange here failed, by time-out or by the close, so the totals must be equal; counting
  // a failure twice would break that.
  EXPECT_EQ(ConnErrorsTotal, ConnRequestsTotal);
}

TEST_F(TcpClientTest, PortsAreNeverFolded) {
  t.RemotePort(40000);
  EXPECT_EQ(t.RemotePort(), 40000);
  t.RemotePort(70000);
  // 70000 does not fit in 16 bits. It becomes -1 and not the 4464 that cutting off the high bits
  // would give.
  EXPECT_EQ(t.RemotePort(), -1);
  t.Terminate();
  EXPECT_EQ(t.RemotePort(), -1);
}

// A unit's event ends the transport in the middle of the exchange: nothing
// more is asked or counted, and the connection is closed.
TEST_F(TcpClientTest, TerminateFromInsideAUnitEvent) {
  Prepare(a, "127.0.0.1", peer.Port(), "AA", 5);
  Prepare(b, "127.0.0.1", peer.Port(), "BB", 5);
  a.decide = [&](const FakeUnit::Answer&) {
    // The transport is still inside the handling of this answer when it is ended. It must not
    // count the exchange afterwards, hence the 0 attempts expected below.
    t.Terminate();
    ResponseOutcome o;
    o.Finished = true;
    return o;
  };
  t.RemotePort(peer.Port());
  t.AddClient(a, false, false);
  t.AddClient(b, false, false);
  ASSERT_TRUE(RunUntil([&] { return !a.answers.empty(); }));
  // Leaves time for a wrongly queued request to b to show itself.
  RunFor(50);
  EXPECT_EQ(t.ClientCount(), 0u);
  EXPECT_TRUE(b.asked.empty());
  EXPECT_EQ(a.ConnStats().Attempts, 0);
  EXPECT_FALSE(t.IsConnected());
}

}  // namespace
}  // namespace vexor
