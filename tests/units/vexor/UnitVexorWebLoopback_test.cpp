// The registrar meter's web exchange end to end on loopback: the real queue
// and HTTP client against the central-server fixture, a unit polled from the
// registrar simulator sending its data, a web-fed unit over a fresh folder
// getting them back, and a unit destroyed while its request is under way.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>

#include "comm/SerialPortPath.h"
#include "comm/WebManager.h"
#include "comm/http_fixture.h"
#include "comm/modSocketManager.h"
#include "comm/xConnection.h"
#include "comm/xHttp.h"
#include "comm/xWebServices.h"
#include "common/DaySerial.h"
#include "memmass_fixture.h"
#include "platform/SystemFolders.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/vexor/VexorWebStorage.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/vexor/registrar_fixture.h"
#include "web_unit_fixture.h"

namespace vexor {
namespace {

using test::CentralServer;
using test::WebUnitRig;

// Serial number 204816, meter 2. The simulator, the database file name and the five-byte client
// key below all have to agree with it.
const std::string kId = "204816-2";
// The serial in four big-endian bytes, then the meter in one: 204816 is 0x00032010, so 00 03 20
// 10, then 02. The explicit length is needed because the leading zero byte would otherwise end the
// literal at once.
const ByteString kClientId("\x00\x03\x20\x10\x02", 5);
const double kPermission = DateSerial(2020, 1, 1);
const double kUnitVexorWebLoopbackFirstDay = DateSerial(2024, 5, 14);

// One HTTP peer serving both pages with the central server's envelope.
struct Peer {
  // The handler uses central and envelope, so both are declared before http: members are destroyed
  // in reverse order, and http goes first.
  CentralServer central;
  test::WebServerFixture envelope;
  test::HttpFixture http;
  // Read again for each request, so a test may set it after construction, as long as it does so
  // before the first request it should slow down.
  bool slow = false;

  // The handler captures this, so a Peer has to stay where it was built; the tests pass it by
  // reference.
  Peer() {
    central.Clock = DateSerial(2024, 6, 1);
    http.Handler = [this](const test::HttpSeen& seen) {
      // Both pages share one envelope, so the echo length is set again for each request before
      // Answer runs.
      const bool unitPage = seen.Target.ends_with("/Unit_Vexor.asp");
      envelope.EchoLength = unitPage ? 22 : 1;
      // The target is copied into the closure because envelope.Data stays set after this call,
      // when the reference to seen may no longer be valid.
      envelope.Data = [this, target = seen.Target](const ByteString& request) { return central.Data(target, request); };
      test::HttpReply reply = envelope.Answer(seen);
      reply.ByteByByte = slow;
      return reply;
    };
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(http.Port()) + "/"; }
};

// The URL is captured by value, so the context holds no reference to the peer. A failed assertion
// in here leaves only this function; the calling test runs on.
void Connect(WebUnitRig& rig, const Peer& peer) {
  const std::string url = peer.Url();
  rig.Context->ServerUrl = [url] { return url; };
  rig.Unit->WebContext(rig.Context);
  rig.Unit->HTTPServerUrl(url);
  ASSERT_EQ(rig.Unit->HTTPServerUrl(), url);
}

std::unique_ptr<xWebServices> Queue() {
  auto ws = std::make_unique<xWebServices>();
  ws->HTTPServerKeepAlive(true);
  ws->Http()->HTTPServerEncodingScheme(1);
  return ws;
}

// A batch through the manager and the queue, and every unit exchange it leads to.
bool Synchronize(WebUnitRig& rig, xWebServices& ws) {
  // The manager lives only for this call, so the wait below covers the batch, the unit's own
  // exchange and the queue before the manager goes out of scope.
  WebManager manager(*rig.Context);
  manager.WebServicesProvider(&ws);
  manager.AddClient(*rig.Unit);
  manager.SynchronizeClients();
  const bool done = test::RunUntil(
      [&] { return !manager.WebServicesRequested() && !rig.Unit->WebServicesRequested() && ws.ClientsCount() <= 0; },
      120000);
  // Runs after a timeout too, so the queue is ended while the manager it was given to still
  // exists.
  ws.Terminate();
  return done;
}

// The rows of the tables the exchange keeps equal, as Python's sqlite3 reads them.
std::string PythonRows(const std::string& path) {
  // Rows are ordered by their first column, so two files compare equal whatever order their rows
  // were inserted in. The path goes in as an argument and needs no quoting inside the script.
  QProcess p;
  p.start(QString::fromStdString(test::RegistrarSim::kPython),
          {"-c",
           "import sqlite3,sys\n"
           "c=sqlite3.connect(sys.argv[1])\n"
           "for t in ['Medidor 2 - medições','Medidor 2 - sincronismos','Medidor 2 - configurações',"
           "'Interrupções','Interrupções - sincronismos']:\n"
           "  for r in c.execute('select * from \"%s\" order by 1' % t): print(t, r)\n",
           QString::fromStdString(path)});
  if (!p.waitForFinished(30000)) return "python3 did not finish";
  // Error output is appended, so a failing script shows up in the compared text instead of passing
  // as a file with fewer rows.
  return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}

TEST(UnitWebLoopback, APolledRegistrarsDataReachTheServerAndComeBackEqualIntoAFreshFolder) {
  SocketManagerInit();
  test::TempDir dir;
  test::RegistrarSim sim(dir.path(), 3);
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  test::MemMassImageBuilder image(0);
  // The seed differs by meter and day, so swapped days or meters would show: meter 2 gets 80, 83
  // and 86, and the highest, 4 * 40 + 2 * 3 = 166, still fits a byte.
  for (int d = 0; d < 3; ++d)
    for (int m = 1; m <= 4; ++m)
      image.QuarterHours(m, kUnitVexorWebLoopbackFirstDay + d, static_cast<std::uint8_t>(m * 40 + d * 3));
  image.Start(DateTimeSerial(2024, 5, 15, 10, 0, 4)).End(DateTimeSerial(2024, 5, 15, 10, 20, 0));
  sim.Map().SetInfo(0, 204816);
  sim.Map().SetInstant(0, 204816, 500, {24, 5, 17, 10, 3, 0}, {24, 5, 17, 10, 0, 0}, {24, 5, 17, 9, 59, 50});
  sim.Map().SetMassMemory(0, image.Image());
  sim.Publish();
  Peer peer;
  // Kept outside the two blocks because both files are read again after the data folder scopes
  // have ended.
  std::string polledPath, fedPath;
  {
    test::DataFolderScope folder(dir.path(), "polled");
    polledPath = DataFolder() + "204816.mdb";
    test::CreateRegistrarDatabase(polledPath, kId, 0);
    test::SeedSettingsRow(polledPath, 2, DateSerial(2024, 1, 1), "<Resolucao>15</Resolucao>", 0x1234);
    WebUnitRig rig;
    ASSERT_TRUE(rig.Load(kId));
    SetSerialPortPath(12, sim.A());
    {
      xConnection conn;
      conn.AddClient(*rig.Unit, false, true);
      ASSERT_TRUE(test::RunUntil([&] { return conn.xConnComm(0).ClientCount() == 0; }, 60000));
      conn.Terminate();
    }
    // The port mapping is not tied to the unit or the connection, so it is cleared by hand once
    // polling is over.
    SetSerialPortPath(12, {});
    ASSERT_TRUE(rig.Unit->MassMemoryStored());
    Connect(rig, peer);
    // As the central-server session grants them: automatic, from 2020 on.
    rig.Permit(0, kPermission);
    ASSERT_FALSE(rig.Unit->AccessLocked());
    peer.central.Clients[kClientId].Dates[0] = peer.central.Clock;
    auto ws = Queue();
    ASSERT_TRUE(Synchronize(rig, *ws));
    std::vector<int> ops = peer.central.Operations;
    // The three 9s match the three recorded days, one request for each.
    EXPECT_EQ(ops, (std::vector<int>{2, 3, 5, 7, 9, 9, 9, 11, 13})) << ops.size();
    const test::CentralClientStore& store = peer.central.Clients[kClientId];
    ASSERT_EQ(store.Days.size(), 3u);
    const VexorWebTarget target{polledPath, kId, 2, false};
    auto marks = ReadSyncMarks(target, web::kKindMeasurements, 0);
    ASSERT_EQ(marks->size(), 3u);
    for (const web::SyncPair& m : *marks) {
      ASSERT_TRUE(store.Days.contains(static_cast<std::int32_t>(m.Key)));
      EXPECT_EQ(store.Days.at(static_cast<std::int32_t>(m.Key)).second, m.Mark);
      const auto rows = ReadDayRecords(target, static_cast<std::int32_t>(m.Key));
      // Each record takes 15 bytes on the server, so a full day of 96 quarter hours is 1440 bytes.
      EXPECT_EQ(store.Days.at(static_cast<std::int32_t>(m.Key)).first.size(), rows->size() * 15);
    }
    EXPECT_EQ(store.Settings.size(), 1u);
    EXPECT_EQ(store.Months.size(), 1u);
    // The next batch finds equal marks and dates.
    peer.central.Operations.clear();
    auto again = Queue();
    ASSERT_TRUE(Synchronize(rig, *again));
    EXPECT_TRUE(peer.central.Operations.empty());
    rig.Unit->Terminate();
  }
  {
    test::DataFolderScope folder(dir.path(), "fed");
    fedPath = DataFolder() + "204816.mdb";
    test::CreateRegistrarDatabase(fedPath, kId, 2);
    WebUnitRig rig;
    ASSERT_TRUE(rig.Load(kId));
    Connect(rig, peer);
    rig.Permit(0, kPermission);
    peer.central.WebFed = {kClientId};
    peer.central.Operations.clear();
    auto ws = Queue();
    ASSERT_TRUE(Synchronize(rig, *ws));
    // The counterpart of the polled unit's list: 3, 7 and 11 recur, while 1, 4, 8 and 12 stand
    // where 2, 5, 9 and 13 were, again with one 8 per day.
    EXPECT_EQ(peer.central.Operations, (std::vector<int>{1, 3, 4, 7, 8, 8, 8, 11, 12}));
    // The server's current values came with its record.
    EXPECT_NE(rig.Unit->MasterTimeReference().NowDate, 0);
    rig.Unit->Terminate();
  }
  const std::string polledRows = PythonRows(polledPath);
  // Two empty results would also compare equal, so the polled text must first name a table.
  EXPECT_NE(polledRows.find("Medidor 2 - sincronismos"), std::string::npos) << polledRows;
  EXPECT_EQ(PythonRows(fedPath), polledRows);
  // The landed rebuild of every mark gives the marks the exchange stored.
  const std::string copy = (dir.path() / "copy.mdb").string();
  // The rebuild runs on a copy, which leaves the fed file as the exchange wrote it.
  std::filesystem::copy_file(fedPath, copy);
  ASSERT_TRUE(DatabaseSynchronize(copy, GetVexorDatabaseSchema(false)).ok());
  EXPECT_EQ(PythonRows(copy), polledRows);
}

TEST(UnitWebLoopback, AUnitDestroyedWithItsRequestUnderWayIsNeverReachedAgain) {
  SocketManagerInit();
  test::TempDir dir;
  test::DataFolderScope folder(dir.path(), "a");
  const std::string path = DataFolder() + "204816.mdb";
  test::CreateRegistrarDatabase(path, kId, 0);
  test::CreateRegistrarDatabase(path, "204816-1", 0);
  test::SeedDay(path, 2, 8900, 4, 1);
  test::SeedDay(path, 1, 8900, 4, 1);
  Peer peer;
  // Replies trickle out byte by byte, which keeps the first unit's request open while the unit is
  // destroyed.
  peer.slow = true;
  WebUnitRig first, second;
  ASSERT_TRUE(first.Load(kId));
  ASSERT_TRUE(second.Load("204816-1"));
  for (WebUnitRig* r : {&first, &second}) {
    Connect(*r, peer);
    r->Permit(2, kPermission);
  }
  // The same serial as kClientId with meter 1 as its last byte.
  const ByteString secondId("\x00\x03\x20\x10\x01", 5);
  for (const ByteString& id : {kClientId, secondId}) peer.central.Clients[id].Dates[2] = peer.central.Clock;
  for (WebUnitRig* r : {&first, &second}) {
    ByteString batch;
    r->Batch(peer.central);
    ASSERT_TRUE(r->Unit->WebServicesRequested());
  }
  auto ws = Queue();
  // Terminate leaves the queue at once.
  {
    Unit_Vexor ended;
    ws->AddClient(ended);
    ended.Terminate();
    EXPECT_EQ(ws->ClientsCount(), 0);
  }
  // The order matters: the first unit's request has to be the one that triggers the callback
  // below.
  ws->AddClient(*first.Unit);
  ws->AddClient(*second.Unit);
  bool destroyed = false;
  // Destroys the first unit from inside the queue's own callback, just after its request went out
  // and with the reply still to come. The flag keeps later requests, which belong to the second
  // unit, from doing it again.
  ws->RequestSent = [&](const std::string&, std::int32_t) {
    if (!destroyed) {
      destroyed = true;
      first.Unit.reset();
    }
  };
  // Only the second unit is asked, since first.Unit is null by the time its request has gone out.
  ASSERT_TRUE(test::RunUntil([&] { return !second.Unit->WebServicesRequested() && ws->ClientsCount() == 0; }, 60000));
  EXPECT_TRUE(destroyed);
  // The first unit's first list request went out; the second unit's exchange ran whole.
  ASSERT_GE(peer.central.Operations.size(), 3u);
  EXPECT_EQ(peer.central.Operations[0], 3);
  // The server's date is taken through the wire format and back, so both sides of the comparison
  // carry the same rounding.
  EXPECT_EQ(second.Unit->LocalSyncDates()[2],
            *test::WireDateAt(test::WireDate(peer.central.Clients[secondId].Dates[2]), 0));
  EXPECT_EQ(peer.central.Clients[secondId].Days.size(), 1u);
}

}  // namespace
}  // namespace vexor
