// The ION meter's web exchange end to end on loopback, through the real batch
// manager, queue and HTTP client: a meter polled from the simulator on a
// pseudo-terminal sends its settings and days to the central-server fixture;
// a web-fed meter of the same Id in a fresh folder gets them back, equal as
// /usr/bin/python3's sqlite3 reads both; unsafe settings are refused and a
// forced download keeps the polled meter's days.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "comm/SerialPortPath.h"
#include "comm/WebManager.h"
#include "comm/http_fixture.h"
#include "comm/modSocketManager.h"
#include "comm/xConnection.h"
#include "comm/xHttp.h"
#include "comm/xWebServices.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/CommandOutput.h"
#include "support/DataHome.h"
#include "support/EventLoopWait.h"
#include "support/LogLines.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/framework/modSyncMarks.h"
#include "units/ion/IonWebRecords.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/ion/ion_fixture.h"
#include "units/ion/modUnit_PM_ION.h"
#include "units/vexor/central_server_fixture.h"

namespace vexor {
namespace {

constexpr const char* kIonWebLoopbackId = "00004321";
constexpr std::int32_t kIonWebLoopbackPort = 15;

struct Peer {
  test::CentralServer central;
  test::WebServerFixture envelope;
  test::HttpFixture http;
  // Called after the server took each request, to look at what it then holds.
  std::function<void()> AfterEachRequest;

  Peer() {
    central.Clock = DateSerial(2025, 6, 1);
    http.Handler = [this](const test::HttpSeen& seen) {
      envelope.EchoLength = seen.Target.find("/Unit_PM_ION") != std::string::npos ? 21 : 1;
      envelope.Data = [this, target = seen.Target](const ByteString& request) {
        ByteString data = central.Data(target, request);
        if (AfterEachRequest) AfterEachRequest();
        return data;
      };
      return envelope.Answer(seen);
    };
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(http.Port()) + "/"; }
};

std::shared_ptr<WebManagerContext> Context(const Peer& peer) {
  auto c = std::make_shared<WebManagerContext>();
  c->InstallationId = "INSTALACAO-00042";
  c->VersionText = "0.0.162";
  const std::string url = peer.Url();
  c->ServerUrl = [url] { return url; };
  return c;
}

const double kPermitted = DateSerial(2000, 1, 1);
const WebPermissions kAutomatic{kPermitted, kPermitted, kPermitted, kPermitted, 0, 0};

void Attach(Unit_PM_ION& unit, const Peer& peer, const std::shared_ptr<WebManagerContext>& context,
            const WebPermissions& permissions = kAutomatic) {
  unit.OnLine(true);
  unit.WebContext(context);
  unit.HTTPServerUrl(peer.Url());
  unit.HTTPServerPermissions(permissions);
}

// A batch through the manager and the queue, and every exchange it leads to.
bool Synchronize(Unit_PM_ION& unit, const std::shared_ptr<WebManagerContext>& context) {
  xWebServices ws;
  ws.HTTPServerKeepAlive(true);
  ws.Http()->HTTPServerEncodingScheme(1);
  WebManager manager(*context);
  manager.WebServicesProvider(&ws);
  manager.AddClient(unit);
  unit.WebContext(context);
  manager.SynchronizeClients();
  const bool done = test::RunUntil(
      [&] { return !manager.WebServicesRequested() && !unit.WebServicesRequested() && ws.ClientsCount() <= 0; }, 60000);
  ws.Terminate();
  return done;
}

// A day row as the server sends it: its stamp and ten values that tell row k apart.
ByteString ServerRow(double stamp, int k) {
  ByteString r = test::WireDate(stamp);
  for (int q = 0; q < 10; ++q) r += CoerceSingleToBytes(static_cast<float>(k * 100 + q));
  return r;
}

// The server's first `count` rows of `day`, five minutes apart from 00:05,
// the k-th reading k.
ByteString ServerRows(std::int32_t day, int count) {
  ByteString rows;
  for (int k = 1; k <= count; ++k) rows += ServerRow(DateSerial(2000, 1, 1) + day + k * 5 / 1440.0, k);
  return rows;
}

// The rows and marks as Python's sqlite3 reads them (dates as whole seconds).
std::string Tables(const std::string& path) {
  return test::RunCommand(
             "/usr/bin/python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
             "r=lambda v: round(v*86400) if isinstance(v,float) and v>1000 else v; "
             "print([tuple(map(r,x)) for x in c.execute('select * from \\\"Medições\\\" order by 1')]); "
             "print(list(c.execute('select * from \\\"Medições - sincronismos\\\" order by 1')))\" '" +
             path + "'")
      .Text;
}

class IonWebLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    SocketManagerInit();
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
  }
  // A meter read through the transport to the end of its recorder.
  void Poll(Unit_PM_ION& unit) {
    SetSerialPortPath(kIonWebLoopbackPort, sim.A());
    int ends = 0;
    EventHandler watch{[&](ObjectEventSource&, std::int32_t code, const EventArgs&) {
      if (code == ObjectEventCode::ConnStatusChanged && unit.ConnStatus() == ConnStatusIdle) ++ends;
    }};
    unit.EventHandlerAdd(watch, EventGroupConnection);
    {
      xConnection conn;
      conn.AddClient(unit, false, true);
      EXPECT_TRUE(test::RunUntil([&] { return ends > 0; }, 60000));
      conn.Terminate();
    }
    unit.EventHandlerRemove(watch, EventGroupConnection);
    SetSerialPortPath(kIonWebLoopbackPort, {});
  }

  // A new file of a fed meter, the server holding one day of it (the rows given) and its data up to May 2025.
  void FedMeterWithOneDay(Peer& peer, std::int32_t day, const ByteString& rows) {
    test::IonClientStore& server = peer.central.IonClients[webId];
    server.Days[day] = {rows, 0x1234};
    server.Dates = {0, DateSerial(2025, 5, 1)};
    peer.central.IonWebFed.push_back(webId);
    ASSERT_TRUE(test::CreateIonDatabase(kIonWebLoopbackId, {{"Conexão", 2}, {"Auto-sincronismo - dados", true}}).ok());
  }

  test::TempDir dir;
  test::IonSim sim{dir.path(), 1, 4321};
  const ByteString webId = CoerceLongToBytes(4321);
};

TEST_F(IonWebLoopback, APolledMeterComesBackEqualIntoAFreshFolder) {
  // Records from 22:50 to 02:10 local time: days on both sides of an edge.
  sim.Command("recorder 190 230");
  Peer peer;
  // Known to the server with older settings.
  peer.central.IonClients[webId].Dates = {DateSerial(2020, 1, 1), 0};
  std::string polledPath;
  double polledClock = 0, polledRecord = 0;
  {
    test::DataHome home(dir.path() / "polled");
    ASSERT_TRUE(test::CreateIonDatabase(kIonWebLoopbackId, {{"Porta", kIonWebLoopbackPort},
                                                            {"Timeout", 300},
                                                            {"Baud", 115200},
                                                            {"Identificação", "Subestação — Bloco B"},
                                                            {"Exportação - CCEE-TXT", ",,,,,ABC123,XYZ789,,,"},
                                                            {"Auto-sincronismo - configurações", true},
                                                            {"Auto-sincronismo - dados", true}})
                    .ok());
    polledPath = test::IonDatabasePath(kIonWebLoopbackId);
    Unit_PM_ION unit;
    ASSERT_TRUE(unit.LoadSettings(kIonWebLoopbackId, "", 0));
    const auto context = Context(peer);
    Attach(unit, peer, context);
    EXPECT_TRUE(unit.AccessLocked()) << "nothing read yet";
    Poll(unit);
    ASSERT_TRUE(unit.Polling().FirstReadingDone());
    ASSERT_GE(test::IonStoredMarks(polledPath).size(), 2u);
    ASSERT_FALSE(unit.AccessLocked());
    polledClock = unit.CurrentValues()[ion::kClock];
    polledRecord = unit.LastRecordDate();
    ASSERT_TRUE(Synchronize(unit, context));
    const test::IonClientStore& store = peer.central.IonClients[webId];
    EXPECT_TRUE(store.Settings.has_value());
    EXPECT_EQ(store.Days.size(), test::IonStoredMarks(polledPath).size());
    ASSERT_EQ(store.Current.size(), 128u) << "the current values went up with the batch";
    EXPECT_EQ(test::WireDateAt(store.Current, 82), polledRecord);
    // Every day went up with the rows of its own window.
    for (const auto& [day, d] : store.Days) {
      ASSERT_EQ(d.first.size() % 46, 0u);
      for (std::size_t at = 0; at < d.first.size(); at += 46) {
        const double stamp = test::WireDateAt(d.first, at).value_or(0);
        EXPECT_GE(stamp, DateSerial(2000, 1, 1) + day + 150 / 86400.0 - 1e-9);
        EXPECT_LT(stamp, DateSerial(2000, 1, 1) + day + 1 + 150 / 86400.0);
      }
    }
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(unit, context));
    EXPECT_TRUE(peer.central.Operations.empty()) << "equal marks and dates";
    unit.Terminate();
  }
  const std::string sent = Tables(polledPath);
  ASSERT_NE(sent.find("), ("), std::string::npos) << sent;
  {
    test::DataHome home(dir.path() / "fed");
    ASSERT_TRUE(test::CreateIonDatabase(kIonWebLoopbackId, {{"Conexão", 2},
                                                            {"Identificação", ""},
                                                            {"Auto-sincronismo - configurações", true},
                                                            {"Auto-sincronismo - dados", true}})
                    .ok());
    Unit_PM_ION unit;
    ASSERT_TRUE(unit.LoadSettings(kIonWebLoopbackId, "", 0));
    const auto context = Context(peer);
    Attach(unit, peer, context);
    ASSERT_FALSE(unit.AccessLocked());
    test::IonEvents log;
    unit.EventHandlerAdd(log.handler, EventGroupData | EventGroupUnit);
    ASSERT_TRUE(Synchronize(unit, context));
    EXPECT_EQ(unit.Identification(), "Subestação — Bloco B");
    EXPECT_EQ(unit.CurrentValues()[ion::kClock], polledClock) << "the server record's current values";
    EXPECT_EQ(unit.LastRecordDate(), polledRecord);
    EXPECT_GT(log.Count(ObjectEventCode::RecordsStored), 0);
    EXPECT_EQ(log.Count(ObjectEventCode::SettingsLoaded), 1);
    EXPECT_EQ(Tables(test::IonDatabasePath(kIonWebLoopbackId)), sent);
    auto db = DaoDatabase::Open(test::IonDatabasePath(kIonWebLoopbackId));
    ASSERT_TRUE(db);
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Field("Exportação - CCEE-TXT")->AsText(), ",,,,,ABC123,XYZ789,,,");
    EXPECT_EQ(rs->Field("Conexão")->AsInt32(), 2) << "the connection kind stays the unit's own";
    EXPECT_EQ(test::IonStoredMarks(test::IonDatabasePath(kIonWebLoopbackId)),
              test::IonRebuiltMarks(test::IonDatabasePath(kIonWebLoopbackId), dir.path() / "fed"));
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(unit, context));
    EXPECT_TRUE(peer.central.Operations.empty()) << "marks converged";
    unit.Terminate();
  }
}

// A server that plants unsafe settings and orders the newest day changed,
// both directions forced to download: the polled meter refuses the unsafe
// fields, takes the rest and keeps every reading it took.
TEST_F(IonWebLoopback, UnsafeSettingsAreRefusedAndAForcedDownloadKeepsLocalDays) {
  sim.Command("recorder 190 230");
  test::DataHome home(dir.path());
  ASSERT_TRUE(test::CreateIonDatabase(kIonWebLoopbackId, {{"Porta", kIonWebLoopbackPort},
                                                          {"Timeout", 300},
                                                          {"Baud", 115200},
                                                          {"Identificação", "Medidor"},
                                                          {"Auto-sincronismo - configurações", true},
                                                          {"Auto-sincronismo - dados", true}})
                  .ok());
  const std::string path = test::IonDatabasePath(kIonWebLoopbackId);
  Peer peer;
  peer.central.IonClients[webId].Dates = {DateSerial(2020, 1, 1), 0};
  Unit_PM_ION unit;
  ASSERT_TRUE(unit.LoadSettings(kIonWebLoopbackId, "", 0));
  const auto context = Context(peer);
  Attach(unit, peer, context);
  Poll(unit);
  ASSERT_TRUE(Synchronize(unit, context));
  const std::string before = Tables(path);
  const auto marks = test::IonStoredMarks(path);

  test::IonClientStore& server = peer.central.IonClients[webId];
  auto planted = ParseIonSettings(*server.Settings);
  ASSERT_TRUE(planted);
  planted->Identification = "Medidor <b>";
  planted->Company = "Rede";
  planted->ModbusAddress = 0;
  planted->Port = 70000;
  planted->Delay = 5000000;
  planted->Baud = 1234;
  planted->Ymax[0] = std::numeric_limits<double>::infinity();
  planted->Exportation[0] = ",,/etc,,,,,,";    // a copy folder outside the exportation tree
  planted->Exportation[1] = ",,,,,../x,Y,,,";  // a CCEE name that would become a path
  planted->Exportation[3] = "True,,,,";
  server.Settings = *BuildIonSettingsBody("", *planted);
  // The newest day holds one row of other values on the server.
  auto& newest = server.Days.rbegin()->second;
  ByteString row = newest.first.substr(0, 46);
  row.replace(6, 4, CoerceSingleToBytes(1.0f));
  newest = {row, 1};
  server.Dates = {DateSerial(2025, 7, 1), DateSerial(2025, 7, 1)};
  WebPermissions forced = kAutomatic;
  forced.ForcedSettings = forced.ForcedData = 1;
  unit.HTTPServerPermissions(forced);
  ASSERT_TRUE(Synchronize(unit, context));

  EXPECT_EQ(unit.Identification(), "Medidor");
  EXPECT_EQ(unit.ConnPars().Address, 1);
  EXPECT_EQ(unit.ConnPars().Port, kIonWebLoopbackPort);
  EXPECT_EQ(unit.ConnPars().Delay, 3600000);
  EXPECT_EQ(unit.ConnPars().Baudrate, 9600);
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db);
  auto rs = db->OpenRecordset("Configurações gerais");
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->Field("Identificação")->AsText(), "Medidor");
  EXPECT_EQ(rs->Field("Empresa")->AsText(), "Rede");
  EXPECT_EQ(rs->Field("Endereço Modbus")->AsInt32(), 1);
  EXPECT_EQ(rs->Field("Porta")->AsInt32(), kIonWebLoopbackPort);
  EXPECT_NE(rs->Field("Exportação - CCEE-XML")->AsText(), planted->Exportation[0]);
  EXPECT_NE(rs->Field("Exportação - CCEE-TXT")->AsText(), planted->Exportation[1]);
  EXPECT_EQ(rs->Field("Exportação - TXT")->AsText(), "True,,,,");
  EXPECT_TRUE(std::isfinite(rs->Field("Cota máxima - tensões")->AsDouble()));
  EXPECT_EQ(unit.SyncDates()[0], DateSerial(2025, 7, 1)) << "the settings step ended";
  EXPECT_EQ(unit.SyncDates()[1], DateSerial(2025, 7, 1)) << "the data step ended";
  // The day came: its one row replaced the local one, no other row went, and
  // the mark is that of what the window holds.
  const std::string after = Tables(path);
  EXPECT_NE(after, before);
  EXPECT_EQ(std::count(after.begin(), after.end(), '('), std::count(before.begin(), before.end(), '('));
  EXPECT_EQ(test::IonStoredMarks(path).size(), marks.size());
  EXPECT_EQ(test::IonStoredMarks(path), test::IonRebuiltMarks(path, dir.path()));
}

// Day answers the unit must refuse whole: a web-fed meter stores none of
// them, ends the day's kind and still takes the next sound answer.
TEST_F(IonWebLoopback, DayAnswersOutOfShapeAreRefusedWhole) {
  test::DataHome home(dir.path());
  Peer peer;
  test::IonClientStore& server = peer.central.IonClients[webId];
  const std::int32_t day = 7592;  // 2020-10-14
  ByteString rows = ServerRows(day, 3);
  ASSERT_NO_FATAL_FAILURE(FedMeterWithOneDay(peer, day, rows));
  const std::string path = test::IonDatabasePath(kIonWebLoopbackId);
  const auto context = Context(peer);
  for (const char* fault : {"short", "too-many", "list-odd", "duplicate", "oversize"}) {
    SCOPED_TRACE(fault);
    Unit_PM_ION unit;
    ASSERT_TRUE(unit.LoadSettings(kIonWebLoopbackId, "", 0));
    Attach(unit, peer, context);
    peer.central.Fault = fault;
    ASSERT_TRUE(Synchronize(unit, context));
    EXPECT_TRUE(peer.central.Fault.empty()) << "served";
    EXPECT_TRUE(test::IonStoredRows(path).empty());
    EXPECT_EQ(unit.SyncDates()[1], 0) << "the kind ended with its dates unmoved";
  }
  // The server's data changes while the day is read: the day is stored and compared again.
  Unit_PM_ION unit;
  ASSERT_TRUE(unit.LoadSettings(kIonWebLoopbackId, "", 0));
  Attach(unit, peer, context);
  peer.central.Fault = "move-date";
  ASSERT_TRUE(Synchronize(unit, context));
  ASSERT_TRUE(Synchronize(unit, context));
  EXPECT_EQ(test::IonStoredRows(path).size(), 3u);
  EXPECT_EQ(unit.SyncDates()[1], server.Dates[1]);
  EXPECT_EQ(test::IonStoredMarks(path), (std::vector<std::array<std::int64_t, 2>>{{day, 0x1234}})) << "as listed";
}

// A fed meter stores each day as the server holds it, whatever its answer
// carries at every asking: a row of another day by its own date, a day
// without a row with its mark; a row the server dates in 1998 (2098 here) or
// of a month that is none is left out alone, logged once for each day. Each
// day is asked once and the days are then in step.
TEST_F(IonWebLoopback, AFedMeterStoresTheDayTheServerHoldsAndLeavesOutOnlyWhatCannotBe) {
  const std::int32_t day = 7592;  // 2020-10-14
  const double epoch = DateSerial(2000, 1, 1);
  struct Case {
    const char* fault;
    std::vector<double> outside;  // rows stored beside the days asked
    const char* refused;          // said once for each day; nullptr: nothing refused
  } cases[] = {
      {"outside-day", {epoch + day + 3, epoch + day + 4, epoch + day + 13}, nullptr},
      {"century-day", {}, "1 registro recusado"},
      {"impossible-row", {}, "1 registro recusado"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    test::DataHome home(dir.path() / c.fault);
    Peer peer;
    test::IonClientStore& server = peer.central.IonClients[webId];
    std::vector<double> expected;
    ByteString rows;
    for (int k = 1; k <= 3; ++k) {
      expected.push_back(epoch + day + k * 5 / 1440.0);
      rows += ServerRow(expected.back(), k);
    }
    expected.push_back(epoch + day + 1 + 5 / 1440.0);
    server.Days[day] = {rows, 0x1234};
    server.Days[day + 1] = {ServerRow(expected.back(), 4), 0x5678};
    server.Days[day + 10] = {ByteString(), 0x0BCD};  // a day without a reading keeps its mark
    server.Dates = {0, DateSerial(2025, 5, 1)};
    peer.central.IonWebFed.push_back(webId);
    peer.central.Fault = c.fault;
    peer.central.FaultEveryTime = true;
    ASSERT_TRUE(test::CreateIonDatabase(kIonWebLoopbackId, {{"Conexão", 2}, {"Auto-sincronismo - dados", true}}).ok());
    const std::string path = test::IonDatabasePath(kIonWebLoopbackId);
    const auto context = Context(peer);
    std::vector<std::string> log;
    context->Log = [&](const std::string& line) { log.push_back(line); };
    Unit_PM_ION unit;
    ASSERT_TRUE(unit.LoadSettings(kIonWebLoopbackId, "", 0));
    Attach(unit, peer, context);
    for (int cycle = 0; cycle < 3; ++cycle) ASSERT_TRUE(Synchronize(unit, context));
    const auto& ops = peer.central.Operations;
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 4), 3) << "each day once: " << ::testing::PrintToString(ops);
    EXPECT_EQ(peer.central.FaultsServed, 3);
    expected.insert(expected.end(), c.outside.begin(), c.outside.end());
    std::vector<std::int64_t> stored, wanted;
    for (const auto& r : test::IonStoredRows(path)) stored.push_back(SerialToSeconds(r[0]));
    for (const double stamp : expected) wanted.push_back(SerialToSeconds(stamp));
    std::sort(stored.begin(), stored.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(stored, wanted) << Tables(path);
    EXPECT_EQ(test::IonStoredMarks(path),
              (std::vector<std::array<std::int64_t, 2>>{{day, 0x1234}, {day + 1, 0x5678}, {day + 10, 0x0BCD}}));
    EXPECT_EQ(test::LinesSaying(log, "recusad"), c.refused ? 3 : 0) << ::testing::PrintToString(log);
    if (c.refused) {
      EXPECT_EQ(test::LinesSaying(log, c.refused), 3);
    }
    EXPECT_EQ(unit.SyncDates()[1], server.Dates[1]);
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(unit, context));
    EXPECT_TRUE(peer.central.Operations.empty()) << "in step";
  }
}

// A fed meter, forced to send its data after it was fed: the server's day
// with its last stamp written twice (a clock stepped back) is stored one row
// per stamp, the stamp's last record winning, and stays on the server as it
// was through every session, also after the marks are rebuilt.
TEST_F(IonWebLoopback, AFedMeterForcedToSendLeavesTheServersRepeatedStampsThere) {
  const std::int32_t day = 7592;  // 2020-10-14
  const double epoch = DateSerial(2000, 1, 1);
  test::DataHome home(dir.path());
  Peer peer;
  test::IonClientStore& server = peer.central.IonClients[webId];
  ByteString rows = ServerRows(day, 4);
  rows += ServerRow(epoch + day + 4 * 5 / 1440.0, 9);
  ASSERT_NO_FATAL_FAILURE(FedMeterWithOneDay(peer, day, rows));
  const std::string path = test::IonDatabasePath(kIonWebLoopbackId);
  const auto context = Context(peer);
  Unit_PM_ION unit;
  ASSERT_TRUE(unit.LoadSettings(kIonWebLoopbackId, "", 0));
  Attach(unit, peer, context);
  ASSERT_TRUE(Synchronize(unit, context));
  const auto stored = test::IonStoredRows(path);
  ASSERT_EQ(stored.size(), 4u) << "one row per stamp";
  EXPECT_EQ(stored.back()[1], 900) << "the stamp's last record";
  const auto before = server.Days;
  WebPermissions forced = kAutomatic;
  forced.ForcedData = 2;
  unit.HTTPServerPermissions(forced);
  for (int round = 0; round < 2; ++round) {
    for (int session = 1; session <= 3; ++session) {
      SCOPED_TRACE("round " + std::to_string(round) + ", session " + std::to_string(session));
      ASSERT_TRUE(Synchronize(unit, context));
      ASSERT_EQ(server.Days.size(), before.size());
      EXPECT_EQ(server.Days.at(day).first, before.at(day).first) << "the server's records as they were";
      if (round == 0) {
        EXPECT_TRUE(server.Days == before) << "not sent";
      }
    }
    // The marks rebuilt, the day goes back whole.
    ASSERT_TRUE(unit.MemMassSynchronize().ok());
  }
  EXPECT_EQ(test::IonStoredRows(path), stored);
}

// A server whose day answers carry, at every asking, a row stamped in
// another day's window, a day it does not list: a fed meter then forced to
// send stores the row by its stamp, and at every request of three sessions,
// and of three more after the marks are rebuilt, the server keeps its day's
// records, is sent no day of that row alone and holds no stamp twice.
TEST_F(IonWebLoopback, ARowAnsweredUnderAnotherDayMakesNoDayOfItsOwn) {
  const std::int32_t day = 7592;  // 2020-10-14
  const double epoch = DateSerial(2000, 1, 1);
  test::DataHome home(dir.path());
  Peer peer;
  test::IonClientStore& server = peer.central.IonClients[webId];
  ByteString rows = ServerRows(day, 4);
  ASSERT_NO_FATAL_FAILURE(FedMeterWithOneDay(peer, day, rows));
  peer.central.Fault = "outside-day";
  peer.central.FaultEveryTime = true;
  const std::string path = test::IonDatabasePath(kIonWebLoopbackId);
  const auto context = Context(peer);
  Unit_PM_ION unit;
  ASSERT_TRUE(unit.LoadSettings(kIonWebLoopbackId, "", 0));
  Attach(unit, peer, context);
  ASSERT_TRUE(Synchronize(unit, context));
  const auto stored = test::IonStoredRows(path);
  EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const auto& r) {
    return SerialToSeconds(r[0]) == SerialToSeconds(epoch + day + 3);
  })) << "the other day's row stored by its stamp";
  const auto before = server.Days;
  int requests = 0;
  peer.AfterEachRequest = [&] {
    ++requests;
    std::set<std::int64_t> stamps;
    for (const auto& [d, held] : server.Days) {
      EXPECT_TRUE(before.contains(d)) << "a day of the server's row alone: " << d;
      if (before.contains(d)) {
        EXPECT_GE(held.first.size(), before.at(d).first.size()) << "never shorter";
      }
      for (std::size_t at = 0; at + 46 <= held.first.size(); at += 46) {
        const auto stamp = test::WireDateAt(held.first, at);
        EXPECT_TRUE(stamp && stamps.insert(SerialToSeconds(*stamp)).second) << "a stamp twice";
      }
    }
  };
  WebPermissions forced = kAutomatic;
  forced.ForcedData = 2;
  unit.HTTPServerPermissions(forced);
  for (int round = 0; round < 2; ++round) {
    for (int session = 1; session <= 3; ++session) {
      SCOPED_TRACE("round " + std::to_string(round) + ", session " + std::to_string(session));
      ASSERT_TRUE(Synchronize(unit, context));
    }
    ASSERT_TRUE(unit.MemMassSynchronize().ok());
  }
  EXPECT_GT(requests, 6) << "every request looked at";
  peer.AfterEachRequest = nullptr;
}

}  // namespace
}  // namespace vexor
