// The TCP server transport with devices that connect in over loopback.
#include "comm/xConnectionTCPServer.h"

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <cerrno>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "comm/modSocketManager.h"
#include "fake_unit_fixture.h"
#include "socket_fixture.h"

namespace vexor {
namespace {

using test::FakeUnit;
using test::RunFor;
using test::RunUntil;

// A device that connects to the listening port and answers the requests
// that name it ("A?" -> "A!ok"); `first` is sent as soon as it connects.
struct TcpDevice {
  TcpDevice(char id, std::uint16_t port, std::string first = {}) {
    Answer(id);
    if (!first.empty()) {
      // Connected and written before the event loop turns again, so `first`
      // is on the line before the server can have sent anything.
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool sent = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                        ::send(fd, first.data(), first.size(), 0) == static_cast<ssize_t>(first.size());
      EXPECT_TRUE(sent) << std::strerror(errno);
      if (sent) {
        s.setSocketDescriptor(fd);
      } else if (fd >= 0) {
        ::close(fd);
      }
      return;
    }
    s.connectToHost(QHostAddress::LocalHost, port);
  }
  void Answer(char id) {
    // Requests are two bytes; a stalled loop may read several at once.
    QObject::connect(&s, &QTcpSocket::readyRead, [this, id] {
      pending += s.readAll().toStdString();
      for (; pending.size() >= 2; pending.erase(0, 2))
        if (pending[0] == id) s.write(std::string{id, '!', 'o', 'k'}.c_str(), 4);
    });
    QObject::connect(&s, &QTcpSocket::disconnected, [this] { dropped = true; });
  }
  QTcpSocket s;
  std::string pending;
  bool dropped = false;
};

class TcpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SocketManagerInit();
    port = test::UnusedPort();
    for (auto [u, id] : {std::pair{&a, 'A'}, std::pair{&b, 'B'}}) {
      u->pars.ConnType = ConnTypeTcpServer;
      u->pars.Port = port;
      // Long enough that a loaded machine still answers in time; units whose
      // device is on the other connection wait it out.
      u->pars.Timeout = 2000;
      u->next.Message = std::string{id, '?'};
      u->next.ResponseLength = 4;
    }
    t.LocalPort(port);
  }
  void TearDown() override {
    t.Terminate();
    SocketManagerTerminate();
  }
  static std::size_t Good(const FakeUnit& u) {
    std::size_t n = 0;
    for (const auto& x : u.answers) n += (!x.timeout && x.bytes.size() == 4 && x.bytes[1] == '!');
    return n;
  }
  test::SocketManagerStarted started;
  std::uint16_t port = 0;
  FakeUnit a, b;
  xConnectionTCPServer t;
};

TEST_F(TcpServerTest, TwoDevicesAtOnceEachPollEveryUnit) {
  t.AddClient(a, false, false);
  t.AddClient(b, false, false);
  ASSERT_TRUE(RunUntil([&] { return t.IsListening(); }));
  EXPECT_EQ(t.ListeningPort(), port);
  TcpDevice da('A', port), db('B', port);
  ASSERT_TRUE(RunUntil([&] { return Good(a) >= 2 && Good(b) >= 2; }, 60000))
      << "answers/good: a " << a.answers.size() << "/" << Good(a) << ", b " << b.answers.size() << "/" << Good(b);
  EXPECT_EQ(t.BusySlots(), 2u);
  // A unit whose device is on the other connection times out on this one.
  std::size_t timeouts = 0;
  for (const FakeUnit* u : {&a, &b})
    for (const auto& x : u->answers) timeouts += x.timeout;
  EXPECT_GT(timeouts, 0u);
  for (const FakeUnit* u : {&a, &b}) {
    for (const auto& x : u->answers) EXPECT_TRUE(x.timeout || x.bytes[0] == u->next.Message[0]);
  }
}

// A unit whose pass overlaps itself would be served on two connections at once.
struct PassCountingUnit : FakeUnit {
  int open = 0;
  int overlaps = 0;
  NextMessage ConnGetNextMessage() override {
    overlaps += open > 0;
    ++open;
    return FakeUnit::ConnGetNextMessage();
  }
  ResponseOutcome ConnProcessResponse(const ByteString& r, std::int32_t n, bool timeout) override {
    --open;
    return FakeUnit::ConnProcessResponse(r, n, timeout);
  }
};

TEST_F(TcpServerTest, AUnitIsServedOnOneConnectionAtATime) {
  PassCountingUnit u;
  u.pars.ConnType = ConnTypeTcpServer;
  u.pars.Port = port;
  u.pars.Timeout = 2000;
  u.next.Message = "A?";
  u.next.ResponseLength = 4;
  // Passes of three exchanges: the connection in a pass keeps the unit to its end.
  int exchanges = 0;
  u.decide = [&exchanges](const FakeUnit::Answer&) {
    ResponseOutcome o;
    o.Finished = ++exchanges % 3 == 0;
    return o;
  };
  t.AddClient(u, false, false);
  t.AddClient(b, false, false);
  ASSERT_TRUE(RunUntil([&] { return t.IsListening(); }));
  TcpDevice d1('A', port), d2('A', port);
  ASSERT_TRUE(RunUntil([&] { return t.BusySlots() == 2u && Good(u) >= 6; }, 60000));
  EXPECT_EQ(u.overlaps, 0);
  t.Terminate();
}

// All connections taken: the one silent longest gives way to the new one
// (a device that reconnects while its half-open old connection holds the slot).
TEST_F(TcpServerTest, AConnectionOverTheCapReplacesTheOneSilentLongest) {
  a.pars.Timeout = b.pars.Timeout = 400;
  t.AddClient(a, false, false);
  t.AddClient(b, false, false);
  ASSERT_TRUE(RunUntil([&] { return t.IsListening(); }));
  TcpDevice talker('A', port);
  ASSERT_TRUE(RunUntil([&] { return Good(a) >= 1; }));
  TcpDevice halfOpen('X', port);
  ASSERT_TRUE(RunUntil([&] { return t.BusySlots() == 2u; }));
  // The talker answers again after the silent one connected.
  const std::size_t before = Good(a);
  ASSERT_TRUE(RunUntil([&] { return Good(a) > before; }, 60000));
  TcpDevice back('B', port);
  ASSERT_TRUE(RunUntil([&] { return halfOpen.dropped; }, 60000));
  EXPECT_FALSE(talker.dropped);
  ASSERT_TRUE(RunUntil([&] { return Good(b) >= 1; }, 60000));
  EXPECT_FALSE(back.dropped);
  EXPECT_EQ(t.BusySlots(), 2u);
}

// One unit: the port's only connection is replaced by a new one.
TEST_F(TcpServerTest, ANewConnectionTakesTheOnlySlot) {
  t.AddClient(a, false, false);
  ASSERT_TRUE(RunUntil([&] { return t.IsListening(); }));
  TcpDevice first('A', port);
  ASSERT_TRUE(RunUntil([&] { return Good(a) >= 1; }));
  TcpDevice second('A', port);
  ASSERT_TRUE(RunUntil([&] { return first.dropped; }));
  EXPECT_FALSE(second.dropped);
  const std::size_t before = Good(a);
  ASSERT_TRUE(RunUntil([&] { return Good(a) > before; }));
  EXPECT_EQ(t.BusySlots(), 1u);
}

// Ending the transport from inside a unit's event frees the slot whose call
// is running only once that call has returned (the sanitizers watch).
TEST_F(TcpServerTest, TerminateFromInsideAUnitEvent) {
  a.decide = [&](const FakeUnit::Answer&) {
    t.Terminate();
    ResponseOutcome o;
    o.Finished = true;
    return o;
  };
  t.AddClient(a, false, false);
  t.AddClient(b, false, false);
  ASSERT_TRUE(RunUntil([&] { return t.IsListening(); }));
  TcpDevice d('A', port);
  ASSERT_TRUE(RunUntil([&] { return !a.answers.empty(); }));
  RunFor(50);
  EXPECT_EQ(t.ClientCount(), 0u);
  EXPECT_EQ(t.SlotCount(), 0u);
  EXPECT_FALSE(t.IsListening());
  EXPECT_EQ(a.ConnStats().Attempts, 0);
  ASSERT_TRUE(RunUntil([&] { return d.dropped; }));
}

// A unit destroyed while a connection serves it leaves the port's list at
// once and is never called again.
TEST_F(TcpServerTest, ADestroyedUnitLeavesTheList) {
  auto c = std::make_unique<FakeUnit>();
  c->pars = a.pars;
  c->next.Message = "C?";
  c->next.ResponseLength = 4;
  c->pars.Timeout = 15000;
  t.AddClient(*c, false, false);
  t.AddClient(b, false, false);
  ASSERT_TRUE(RunUntil([&] { return t.IsListening(); }));
  TcpDevice d('B', port);
  ASSERT_TRUE(RunUntil([&] { return c->ConnStatus() == 2; }));
  c.reset();
  EXPECT_EQ(t.ClientCount(), 1u);
  TcpDevice again('B', port);
  ASSERT_TRUE(RunUntil([&] { return Good(b) >= 1; }, 60000));
}

TEST_F(TcpServerTest, ADeviceThatSpeaksFirstDoesNotAnswerForTheFirstUnit) {
  t.AddClient(a, false, false);
  ASSERT_TRUE(RunUntil([&] { return t.IsListening(); }));
  TcpDevice d('A', port, "HELLO");
  ASSERT_TRUE(RunUntil([&] { return !a.answers.empty(); }));
  EXPECT_EQ(a.answers[0].bytes, "A!ok");
}

TEST_F(TcpServerTest, AConnectionThatNeverAnswersIsClosedAfterTwoCycles) {
  a.pars.Timeout = b.pars.Timeout = 400;  // nothing answers: only the wait is shortened
  t.AddClient(a, false, false);
  t.AddClient(b, false, false);
  ASSERT_TRUE(RunUntil([&] { return t.IsListening(); }));
  TcpDevice mute('X', port);
  ASSERT_TRUE(RunUntil([&] { return mute.dropped; }, 60000));
  EXPECT_EQ(a.answers.size(), 2u);
  EXPECT_EQ(b.answers.size(), 2u);
  EXPECT_EQ(a.ConnStatus(), 0);
  EXPECT_EQ(t.BusySlots(), 0u);
}

TEST_F(TcpServerTest, APortInUseIsTriedAgainAfterTenSeconds) {
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::AnyIPv4, port));
  t.AddClient(a, false, false);
  ASSERT_TRUE(RunUntil([&] { return t.ListenRetryMs() == xConnectionTCPServer::kRelistenMs; }));
  EXPECT_FALSE(t.IsListening());
  squatter.close();
  t.ListeningTick();  // the timer's tick, without waiting ten seconds
  EXPECT_TRUE(t.IsListening());
}

TEST_F(TcpServerTest, RemovingTheLastUnitStopsListening) {
  t.AddClient(a, false, false);
  ASSERT_TRUE(RunUntil([&] { return t.IsListening(); }));
  t.RemoveClient(a);  // no connection open: at once
  EXPECT_EQ(t.ClientCount(), 0u);
  EXPECT_FALSE(t.IsListening());
  TcpDevice late('A', port);
  ASSERT_TRUE(RunUntil([&] { return late.dropped || late.s.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(TcpServerTest, RemovalWithAConnectionOpenTakesEffectAtOnce) {
  t.AddClient(a, false, false);
  t.AddClient(b, false, false);
  ASSERT_TRUE(RunUntil([&] { return t.IsListening(); }));
  TcpDevice d('A', port);
  ASSERT_TRUE(RunUntil([&] { return Good(a) >= 1; }));
  t.RemoveClient(b);
  EXPECT_EQ(t.ClientCount(), 1u);
  EXPECT_EQ(b.ConnStatus(), 0);
  EXPECT_EQ(b.resets, 1);
}

TEST_F(TcpServerTest, AUnitRemovedAtAnotherConnectionsTickIsAskedNothingMore) {
  a.pars.Timeout = 15000;  // its exchange is still open when the removal is made
  t.AddClient(a, false, false);
  t.AddClient(b, false, false);
  ASSERT_TRUE(RunUntil([&] { return t.IsListening(); }));
  TcpDevice x('X', port);
  ASSERT_TRUE(RunUntil([&] { return a.ConnStatus() == 2; }));
  TcpDevice y('B', port);  // its connection waits for A, then takes the removal
  ASSERT_TRUE(RunUntil([&] { return t.BusySlots() == 2u; }));
  t.RemoveClient(a);
  ASSERT_TRUE(RunUntil([&] { return t.ClientCount() == 1u; }));
  ASSERT_TRUE(RunUntil([&] { return x.dropped; }));
  EXPECT_TRUE(a.answers.empty());
  EXPECT_EQ(a.ConnStatus(), 0);
  EXPECT_EQ(a.resets, 1);
}

TEST_F(TcpServerTest, PortsAreNeverFolded) {
  t.LocalPort(40000);
  EXPECT_EQ(t.LocalPort(), 40000);
  t.LocalPort(-5);
  EXPECT_EQ(t.LocalPort(), -1);
}

}  // namespace
}  // namespace vexor
