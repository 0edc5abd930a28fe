// A registrar read over TCP in both directions and through a modem call,
// against the registrar simulator carried over loopback TCP or bridged by
// the modem simulator.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "comm/fake_unit_fixture.h"
#include "comm/modSocketManager.h"
#include "comm/modem_sim_fixture.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/pty_tcp_bridge_fixture.h"
#include "units/vexor/registrar_fixture.h"
#include "units/vexor/storage_fixture.h"

namespace vexor {
namespace {

using test::ClockBytes;
using test::RegistrarMap;

// One registrar device (simulator) and the unit that reads it.
struct Registrar {
  Registrar(const std::filesystem::path& dir, std::uint8_t address, std::int64_t serial)
      : sim(dir, address), serial(serial), address(address) {}

  void Prepare(const std::filesystem::path& dir, VexorSettingsRow row) {
    sim.Map().SetInfo(0, serial);
    sim.Map().SetInstant(0, serial, 100, ClockBytes{24, 5, 17, 10, 3, 0}, ClockBytes{24, 5, 17, 10, 0, 0},
                         ClockBytes{24, 5, 17, 9, 59, 50});
    sim.Map().SetMassMemory(0, RegistrarMap::SampleImage(0, 30));
    sim.Publish();
    row.Enabled = true;
    row.Address = address;
    row.Baudrate = 9600;
    char id[16];
    std::snprintf(id, sizeof id, "%06lld-1", static_cast<long long>(serial));
    ASSERT_TRUE(unit.LoadSettingsFrom(id, row, {}, {}, dir.string() + "/"));
    unit.SetStorage(&storage);
    unit.MemMassFullReading(true);
  }

  test::RegistrarSim sim;
  std::int64_t serial;
  std::uint8_t address;
  test::RecordingStorage storage;
  Unit_Vexor unit;
};

// Ends the connections before the units of a test go.
struct StopAtEnd {
  xConnection& conn;
  ~StopAtEnd() { conn.Terminate(); }
};

class RegistrarNetwork : public ::testing::Test {
 protected:
  void SetUp() override { SocketManagerInit(); }
  void TearDown() override { SocketManagerTerminate(); }
  // Skips or fails for a simulator that cannot run.
  static bool Usable(Registrar& r) {
    if (!r.sim.SkipReason().empty()) return false;
    EXPECT_EQ(r.sim.Failure(), "");
    return r.sim.Failure().empty();
  }
  static void ExpectWholeMemory(Registrar& r) {
    ASSERT_FALSE(r.storage.images.empty());
    EXPECT_EQ(r.storage.images[0].image, r.sim.Map().MassMemory(0));
    EXPECT_FALSE(r.unit.Locked());
    EXPECT_EQ(r.unit.MasterTimeReference().NowDate, DateTimeSerial(2024, 5, 17, 10, 0, 0));
  }

  test::TempDir dir;
  xConnection conn;
};

TEST_F(RegistrarNetwork, ReadOverOutgoingTcpThenARoutinePass) {
  std::filesystem::create_directories(dir.path() / "r");
  Registrar r(dir.path() / "r", 1, 42);
  if (!Usable(r)) VEXOR_SKIP_WITHOUT_PEER() << r.sim.SkipReason();
  auto bridge = test::PtyTcpBridge::Serve(r.sim.A());
  ASSERT_TRUE(bridge->IsOpen());
  VexorSettingsRow row;
  row.ConnType = ConnTypeTcpClient;
  row.IpAddress = "127.0.0.1";
  row.Port = bridge->Port();
  row.Timeout = 5000;
  r.Prepare(dir.path(), row);
  StopAtEnd stop{conn};
  conn.AddClient(r.unit, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return !r.storage.images.empty(); }, 60000));
  const std::size_t download = r.sim.Requests().size();
  // A routine pass follows: the identity and the instantaneous values again.
  ASSERT_TRUE(test::RunUntil([&] { return r.sim.Requests().size() >= download + 2; }, 60000));
  ExpectWholeMemory(r);
  EXPECT_EQ(r.storage.images.size(), 1u);
  // One connection per pass: the cycle through the port's one unit ends with each pass.
  EXPECT_GE(bridge->Connections(), 2);
  EXPECT_EQ(r.unit.ConnStats().Errors, 0);
}

// Over TCP too a wrong address asks nothing: the unit is passed over without
// a connection (no connect/disconnect storm) and rests at status 0.
TEST_F(RegistrarNetwork, AWrongAddressOverTcpSendsNothingAndRestsAtZero) {
  std::filesystem::create_directories(dir.path() / "r");
  Registrar r(dir.path() / "r", 1, 42);
  if (!Usable(r)) VEXOR_SKIP_WITHOUT_PEER() << r.sim.SkipReason();
  auto bridge = test::PtyTcpBridge::Serve(r.sim.A());
  ASSERT_TRUE(bridge->IsOpen());
  VexorSettingsRow row;
  row.ConnType = ConnTypeTcpClient;
  row.IpAddress = "127.0.0.1";
  row.Port = bridge->Port();
  row.Timeout = 1000;
  row.Delay = 100000;
  r.Prepare(dir.path(), row);
  r.unit.ConnPars().Address = 0;
  int passes = 0;
  EventHandler listener([&](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code == ObjectEventCode::ConnStatusChanged && r.unit.ConnStatus() == 2) ++passes;
  });
  r.unit.EventHandlerAdd(listener, EventGroupConnection);
  StopAtEnd stop{conn};
  conn.AddClient(r.unit, false, false);
  // Passed over without opening the link: never connecting, never connected.
  test::RunUntil([] { return false; }, 300);
  EXPECT_EQ(passes, 0);
  EXPECT_FALSE(conn.xConnTCPClient(0).IsConnected());
  EXPECT_EQ(r.unit.ConnStatus(), 0);
  EXPECT_TRUE(r.sim.Requests().empty());
  EXPECT_EQ(r.unit.ConnStats().Attempts, 0);
}

TEST_F(RegistrarNetwork, TwoRegistrarsConnectingInAtOnce) {
  std::filesystem::create_directories(dir.path() / "a");
  std::filesystem::create_directories(dir.path() / "b");
  Registrar a(dir.path() / "a", 1, 42);
  Registrar b(dir.path() / "b", 2, 43);
  if (!Usable(a) || !Usable(b)) VEXOR_SKIP_WITHOUT_PEER() << a.sim.SkipReason();
  const std::uint16_t port = [] {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
  }();
  for (Registrar* r : {&a, &b}) {
    VexorSettingsRow row;
    row.ConnType = ConnTypeTcpServer;
    row.Port = port;
    row.Timeout = 1500;  // a unit on the other device's connection waits it out
    r->Prepare(dir.path(), row);
  }
  StopAtEnd stop{conn};
  conn.AddClient(a.unit, false, false);
  conn.AddClient(b.unit, false, false);
  auto da = test::PtyTcpBridge::Dial(a.sim.A(), port);
  auto db = test::PtyTcpBridge::Dial(b.sim.A(), port);
  ASSERT_TRUE(test::RunUntil([&] { return !a.storage.images.empty() && !b.storage.images.empty(); }, 90000));
  ExpectWholeMemory(a);
  ExpectWholeMemory(b);
  // A device dropped for a slow pass dials in again at once.
  EXPECT_TRUE(test::RunUntil([&] { return conn.xConnTCPServer(0).BusySlots() == 2u; }, 60000));
}

TEST_F(RegistrarNetwork, ReadThroughAModemCall) {
  Registrar r(dir.path(), 1, 42);
  if (!Usable(r)) VEXOR_SKIP_WITHOUT_PEER() << r.sim.SkipReason();
  std::filesystem::create_directories(dir.path() / "m");
  constexpr std::int32_t kModemPort = 12;
  test::ModemSim modem(dir.path() / "m", kModemPort, {"33334444=CONNECT"}, {"--bridge", r.sim.A()});
  if (!modem.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << modem.SkipReason();
  ASSERT_EQ(modem.Failure(), "");
  VexorSettingsRow row;
  row.ConnType = ConnTypeModem;
  row.Port = kModemPort;
  row.PhoneNumber = "3333-4444";
  row.Timeout = 5000;
  row.AccessMode = 1;
  row.AccessTime = TimeSerial(3, 0, 0);
  r.Prepare(dir.path(), row);
  StopAtEnd stop{conn};
  std::vector<std::string> rows;
  conn.ConnLogWriter = [&](Unit_& u) { rows.push_back(u.ConnPars().LastAccessResult); };
  conn.AddClient(r.unit, true, true, false);
  ASSERT_TRUE(test::RunUntil([&] { return !rows.empty(); }, 60000));
  ExpectWholeMemory(r);
  EXPECT_EQ(rows, std::vector<std::string>{"Ok!"});
  EXPECT_EQ(modem.Lines("cmd ATD"), std::vector<std::string>{"cmd ATD 33334444"});
  EXPECT_GT(r.unit.ConnPars().NextAccess, r.unit.ConnPars().LastAccessDate);
  ASSERT_TRUE(test::RunUntil([&] { return !modem.Lines("hangup").empty(); }, 60000));
}

}  // namespace
}  // namespace vexor
