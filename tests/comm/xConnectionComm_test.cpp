// The serial polling cycle against a pseudo-terminal whose far end the test plays.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "comm/AnswerBound.h"
#include "comm/ConnTotals.h"
#include "comm/SerialPortPath.h"
#include "comm/fake_unit_fixture.h"
#include "comm/xConnection.h"
#include "comm/xConnectionComm.h"
#include "common/PortNumberText.h"
#include "platform/SystemFolders.h"
#include "platform/moduleRegistry.h"
#include "support/ConfigHome.h"
#include "support/DataHome.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"
#include "units/framework/SerialPortFaults.h"

namespace vexor {
namespace {

using test::FakeUnit;
using namespace std::chrono_literals;

long Ms(FakeUnit::Clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

TEST(SerialAnswerTimeout, FormulaAndItsMend) {
  struct Case {
    std::int32_t timeout, baud, stop, request, expected, want;
  };
  const Case cases[] = {
      {0, 9600, 1, 0, 0, 620},                                 // the old formula for an empty exchange
      {0, 1200, 1, 0, 0, 1460},    {0, 19200, 1, 8, 27, 560},  // a short block: the old formula is longer
      {0, 9600, 1, 8, 253, 771},                               // 261 bytes x 10 bits at 9600 + 500
      {0, 2400, 1, 8, 253, 1587},                              // longer than 1152000 / 2400 + 500 = 980
      {0, 1200, 2, 8, 253, 2892},                              // 11 bits a byte with two stop bits
      {700, 1200, 1, 8, 253, 700},                             // a unit's own time-out holds
      {0, 0, 1, 8, 253, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SerialAnswerTimeoutMs(c.timeout, c.baud, c.stop, c.request, c.expected), c.want)
        << c.baud << " " << c.request << "+" << c.expected;
  }
}

class SerialCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pty.Ready()) VEXOR_SKIP_WITHOUT_PEER() << "socat is missing (scripts/deps.sh installs it)";
    SetSerialPortPath(kPort, pty.A());
    device = std::make_unique<test::RawPort>(pty.B());
    ASSERT_TRUE(device->IsOpen());
    ConnRequestsTotal = 0;
    ConnErrorsTotal = 0;
  }
  void TearDown() override { SetSerialPortPath(kPort, {}); }

  void Prepare(FakeUnit& u, const ByteString& request, std::int32_t expected) {
    u.pars.ConnType = ConnTypeSerial;
    u.pars.Port = kPort;
    u.pars.Baudrate = 9600;
    u.pars.StopBit = 1;
    // Answers end by their length; a loaded machine must not turn them into time-outs.
    u.pars.Timeout = 10000;
    u.next.Message = request;
    u.next.ResponseLength = expected;
  }

  static constexpr std::int32_t kPort = 7;
  test::TempDir dir;
  test::PtyPair pty{dir.path()};
  std::unique_ptr<test::RawPort> device;
};

TEST_F(SerialCycle, AnswerInPiecesEndsTheExchangeAndIsCounted) {
  FakeUnit u;
  Prepare(u, "ABC", 5);
  xConnectionComm comm;
  comm.CommPort(kPort);
  comm.AddClient(u, false, false);
  std::string seen;
  ASSERT_TRUE(test::RunUntil([&] { return (seen += device->ReadAvailable()).size() >= 3; }, 60000));
  EXPECT_EQ(seen, "ABC");
  EXPECT_EQ(u.ConnStatus(), 2);
  device->Write("12");
  test::RunFor(30);
  device->Write("3");
  test::RunFor(30);
  EXPECT_TRUE(u.answers.empty());
  device->Write("45");
  ASSERT_TRUE(test::RunUntil([&] { return !u.answers.empty(); }, 60000));
  EXPECT_EQ(u.answers[0].bytes, "12345");
  EXPECT_FALSE(u.answers[0].timeout);
  EXPECT_EQ(u.ConnStats().Attempts, 1);
  EXPECT_EQ(u.ConnStats().Errors, 0);
  EXPECT_EQ(u.ConnStats().BytesSent, 3);
  EXPECT_EQ(u.ConnStats().BytesReceived, 5);
  EXPECT_EQ(ConnRequestsTotal, 1);
  EXPECT_EQ(ConnErrorsTotal, 0);
  comm.Terminate();
}

TEST_F(SerialCycle, ARequestLongerThanTheLineTakesAtOnceArrivesWholeAndInOrder) {
  // Far beyond the pseudo-terminal's buffers: the first write is cut short and
  // the rest must follow, once, behind it.
  ByteString request;
  for (int i = 0; i < 300000; ++i) request.push_back(static_cast<char>('a' + i % 23));
  FakeUnit u;
  Prepare(u, request, 2);
  xConnectionComm comm;
  comm.CommPort(kPort);
  comm.AddClient(u, false, false);
  std::string seen;
  ASSERT_TRUE(test::RunUntil([&] { return (seen += device->ReadAvailable()).size() >= request.size(); }, 60000));
  test::RunFor(30);
  seen += device->ReadAvailable();
  EXPECT_TRUE(seen == request) << seen.size() << " bytes";
  device->Write("ok");
  ASSERT_TRUE(test::RunUntil([&] { return !u.answers.empty(); }, 60000));
  EXPECT_EQ(u.answers[0].bytes, "ok");
  EXPECT_EQ(u.ConnStats().BytesSent, static_cast<double>(request.size()));
  comm.Terminate();
}

TEST_F(SerialCycle, ExtraBytesRestartTheAnswerTimerInFull) {
  FakeUnit u;
  Prepare(u, "Q", 2);
  u.pars.Timeout = 3000;
  u.decide = [](const FakeUnit::Answer& a) {
    ResponseOutcome o;
    if (a.length == 2 && !a.timeout) {
      o.ExtraBytes = 4;
    } else {
      o.Finished = true;
    }
    return o;
  };
  xConnectionComm comm;
  comm.CommPort(kPort);
  comm.AddClient(u, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return !device->ReadAvailable().empty(); }, 60000));
  device->Write("ab");
  ASSERT_TRUE(test::RunUntil([&] { return u.answers.size() == 1; }, 60000));
  test::RunFor(2000);
  device->Write("cdef");
  ASSERT_TRUE(test::RunUntil([&] { return u.answers.size() == 2; }, 60000));
  EXPECT_EQ(u.answers[1].bytes, "abcdef");
  EXPECT_FALSE(u.answers[1].timeout);
  // One exchange for the statistics, whatever the number of hand-overs.
  EXPECT_EQ(u.ConnStats().Attempts, 1);
  EXPECT_EQ(u.ConnStats().BytesReceived, 6);
  comm.Terminate();
}

TEST_F(SerialCycle, SilenceTimesOutAndAFailedExchangeCountsOnce) {
  FakeUnit u;
  Prepare(u, "XY", 10);
  u.pars.Timeout = 150;
  u.decide = [](const FakeUnit::Answer&) {
    ResponseOutcome o;
    o.Error = true;
    o.Finished = true;
    return o;
  };
  xConnectionComm comm;
  comm.CommPort(kPort);
  comm.AddClient(u, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return !u.answers.empty(); }, 60000));
  EXPECT_TRUE(u.answers[0].timeout);
  EXPECT_EQ(u.answers[0].length, 0);
  const long waited = Ms(u.answers[0].at - u.asked[0]);
  EXPECT_GE(waited, 150);
  EXPECT_LT(waited, 3000);  // the unit's own time-out, not a default; room for a loaded machine
  EXPECT_EQ(u.ConnStats().Attempts, 1);
  EXPECT_EQ(u.ConnStats().Errors, 1);
  EXPECT_EQ(u.ConnStats().BytesSent, 2);
  EXPECT_EQ(ConnErrorsTotal, 1);
  comm.Terminate();
}

TEST_F(SerialCycle, SilentIntervalHoldsTheRequestBack) {
  FakeUnit u;
  Prepare(u, "S", 0);  // no answer awaited
  u.next.MessageDelay = 10;
  u.pars.SilentInterval = 80;
  xConnectionComm comm;
  comm.CommPort(kPort);
  comm.AddClient(u, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return !u.answers.empty(); }, 60000));
  EXPECT_GE(Ms(u.answers[0].at - u.asked[0]), 80);
  EXPECT_EQ(u.answers[0].length, 0);
  EXPECT_FALSE(u.answers[0].timeout);
  comm.Terminate();
}

TEST_F(SerialCycle, UnsolicitedBytesAreDroppedAndAnAnswerIsCapped) {
  FakeUnit u;
  Prepare(u, "R", 4);
  u.next.MessageDelay = 2000;  // the noise surely comes before the request
  xConnectionComm comm;
  comm.CommPort(kPort);
  comm.AddClient(u, false, false);
  test::RunFor(60);
  device->Write("noise");  // during the send delay
  ASSERT_TRUE(test::RunUntil([&] { return !device->ReadAvailable().empty(); }, 60000));
  // An answer far longer than asked for, in one write.
  device->Write(std::string(4 + AnswerBound::kDefaultMargin + 1000, 'z'));
  ASSERT_TRUE(test::RunUntil([&] { return !u.answers.empty(); }, 60000));
  EXPECT_EQ(u.answers[0].bytes.substr(0, 4), "zzzz");
  EXPECT_LE(u.answers[0].length, 4 + AnswerBound::kDefaultMargin);
  comm.Terminate();
}

TEST_F(SerialCycle, DelayOfTheNextUnitIsThePause) {
  FakeUnit a, b;
  Prepare(a, "", 0);
  Prepare(b, "", 0);
  b.pars.Delay = 3000;
  xConnectionComm comm;
  comm.CommPort(kPort);
  comm.AddClient(a, false, false);
  comm.AddClient(b, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return a.asked.size() >= 2; }, 60000));
  // Empty requests end at once, with no answer and no time-out.
  EXPECT_EQ(a.answers[0].length, 0);
  EXPECT_FALSE(a.answers[0].timeout);
  ASSERT_GE(b.asked.size(), 1u);
  EXPECT_GE(Ms(b.asked[0] - a.asked[0]), 3000);  // before B: B's Delay
  EXPECT_LT(Ms(a.asked[1] - b.asked[0]), 3000);  // before A: 1 ms, not B's Delay again
  comm.Terminate();
}

TEST_F(SerialCycle, MissingPortIsRetriedAndReportedOnce) {
  FakeUnit u;
  Prepare(u, "P", 3);
  SetSerialPortPath(kPort, (dir / "nothere").string());
  xConnectionComm comm;
  comm.CommPort(kPort);
  comm.AddClient(u, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return u.asked.size() >= 3; }, 60000));
  EXPECT_GE(Ms(u.asked[2] - u.asked[1]), 300);
  EXPECT_EQ(u.ConnStatus(), -1);
  EXPECT_EQ(u.statusHistory, std::vector<std::int32_t>{-1});
  EXPECT_EQ(u.ConnStats().Attempts, 0);
  // The status bar counts every refused open as a failed request, and the
  // unit's page learns the device and the system's reason.
  EXPECT_GE(ConnErrorsTotal, 3);
  EXPECT_EQ(ConnRequestsTotal, ConnErrorsTotal);
  EXPECT_NE(SerialPortFault(kPort).find((dir / "nothere").string()), std::string::npos) << SerialPortFault(kPort);
  EXPECT_NE(SerialPortFault(kPort).find("No such file"), std::string::npos) << SerialPortFault(kPort);
  comm.Terminate();
}

TEST_F(SerialCycle, AStoredDeviceIsReadAtEachOpen) {
  test::ConfigHome home;
  SetSerialPortPath(kPort, {});
  ASSERT_FALSE(StoreSerialPortPath(kPort, "/dev/vexor-no-such-tty"));
  FakeUnit u;
  Prepare(u, "P", 1);
  xConnectionComm comm;
  comm.CommPort(kPort);
  comm.AddClient(u, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return u.ConnStatus() == -1; }, 60000));
  EXPECT_NE(SerialPortFault(kPort).find("/dev/vexor-no-such-tty"), std::string::npos) << SerialPortFault(kPort);
  // Chosen while the transport runs: the next open takes it.
  const std::string pts = std::filesystem::canonical(pty.A()).string();
  ASSERT_FALSE(StoreSerialPortPath(kPort, pts));
  std::string seen;
  ASSERT_TRUE(test::RunUntil([&] { return !(seen += device->ReadAvailable()).empty(); }, 60000));
  EXPECT_EQ(seen.substr(0, 1), "P");
  EXPECT_TRUE(SerialPortFault(kPort).empty()) << SerialPortFault(kPort);
  comm.Terminate();
}

TEST_F(SerialCycle, AStoredPathOutsideDevIsNeverOpened) {
  test::ConfigHome home;
  SetSerialPortPath(kPort, {});
  // Written behind the program's back: the store is outside input too.
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "SerialPort" + std::to_string(kPort), pty.A()));
  FakeUnit u;
  Prepare(u, "P", 1);
  xConnectionComm comm;
  comm.CommPort(kPort);
  comm.AddClient(u, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return u.asked.size() >= 2; }, 60000));
  EXPECT_EQ(u.ConnStatus(), -1);
  EXPECT_FALSE(comm.IsPortOpen());
  EXPECT_TRUE(device->ReadAvailable().empty());
  EXPECT_NE(SerialPortFault(kPort).find("não é aceito"), std::string::npos) << SerialPortFault(kPort);
  comm.Terminate();
}

// A removal takes effect at once: the unit is reset and idle, its late
// answer reaches nobody, and the next unit is served.
TEST_F(SerialCycle, RemovingTheUnitWhileItsAnswerIsAwaited) {
  FakeUnit a, b;
  Prepare(a, "A", 2);
  Prepare(b, "", 0);
  a.decide = [](const FakeUnit::Answer&) { return ResponseOutcome{}; };  // never finishes
  xConnectionComm comm;
  comm.CommPort(kPort);
  comm.AddClient(a, false, false);
  comm.AddClient(b, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return !device->ReadAvailable().empty(); }, 60000));
  ASSERT_EQ(a.ConnStatus(), 2);
  comm.RemoveClient(a);
  EXPECT_EQ(comm.ClientCount(), 1u);
  EXPECT_EQ(a.resets, 1);
  EXPECT_EQ(a.ConnStatus(), 0);
  device->Write("ok");
  ASSERT_TRUE(test::RunUntil([&] { return !b.asked.empty(); }, 60000));
  test::RunFor(50);
  EXPECT_TRUE(a.answers.empty());
  comm.RemoveClient(b);
  EXPECT_EQ(comm.ClientCount(), 0u);
  EXPECT_FALSE(comm.IsPortOpen());
  EXPECT_EQ(comm.CommPort(), kPort);
}

// A unit destroyed right after its removal, or destroyed while still on the
// list with its answer awaited, is never called again (the sanitizers watch).
TEST_F(SerialCycle, ADestroyedUnitIsNeverCalledAgain) {
  for (const bool removeFirst : {true, false}) {
    auto a = std::make_unique<FakeUnit>();
    FakeUnit b;
    Prepare(*a, "A", 2);
    Prepare(b, "B", 2);
    a->decide = [](const FakeUnit::Answer&) { return ResponseOutcome{}; };
    xConnectionComm comm;
    comm.CommPort(kPort);
    comm.AddClient(*a, false, false);
    comm.AddClient(b, false, false);
    ASSERT_TRUE(test::RunUntil([&] { return !device->ReadAvailable().empty(); }, 60000));
    if (removeFirst) comm.RemoveClient(*a);
    a.reset();
    EXPECT_EQ(comm.ClientCount(), 1u) << removeFirst;
    device->Write("ok");
    ASSERT_TRUE(test::RunUntil([&] { return !b.asked.empty(); }, 60000)) << removeFirst;
    comm.Terminate();
    test::RunFor(20);
    (void)device->ReadAvailable();
  }
}

// A unit's event ends the transport (the program closing its connections):
// the exchange under way stops there and nothing freed is touched.
TEST_F(SerialCycle, TerminateFromInsideAUnitEvent) {
  FakeUnit a, b;
  Prepare(a, "A", 2);
  Prepare(b, "B", 2);
  xConnectionComm comm;
  comm.CommPort(kPort);
  a.decide = [&](const FakeUnit::Answer&) {
    comm.Terminate();
    ResponseOutcome o;
    o.Finished = true;
    return o;
  };
  comm.AddClient(a, false, false);
  comm.AddClient(b, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return !device->ReadAvailable().empty(); }, 60000));
  device->Write("ok");
  ASSERT_TRUE(test::RunUntil([&] { return !a.answers.empty(); }, 60000));
  test::RunFor(50);
  EXPECT_EQ(comm.ClientCount(), 0u);
  EXPECT_TRUE(b.asked.empty());
  EXPECT_EQ(a.ConnStats().Attempts, 0);
  EXPECT_FALSE(comm.IsPortOpen());
}

TEST_F(SerialCycle, AddedAsCurrentTakesTheTurn) {
  FakeUnit a, b;
  Prepare(a, "", 0);
  Prepare(b, "", 0);
  a.decide = [](const FakeUnit::Answer&) { return ResponseOutcome{}; };  // half-way forever
  xConnectionComm comm;
  comm.CommPort(kPort);
  comm.AddClient(a, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return a.asked.size() >= 3; }, 60000));
  comm.AddClient(b, true, true);
  ASSERT_TRUE(test::RunUntil([&] { return !b.asked.empty(); }, 60000));
  EXPECT_EQ(a.resets, 1);
  // B was added to be removed when finished: gone after its pass, A goes on.
  ASSERT_TRUE(test::RunUntil([&] { return comm.ClientCount() == 1; }, 60000));
  EXPECT_EQ(b.asked.size(), 1u);
  comm.Terminate();
}

// A line that never ends an answer: noise keeps coming and the unit keeps
// asking for one byte more, as a framed protocol waiting for its end flag
// does. The answer ends at its bounds (its longest form, or its window from
// the request) as one failed exchange, logged, and the second unit of the
// port is polled.
TEST_F(SerialCycle, AnEndlessAnswerEndsAtItsBoundsAndTheNextUnitIsPolled) {
  test::DataHome home{dir.path()};
  struct Noise {
    const char* name;
    std::string chunk;
    int everyMs;
    std::int32_t declaredLimit;
  };
  const Noise cases[] = {
      {"16 x FF", std::string(16, '\xFF'), 10, 0},
      {"16 x 00", std::string(16, '\0'), 10, 0},
      {"a byte every 100 ms", std::string(1, 'x'), 100, 0},
      {"ENQ flood", std::string(4, '\x05'), 10, 0},
      {"ENQ flood, a declared longest answer", std::string(4, '\x05'), 10, 64},
  };
  for (const Noise& c : cases) {
    SCOPED_TRACE(c.name);
    (void)std::filesystem::remove(DataFolder() + "Log.txt");
    FakeUnit a, b;
    Prepare(a, "A", 1);
    Prepare(b, "B", 1);
    a.pars.Timeout = 300;
    a.pars.Baudrate = 115200;
    a.next.ResponseLimit = c.declaredLimit;
    b.pars.Baudrate = 115200;
    // The first unit fails at a time-out and ends its pass; until then it
    // always wants one byte more.
    a.decide = FakeUnit::MoreUntilTimeout;
    QTimer noise;
    QObject::connect(&noise, &QTimer::timeout, [&] { device->Write(c.chunk); });
    xConnection conn;
    conn.AddClient(a, false, false);
    conn.AddClient(b, false, false);
    ASSERT_TRUE(test::RunUntil([&] { return device->ReadAvailable().find('A') != std::string::npos; }, 60000));
    noise.start(c.everyMs);
    ASSERT_TRUE(test::RunUntil([&] { return !b.asked.empty(); }, 30000)) << a.answers.size() << " hand-overs";
    noise.stop();
    ASSERT_FALSE(a.answers.empty());
    const FakeUnit::Answer& last = a.answers.back();
    EXPECT_TRUE(last.timeout);
    const std::int32_t limit = c.declaredLimit > 0 ? c.declaredLimit : 1 + AnswerBound::kDefaultMargin;
    EXPECT_LE(last.length, limit);
    // Within the window: two time-outs and the line time of the longest
    // answer at 115200 baud, with room for a loaded machine.
    const long window = 2 * 300 + (limit * 10 * 1000 + 115199) / 115200;
    EXPECT_LT(Ms(last.at - a.asked[0]), window + 2000);
    EXPECT_EQ(a.ConnStats().Attempts, 1);
    EXPECT_EQ(a.ConnStats().Errors, 1);
    std::ifstream log(DataFolder() + "Log.txt");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" fake): resposta sem fim"), std::string::npos) << text;
    conn.Terminate();
    test::RunFor(20);
    (void)device->ReadAvailable();
  }
}

// A unit that wants more bytes even at the time-out is stopped all the same:
// the exchange is one error, and the unit is asked for its next request.
TEST_F(SerialCycle, AUnitThatNeverStopsAskingIsCutAtTheWindowOnceAndLoggedOnce) {
  test::DataHome home{dir.path()};
  (void)std::filesystem::remove(DataFolder() + "Log.txt");
  FakeUnit a;
  Prepare(a, "A", 1);
  a.pars.Timeout = 200;
  a.pars.Baudrate = 115200;
  a.decide = [](const FakeUnit::Answer&) {
    ResponseOutcome o;
    o.ExtraBytes = 1;
    return o;
  };
  QTimer noise;
  QObject::connect(&noise, &QTimer::timeout, [&] { device->Write("x"); });
  xConnection conn;
  conn.AddClient(a, false, false);
  noise.start(50);
  ASSERT_TRUE(test::RunUntil([&] { return a.ConnStats().Errors >= 2; }, 30000));
  noise.stop();
  EXPECT_GE(a.asked.size(), 2u);
  EXPECT_EQ(a.ConnStats().Attempts, a.ConnStats().Errors);
  std::ifstream log(DataFolder() + "Log.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // Once while the unit stays in that state, not at every exchange.
  std::size_t lines = 0;
  for (std::size_t at = text.find("resposta sem fim"); at != std::string::npos;
       at = text.find("resposta sem fim", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << text;
  conn.Terminate();
}

// An answer that comes in pieces, each within the time-out but together
// longer than one, is taken whole as before; silence still times out at the
// unit's own time-out.
TEST_F(SerialCycle, ASlowValidAnswerAndAQuietLineBehaveAsBefore) {
  FakeUnit a;
  Prepare(a, "A", 2);
  a.pars.Timeout = 400;
  a.decide = [](const FakeUnit::Answer& ans) {
    ResponseOutcome o;
    if (ans.timeout) {
      o.Error = true;
    } else if (ans.length < 6) {
      o.ExtraBytes = 2;
      return o;
    }
    o.Finished = true;
    return o;
  };
  xConnection conn;
  conn.AddClient(a, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return device->ReadAvailable().find('A') != std::string::npos; }, 60000));
  for (const char* piece : {"12", "34", "56"}) {
    test::RunFor(250);
    device->Write(piece);
  }
  ASSERT_TRUE(test::RunUntil([&] { return !a.answers.empty() && a.answers.back().length == 6; }, 60000));
  EXPECT_FALSE(a.answers.back().timeout);
  EXPECT_EQ(a.answers.back().bytes, "123456");
  EXPECT_EQ(a.ConnStats().Errors, 0);
  // The same unit again, on a quiet line.
  const std::size_t before = a.answers.size();
  ASSERT_TRUE(test::RunUntil([&] { return a.answers.size() > before; }, 60000));
  EXPECT_TRUE(a.answers.back().timeout);
  EXPECT_EQ(a.answers.back().length, 0);
  // From the request that this answer ends.
  const auto sent = std::upper_bound(a.asked.begin(), a.asked.end(), a.answers.back().at);
  ASSERT_NE(sent, a.asked.begin());
  const long waited = Ms(a.answers.back().at - *std::prev(sent));
  EXPECT_GE(waited, 400);
  EXPECT_LT(waited, 3000);
  conn.Terminate();
}

TEST(Dispatcher, RoutesByPortAndReusesInstanceZeroAfterTerminate) {
  FakeUnit a, b, c, web;
  for (FakeUnit* u : {&a, &b, &c}) {
    u->pars.ConnType = ConnTypeSerial;
    u->pars.Baudrate = 0;  // never opens: nothing touches a device
  }
  a.pars.Port = 1;
  b.pars.Port = 2;
  c.pars.Port = 1;
  web.pars.ConnType = ConnTypeWebServer;
  xConnection conn;
  conn.AddClient(a, false, false);
  conn.AddClient(b, false, false);
  conn.AddClient(c, false, false);
  conn.AddClient(web, false, false);
  ASSERT_EQ(conn.CommCount(), 2u);
  EXPECT_EQ(conn.xConnComm(0).CommPort(), 1);
  EXPECT_EQ(conn.xConnComm(0).ClientCount(), 2u);
  EXPECT_EQ(conn.xConnComm(1).CommPort(), 2);
  conn.RemoveClient(web);  // nothing
  conn.Terminate();
  EXPECT_EQ(conn.CommCount(), 1u);
  EXPECT_EQ(conn.xConnComm(0).CommPort(), -1);
  conn.AddClient(b, false, false);
  EXPECT_EQ(conn.xConnComm(0).CommPort(), 2);
  conn.Terminate();
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// A port number wider than a serial instance keeps still finds that instance.
TEST(Dispatcher, WideSerialPortNumbersShareOneInstanceAndCanBeRemoved) {
  FakeUnit a, b;
  for (FakeUnit* u : {&a, &b}) {
    u->pars.ConnType = ConnTypeSerial;
    u->pars.Baudrate = 0;
    u->pars.Port = 40000;
  }
  xConnection conn;
  conn.AddClient(a, false, false);
  conn.AddClient(b, false, false);
  ASSERT_EQ(conn.CommCount(), 1u);
  EXPECT_EQ(conn.xConnComm(0).ClientCount(), 2u);
  conn.RemoveClient(a);
  conn.RemoveClient(b);
  ASSERT_TRUE(test::RunUntil([&] { return conn.xConnComm(0).ClientCount() == 0; }, 60000));
  conn.Terminate();
}

TEST(SerialPortPath, OnlyPathsUnderDevAreTaken) {
  const char* refused[] = {"", "3", "/dev/", "/dev", "dev/ttyS0", "/tmp/tty", "/dev/../etc/passwd", "/dev/./ttyS0",
                           "/dev/pts/..", "/dev//ttyS0", "/dev/ttyS0/", "/dev/tty\nS0", "//dev/ttyS0"};
  for (const char* p : refused) EXPECT_TRUE(SerialDevicePathRefusal(p)) << p;
  const char* taken[] = {"/dev/ttyS0", "/dev/ttyUSB1", "/dev/pts/3", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0",
                         "/dev/tty..x"};
  for (const char* p : taken) EXPECT_FALSE(SerialDevicePathRefusal(p)) << p << " " << *SerialDevicePathRefusal(p);
}

TEST(SerialPortPath, APortBoxHoldsOnlyANumber) {
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"3", 3},          {" 12 ", 12},           {"65535", 65535},        {"0", std::nullopt},
      {"65536", std::nullopt}, {"/dev/pts/3", std::nullopt}, {"COM3", std::nullopt}, {"3,0", std::nullopt},
      {"-3", std::nullopt},   {"", std::nullopt},           {"99999999999", std::nullopt}};
  for (const auto& [text, want] : cases) EXPECT_EQ(ReadSerialPortNumber(text), want) << text;
}

TEST(SerialPortPath, StoringAChoice) {
  test::ConfigHome home;
  EXPECT_FALSE(StoreSerialPortPath(2, "/dev/ttyUSB0"));
  EXPECT_EQ(SerialPortPath(2), "/dev/ttyUSB0");
  // A refused path leaves the stored one.
  EXPECT_TRUE(StoreSerialPortPath(2, "/dev/../home/x"));
  EXPECT_EQ(SerialPortPath(2), "/dev/ttyUSB0");
  // The default or nothing clears the setting.
  EXPECT_FALSE(StoreSerialPortPath(2, "/dev/ttyS1"));
  std::string value;
  bool created = false;
  EXPECT_FALSE(RegReadString(RegRoot::CurrentUser, kProgramKey, "SerialPort2", value, created));
  EXPECT_FALSE(StoreSerialPortPath(2, "/dev/ttyACM0"));
  EXPECT_FALSE(StoreSerialPortPath(2, "  "));
  EXPECT_EQ(SerialPortPath(2), "/dev/ttyS1");
}

TEST(SerialPortPath, DefaultStoredAndSetPaths) {
  test::TempDir dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(SerialPortPath(1), "/dev/ttyS0");
  EXPECT_EQ(SerialPortPath(4), "/dev/ttyS3");
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "SerialPort4", "/dev/ttyUSB0"));
  EXPECT_EQ(SerialPortPath(4), "/dev/ttyUSB0");
  SetSerialPortPath(4, "/tmp/pty");
  EXPECT_EQ(SerialPortPath(4), "/tmp/pty");
  SetSerialPortPath(4, {});
  EXPECT_EQ(SerialPortPath(4), "/dev/ttyUSB0");
  if (old != nullptr) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace vexor
