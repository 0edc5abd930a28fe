// Sockets against loopback peers: callback order, deferred failures, close
// handling and the registry.
#include "comm/cSocket.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "comm/modSocketManager.h"
#include "socket_fixture.h"

namespace vexor {
namespace {

// An empty label fails the lookup at once, without asking a name server.
constexpr const char* kUnresolvable = "no..such-host.invalid";

using test::RecordingListener;
using test::RunFor;
using test::RunUntil;

// Sets up a loopback server as the far end for the sockets under test. Connections, bytes and
// callbacks need RunUntil or RunFor to turn the event loop, so a check placed before the first of
// these sees just what the calls left behind synchronously.
class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SocketManagerInit();
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&peer, &QTcpServer::newConnection, [this] {
      // A new connection replaces conn, while fromUs goes on collecting across all of them, so
      // bytes leaking from an earlier connection would spoil a later comparison.
      conn = peer.nextPendingConnection();
      QObject::connect(conn, &QTcpSocket::readyRead, [this] { fromUs += conn->readAll().toStdString(); });
    });
  }
  // The sockets are locals of the test bodies, so they are already destroyed when the manager is
  // terminated here.
  void TearDown() override { SocketManagerTerminate(); }

  QTcpServer peer;
  QTcpSocket* conn = nullptr;
  std::string fromUs;
  RecordingListener l;
};

TEST_F(SocketTest, BytesQueuedBeforeTheConnectionGoOutAheadOfThoseSentOnConnect) {
  auto s = SocketCreate(l);
  l.onConnect = [](cSocket& me) { me.Send("second"); };
  s->Connect("127.0.0.1", peer.serverPort());
  s->Send("first-");
  // No loop turn has run yet, so the bytes sent above can only be waiting in the queue.
  EXPECT_EQ(s->Status(), cSocket::Connecting);
  ASSERT_TRUE(RunUntil([&] { return fromUs == "first-second" && l.Has("sent"); }));
  EXPECT_EQ(l.events.front(), "connect");
  EXPECT_EQ(s->Status(), cSocket::Connected);

  conn->write("reply");
  ASSERT_TRUE(RunUntil([&] { return l.received == "reply"; }));
  EXPECT_EQ(s->BytesBuffered(), 0);
}

TEST_F(SocketTest, BytesBeforeThePeersCloseAreDeliveredThenTheCloseWithoutError) {
  auto s = SocketCreate(l);
  s->Connect("127.0.0.1", peer.serverPort());
  // The two ends learn of the connection in no fixed order, and conn is dereferenced next, so both
  // are awaited.
  ASSERT_TRUE(RunUntil([&] { return conn != nullptr && s->Status() == cSocket::Connected; }));
  conn->write("last words");
  conn->flush();
  conn->disconnectFromHost();
  ASSERT_TRUE(RunUntil([&] { return l.Has("close"); }));
  RunFor(20);
  EXPECT_EQ(l.received, "last words");
  EXPECT_FALSE(l.Has("error"));
  EXPECT_EQ(l.events.back(), "close");
  EXPECT_EQ(s->Status(), cSocket::Closed);
}

TEST_F(SocketTest, FailuresComeFromALaterTurnOfTheLoopOnce) {
  struct Case {
    std::string host;
    std::uint16_t port;
    std::int32_t number;
    const char* text;
  };
  const Case cases[] = {
      {"127.0.0.1", test::UnusedPort(), kWsaEConnRefused, "SockConnect error."},
      {kUnresolvable, 5000, kWsaHostNotFound, "RESOLVE error."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    RecordingListener r;
    auto s = SocketCreate(r);
    s->Connect(c.host, c.port);
    // Connect must not call back from inside itself, even where the failure is known at once.
    EXPECT_TRUE(r.events.empty());
    ASSERT_TRUE(RunUntil([&] { return r.Has("error"); }, 60000));
    RunFor(20);
    // Comparing the whole list rules out a repeated error as well as a close following it.
    EXPECT_EQ(r.events, std::vector<std::string>{"error"});
    EXPECT_EQ(r.errorNumber, c.number);
    EXPECT_EQ(r.errorText, c.text);
    EXPECT_EQ(s->Status(), cSocket::Closed);
  }
}

// Only a name is looked up: whatever the toolkit answers for a dotted
// address, a connection to it that failed is not a failed lookup.
TEST(SocketFailureText, ALookupFailureIsSaidOnlyOfAName) {
  struct Case {
    QAbstractSocket::SocketError error;
    bool connecting;
    const char* host;
    const char* text;
  };
  // NetworkError on the same address reads as a connect failure while connecting and as a read
  // failure afterwards; a failed handshake keeps its own text although connecting is true.
  for (const Case& c : {Case{QAbstractSocket::HostNotFoundError, true, "central.example", "RESOLVE error."},
                        Case{QAbstractSocket::HostNotFoundError, true, "10.255.255.1", "SockConnect error."},
                        Case{QAbstractSocket::NetworkError, true, "10.255.255.1", "SockConnect error."},
                        Case{QAbstractSocket::SocketTimeoutError, true, "10.255.255.1", "SockConnect error."},
                        Case{QAbstractSocket::SslHandshakeFailedError, true, "central.example", "TLS error."},
                        Case{QAbstractSocket::NetworkError, false, "10.255.255.1", "FD_READ error."}}) {
    SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.error));
    EXPECT_STREQ(SocketFailureText(c.error, c.connecting, c.host), c.text);
  }
}

TEST_F(SocketTest, CloseDropsTheSendQueueSoNothingLeaksIntoTheNextConnection) {
  auto s = SocketCreate(l);
  s->Connect("127.0.0.1", test::UnusedPort());
  s->Send("stale");
  // The loop has not turned since Connect, so "stale" is still queued and the close has to discard
  // it in the same call.
  s->CloseConnection();
  EXPECT_EQ(s->BytesQueued(), 0);
  s->Connect("127.0.0.1", peer.serverPort());
  s->Send("fresh");
  // Had the old bytes survived, fromUs would read "stalefresh" and never match.
  ASSERT_TRUE(RunUntil([&] { return fromUs == "fresh"; }));
  RunFor(20);
  EXPECT_EQ(fromUs, "fresh");
  // A close by the owner makes no callback.
  s->CloseConnection();
  RunFor(20);
  EXPECT_FALSE(l.Has("close"));
}

TEST_F(SocketTest, ListenAcceptAndTalkBothWays) {
  RecordingListener serverSide;
  auto listening = SocketCreate(serverSide);
  std::unique_ptr<cSocket> accepted;
  // The request hands over the incoming connection as id, and a new socket takes it with Accept.
  // Both server-side sockets share one listener, so its records mix their events.
  serverSide.onRequest = [&](cSocket&, cSocket& id) {
    accepted = SocketCreate(serverSide);
    accepted->Accept(id);
  };
  listening->Listen("0.0.0.0", 0);
  ASSERT_EQ(listening->Status(), cSocket::Listening);

  auto client = SocketCreate(l);
  client->Connect("127.0.0.1", listening->LocalPort());
  client->Send("ping");
  ASSERT_TRUE(RunUntil([&] { return serverSide.received == "ping"; }));
  EXPECT_EQ(accepted->Status(), cSocket::Connected);
  accepted->Send("pong");
  ASSERT_TRUE(RunUntil([&] { return l.received == "pong"; }));

  // The peer's close reaches the accepted socket's owner, which may end it there.
  serverSide.onClose = [&](cSocket&) { accepted.reset(); };
  client->CloseConnection();
  ASSERT_TRUE(RunUntil([&] { return accepted == nullptr; }));
  // The accepted socket was destroyed inside its own callback; further turns would bring out
  // anything still pending for it.
  RunFor(20);
  EXPECT_FALSE(serverSide.Has("error"));
}

TEST_F(SocketTest, ListeningOnAPortInUseIsAReportedBindFailure) {
  auto s = SocketCreate(l);
  s->Listen("127.0.0.1", peer.serverPort());
  // The failure shows in the status at once, but its callback waits for the loop.
  EXPECT_EQ(s->Status(), cSocket::Closed);
  EXPECT_TRUE(l.events.empty());
  ASSERT_TRUE(RunUntil([&] { return l.Has("error"); }));
  EXPECT_EQ(l.errorText, "SockBind error.");
  EXPECT_EQ(l.errorNumber, kWsaEAddrInUse);
  // Listening may be tried again on the same object.
  s->Listen("127.0.0.1", 0);
  EXPECT_EQ(s->Status(), cSocket::Listening);
}

TEST_F(SocketTest, TheRegistryHoldsOnlyLiveSockets) {
  const std::size_t before = SocketRegistry().size();
  {
    std::vector<std::unique_ptr<cSocket>> many;
    for (int i = 0; i < 50; ++i) many.push_back(SocketCreate(l));
    EXPECT_EQ(SocketRegistry().size(), before + 50);
  }
  EXPECT_EQ(SocketRegistry().size(), before);
}

TEST_F(SocketTest, AnOwnerMayEndTheSocketFromItsErrorCallback) {
  RecordingListener r;
  std::unique_ptr<cSocket> s = SocketCreate(r);
  auto other = SocketCreate(l);
  // Records the error first and destroys the socket second, since me is a dangling reference after
  // the reset.
  struct Ender : RecordingListener {
    std::unique_ptr<cSocket>* target = nullptr;
    void Error(cSocket& me, std::int32_t n, const std::string& d) override {
      RecordingListener::Error(me, n, d);
      target->reset();
    }
  } ender;
  // Points to the variable and not to the socket, so it still fits after s is given the socket
  // that reports to ender.
  ender.target = &s;
  s = SocketCreate(ender);
  s->Connect("127.0.0.1", test::UnusedPort());
  other->Connect("127.0.0.1", test::UnusedPort());
  // The second socket fails as well and must still get its callback, although s is destroyed
  // during its own.
  ASSERT_TRUE(RunUntil([&] { return ender.Has("error") && l.Has("error"); }));
  EXPECT_EQ(s, nullptr);
}

}  // namespace
}  // namespace vexor
