// The ABB M1M30's web exchange end to end on loopback: a meter polled from
// the simulator on a pseudo-terminal sends its settings, days and billings
// through the real queue and HTTP client to the central-server fixture; a
// web-fed meter of the same Id in a fresh folder gets them back, equal as
// /usr/bin/python3 reads both databases.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>

#include "comm/SerialPortPath.h"
#include "comm/WebManager.h"
#include "comm/http_fixture.h"
#include "comm/modSocketManager.h"
#include "comm/xConnection.h"
#include "comm/xHttp.h"
#include "comm/xWebServices.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/DataHome.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modSyncMarks.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_ABB_IDM96.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/modUnit_Kron_MultK.h"
#include "units/modbus/modUnit_Schneider_PM1200.h"
#include "units/modbus/modUnit_Weg_MMW03.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/central_server_fixture.h"

namespace vexor {
namespace {

constexpr std::int32_t kModbusMeterWebLoopbackPort = 14;
constexpr const char* kModbusMeterWebLoopbackId = "00000258";
constexpr double kModbusMeterWebLoopbackTick = 10000;
constexpr int kModbusMeterWebLoopbackStepSeconds = 450;

struct Peer {
  test::CentralServer central;
  test::WebServerFixture envelope;
  test::HttpFixture http;
  // Runs when the meter's page is asked, before the answer.
  std::function<void()> OnUnitPage;

  Peer() {
    central.Clock = DateSerial(2025, 6, 1);
    http.Handler = [this](const test::HttpSeen& seen) {
      const bool unitPage = seen.Target.find("/Unit_") != std::string::npos;
      if (unitPage && OnUnitPage) OnUnitPage();
      envelope.EchoLength = unitPage ? 21 : 1;
      envelope.Data = [this, target = seen.Target](const ByteString& request) { return central.Data(target, request); };
      return envelope.Answer(seen);
    };
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(http.Port()) + "/"; }
};

std::string Rows(const std::string& path) {
  QProcess p;
  p.start(QString::fromStdString(test::MeterSim::kPython),
          {QString::fromStdString((test::TestSourceDir(__FILE__) / "meter_web_rows.py").string()),
           QString::fromStdString(path)});
  if (!p.waitForFinished(60000)) return "python3 did not finish";
  return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}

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

void Attach(ModbusMeterUnit& unit, const Peer& peer, const std::shared_ptr<WebManagerContext>& context) {
  unit.OnLine(true);
  unit.WebContext(context);
  unit.HTTPServerUrl(peer.Url());
  unit.HTTPServerPermissions(kAutomatic);
}

// A batch through the manager and the queue, and every exchange it leads to.
bool Synchronize(ModbusMeterUnit& unit, const std::shared_ptr<WebManagerContext>& context) {
  xWebServices ws;
  ws.HTTPServerKeepAlive(true);
  ws.Http()->HTTPServerEncodingScheme(1);
  WebManager manager(*context);
  manager.WebServicesProvider(&ws);
  manager.AddClient(unit);
  unit.WebContext(context);
  manager.SynchronizeClients();
  const bool done = test::RunUntil(
      [&] { return !manager.WebServicesRequested() && !unit.WebServicesRequested() && ws.ClientsCount() <= 0; },
      120000);
  ws.Terminate();
  return done;
}

// The settings of a meter polled on the simulator's port.
test::SettingsValues PolledSettings() {
  test::SettingsValues values = test::CompleteMeterSettings(ConnTypeSerial);
  values["Porta"] = kModbusMeterWebLoopbackPort;
  values["Timeout"] = 400;
  return values;
}

// Reading n is taken at `first` + (n - 1) × kModbusMeterWebLoopbackStepSeconds by the server's clock.
void ReadingsFrom(ModbusMeterUnit& unit, test::MeterEvents& log, double first) {
  ServerTimeOffset = first * 86400000.0 - kModbusMeterWebLoopbackTick;
  unit.Clock([&log] {
    return kModbusMeterWebLoopbackTick +
           log.Count(ObjectEventCode::CurrentValuesUpdated) * kModbusMeterWebLoopbackStepSeconds * 1000.0;
  });
}

// Polls the meter through the simulator until it has taken `readings` readings.
bool PollTo(ModbusMeterUnit& unit, const test::MeterEvents& log, const test::MeterSim& sim, int readings) {
  SetSerialPortPath(kModbusMeterWebLoopbackPort, sim.A());
  xConnection conn;
  conn.AddClient(unit, false, false);
  const bool done = test::RunUntil([&] { return log.Count(ObjectEventCode::CurrentValuesUpdated) >= readings; }, 60000);
  conn.Terminate();
  SetSerialPortPath(kModbusMeterWebLoopbackPort, {});
  return done;
}

// The simulated meter's serial and counting totals.
void CountingMeter(test::MeterSim& sim) {
  sim.Command(std::string("serial ") + kModbusMeterWebLoopbackId);
  sim.Command("totals 1000000 0 500000 0");
  sim.Command("step 2500 10 1000 20");
}

// The polled M1M30 of the test's Id, its data events logged.
struct PolledM1M30 {
  PolledM1M30() : loaded(unit.LoadSettings(kModbusMeterWebLoopbackId, "", 0)) {
    unit.ConnPars().SilentInterval = 0;
    unit.EventHandlerAdd(log.handler, EventGroupData);
  }
  bool Loaded() const { return loaded; }
  Unit_ABB_M1M30 unit;
  test::MeterEvents log;
  bool loaded;
};

class MeterWebLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    SocketManagerInit();
    savedOffset = ServerTimeOffset;
  }
  void TearDown() override { ServerTimeOffset = savedOffset; }
  test::TempDir dir;
  double savedOffset = 0;
};

TEST_F(MeterWebLoopback, APolledMeterComesBackEqualIntoAFreshFolder) {
  test::MeterSim sim(dir.path(), "ABB-M1M30", 1);
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  CountingMeter(sim);
  Peer peer;
  // Known to the server with older settings.
  peer.central.MeterClients[CoerceLongToBytes(258)].Dates = {DateSerial(2020, 1, 1), 0, 0};
  std::string polledPath, fedPath;
  {
    test::DataHome home(dir.path() / "polled");
    test::SettingsValues values = PolledSettings();
    values["Identificação"] = "Bloco B — Medição";
    ASSERT_TRUE(test::CreateMeterDatabase(kModbusMeterWebLoopbackId, values).ok());
    polledPath = test::MeterDatabasePath(kModbusMeterWebLoopbackId);
    {
      auto db = DaoDatabase::Open(polledPath);
      auto rs = db->OpenRecordset("Faturamentos");
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DateTimeSerial(2024, 4, 30, 23, 59, 59)).ok());
      ASSERT_TRUE(rs->SetField("Faturamento", "<Descrição>Conta de abril</Descrição>").ok());
      ASSERT_TRUE(rs->SetField("Sincronismo", 0x4321).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    PolledM1M30 polled;
    ASSERT_TRUE(polled.Loaded());
    Unit_ABB_M1M30& unit = polled.unit;
    test::MeterEvents& log = polled.log;
    // Readings 7.5 minutes apart from 23:00 by the server's clock: rows on both sides of midnight.
    ReadingsFrom(unit, log, DateTimeSerial(2024, 5, 16, 23, 0, 0));
    ASSERT_TRUE(PollTo(unit, log, sim, 14));
    ASSERT_GE(test::StoredMarks(polledPath).size(), 2u);
    const auto context = Context(peer);
    Attach(unit, peer, context);
    ASSERT_FALSE(unit.AccessLocked());
    ASSERT_TRUE(Synchronize(unit, context));
    const test::MeterClientStore& store = peer.central.MeterClients[CoerceLongToBytes(258)];
    EXPECT_TRUE(store.Settings.has_value());
    EXPECT_EQ(store.Days.size(), test::StoredMarks(polledPath).size());
    EXPECT_EQ(store.Billings.size(), 1u);
    EXPECT_EQ(store.Current.size(), 44u) << "the reading went up with the batch";
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(unit, context));
    EXPECT_TRUE(peer.central.Operations.empty()) << "equal marks and dates";
    unit.Terminate();
  }
  {
    test::DataHome home(dir.path() / "fed");
    ASSERT_TRUE(
        test::CreateMeterDatabase(kModbusMeterWebLoopbackId, test::CompleteMeterSettings(ConnTypeWebServer)).ok());
    fedPath = test::MeterDatabasePath(kModbusMeterWebLoopbackId);
    Unit_ABB_M1M30 unit;
    ASSERT_TRUE(unit.LoadSettings(kModbusMeterWebLoopbackId, "", 0));
    const auto context = Context(peer);
    Attach(unit, peer, context);
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(unit, context));
    EXPECT_FALSE(peer.central.Operations.empty());
    EXPECT_EQ(unit.Identification(), "Bloco B — Medição");
    peer.central.Operations.clear();
    ASSERT_TRUE(Synchronize(unit, context));
    EXPECT_TRUE(peer.central.Operations.empty()) << "marks converged";
    unit.Terminate();
  }
  const std::string polledRows = Rows(polledPath);
  EXPECT_NE(polledRows.find("Faturamentos"), std::string::npos) << polledRows.substr(0, 400);
  EXPECT_NE(polledRows.find("Medições - sincronismos"), std::string::npos) << polledRows.substr(0, 400);
  EXPECT_EQ(Rows(fedPath), polledRows);
}

// A meter synced before its first row, against a server that holds only what
// it was sent (a unit it never heard of: no day, its dates that moment): each
// batch answers the server's date unchanged, and every day the polling
// stores still goes up, the first one and, its day before closed, the one
// after midnight.
TEST_F(MeterWebLoopback, APolledMetersDaysReachAServerThatHoldsOnlyWhatItWasSent) {
  test::MeterSim sim(dir.path(), "ABB-M1M30", 1);
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  CountingMeter(sim);
  Peer peer;
  const test::MeterClientStore& store = peer.central.MeterClients[CoerceLongToBytes(258)];
  peer.central.MeterClients[CoerceLongToBytes(258)].Dates = {peer.central.Clock, peer.central.Clock,
                                                             peer.central.Clock};
  test::DataHome home(dir.path());
  ASSERT_TRUE(test::CreateMeterDatabase(kModbusMeterWebLoopbackId, PolledSettings()).ok());
  const std::string path = test::MeterDatabasePath(kModbusMeterWebLoopbackId);
  PolledM1M30 polled;
  ASSERT_TRUE(polled.Loaded());
  Unit_ABB_M1M30& unit = polled.unit;
  test::MeterEvents& log = polled.log;
  // Reading n at 23:20 + (n - 1) × 7.5 minutes by the server's clock.
  ReadingsFrom(unit, log, DateTimeSerial(2024, 5, 16, 23, 20, 0));
  const auto pollTo = [&](int readings) { EXPECT_TRUE(PollTo(unit, log, sim, readings)); };
  const auto context = Context(peer);
  const auto sync = [&] {
    peer.central.Operations.clear();
    EXPECT_TRUE(Synchronize(unit, context));
    return peer.central.Operations;
  };
  // The server's days as the unit's marks: day and mark.
  const auto held = [&store] {
    std::vector<std::array<std::int64_t, 2>> days;
    for (const auto& [day, d] : store.Days) days.push_back({day, d.second});
    return days;
  };
  const std::int32_t d = SyncDayNumber(DateSerial(2024, 5, 16) + 0.5);
  pollTo(1);  // 23:20
  ASSERT_TRUE(test::StoredMarks(path).empty());
  Attach(unit, peer, context);
  ASSERT_FALSE(unit.AccessLocked());
  (void)sync();
  ASSERT_TRUE(store.Days.empty());
  pollTo(4);  // to 23:42:30: rows of the day
  ASSERT_EQ(test::StoredMarks(path).size(), 1u);
  const std::array<double, 3> dates = store.Dates;
  EXPECT_FALSE(sync().empty());
  EXPECT_EQ(held(), test::StoredMarks(path));
  pollTo(7);  // to 00:05: the row at midnight closes the day
  EXPECT_FALSE(sync().empty());
  EXPECT_EQ(held(), test::StoredMarks(path));
  ASSERT_EQ(held().size(), 1u);
  EXPECT_EQ(held()[0][0], d);
  // The next day's first row: only a day after the server's newest says so.
  pollTo(9);  // to 00:20
  ASSERT_EQ(test::StoredMarks(path).size(), 2u);
  EXPECT_EQ(sync(), (std::vector<int>{7, 9}));
  EXPECT_EQ(held(), test::StoredMarks(path));
  EXPECT_TRUE(sync().empty()) << "nothing new: nothing asked";
  EXPECT_NE(store.Dates[2], dates[2]);
  unit.Terminate();
}

// A polled meter whose days are all on the server, its file cut to half and
// repaired as the start-up repairs it: the days the repair shortened or lost
// stay on the server with all their rows, through several sessions, while
// the days it kept whole and the new readings still go up.
TEST_F(MeterWebLoopback, ARepairThatLostRowsLeavesTheServersDaysWhole) {
  test::MeterSim sim(dir.path(), "ABB-M1M30", 1);
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  CountingMeter(sim);
  Peer peer;
  const test::MeterClientStore& store = peer.central.MeterClients[CoerceLongToBytes(258)];
  test::DataHome home(dir.path());
  ASSERT_TRUE(test::CreateMeterDatabase(kModbusMeterWebLoopbackId, PolledSettings()).ok());
  const std::string path = test::MeterDatabasePath(kModbusMeterWebLoopbackId);
  const DatabaseSchema schema = GetABBM1M30DatabaseSchema();
  // 30 days of quarter hours before the readings.
  constexpr int kRows = 30 * 96;
  {
    auto db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    auto rs = db->OpenRecordset("Medições");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(db->BeginTrans().ok());
    for (int k = 1; k <= kRows; ++k) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(DateSerial(2024, 4, 16) + k / 96.0)).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    ASSERT_TRUE(db->CommitTrans().ok());
  }
  ASSERT_TRUE(DatabaseSynchronize(path, schema).ok());
  const auto context = Context(peer);
  const auto sync = [&](Unit_ABB_M1M30& unit) {
    peer.central.Operations.clear();
    EXPECT_TRUE(Synchronize(unit, context));
    return peer.central.Operations;
  };
  {
    PolledM1M30 polled;
    ASSERT_TRUE(polled.Loaded());
    Unit_ABB_M1M30& unit = polled.unit;
    test::MeterEvents& log = polled.log;
    ReadingsFrom(unit, log, DateTimeSerial(2024, 5, 16, 23, 20, 0));
    ASSERT_TRUE(PollTo(unit, log, sim, 1));
    Attach(unit, peer, context);
    ASSERT_FALSE(unit.AccessLocked());
    (void)sync(unit);
    ASSERT_EQ(store.Days.size(), test::StoredMarks(path).size());
    unit.Terminate();
  }
  const auto before = store.Days;
  ASSERT_GE(before.size(), 30u);

  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  {
    DatabaseRepairResult repaired = DatabaseRepair(path);
    ASSERT_TRUE(repaired.Ok) << repaired.FatalMessage;
    ASSERT_TRUE(repaired.RepairLoss.LostData()) << "the cut must cost rows for the test to mean anything";
  }
  ASSERT_TRUE(DatabaseSynchronizeAfterRepair(path, schema).ok());
  const auto marksAfterRepair = test::StoredMarks(path);
  std::size_t changed = 0;
  for (const auto& [day, mark] : before) {
    const bool same = std::find(marksAfterRepair.begin(), marksAfterRepair.end(),
                                std::array<std::int64_t, 2>{day, mark.second}) != marksAfterRepair.end();
    changed += same ? 0 : 1;
  }
  ASSERT_GT(changed, 0u) << "the repair must shorten or lose days the server holds";

  PolledM1M30 polled;
  ASSERT_TRUE(polled.Loaded());
  Unit_ABB_M1M30& unit = polled.unit;
  test::MeterEvents& log = polled.log;
  // Readings from the next morning on: a new day the server lacks.
  ReadingsFrom(unit, log, DateTimeSerial(2024, 5, 17, 8, 0, 0));
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_TRUE(PollTo(unit, log, sim, 2 * cycle));
    Attach(unit, peer, context);
    (void)sync(unit);
    for (const auto& [day, held] : before) {
      ASSERT_TRUE(store.Days.count(day)) << day;
      EXPECT_EQ(store.Days.at(day), held) << day;
    }
  }
  const std::int32_t newDay = SyncDayNumber(DateSerial(2024, 5, 17) + 0.5);
  EXPECT_TRUE(store.Days.count(newDay)) << "the new readings still go up";
  unit.Terminate();
}

// After a reload the meter is a new object, locked until its first reading:
// the batch that runs before that reading passes it over, and the reading
// itself brings the days stored before the reload to the server, with no
// second synchronisation asked.
TEST_F(MeterWebLoopback, AMeterReadFirstAfterTheBatchSendsItsDaysAtOnce) {
  test::MeterSim sim(dir.path(), "ABB-M1M30", 1);
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  CountingMeter(sim);
  Peer peer;
  const test::MeterClientStore& store = peer.central.MeterClients[CoerceLongToBytes(258)];
  peer.central.MeterClients[CoerceLongToBytes(258)].Dates = {peer.central.Clock, peer.central.Clock,
                                                             peer.central.Clock};
  test::DataHome home(dir.path());
  ASSERT_TRUE(test::CreateMeterDatabase(kModbusMeterWebLoopbackId, PolledSettings()).ok());
  const std::string path = test::MeterDatabasePath(kModbusMeterWebLoopbackId);
  {
    PolledM1M30 polledBefore;
    ASSERT_TRUE(polledBefore.Loaded());
    Unit_ABB_M1M30& before = polledBefore.unit;
    test::MeterEvents& log = polledBefore.log;
    ReadingsFrom(before, log, DateTimeSerial(2024, 5, 16, 23, 20, 0));
    ASSERT_TRUE(PollTo(before, log, sim, 4));  // rows of the day, never sent
    before.Terminate();
  }
  ASSERT_EQ(test::StoredMarks(path).size(), 1u);

  PolledM1M30 polled;
  ASSERT_TRUE(polled.Loaded());
  Unit_ABB_M1M30& unit = polled.unit;
  test::MeterEvents& log = polled.log;
  ReadingsFrom(unit, log, DateTimeSerial(2024, 5, 16, 23, 50, 0));
  const auto context = Context(peer);
  Attach(unit, peer, context);
  ASSERT_TRUE(unit.AccessLocked()) << "not read since it was made";
  xWebServices ws;
  ws.HTTPServerKeepAlive(true);
  ws.Http()->HTTPServerEncodingScheme(1);
  WebManager manager(*context);
  manager.WebServicesProvider(&ws);
  manager.AddClient(unit);
  manager.SynchronizeClients();
  EXPECT_FALSE(manager.WebServicesRequested()) << "a batch without the unit is not sent";
  ASSERT_TRUE(PollTo(unit, log, sim, 1));
  EXPECT_TRUE(test::RunUntil(
      [&] {
        return !manager.WebServicesRequested() && !unit.WebServicesRequested() && ws.ClientsCount() <= 0 &&
               !store.Days.empty();
      },
      120000));
  std::vector<std::array<std::int64_t, 2>> held;
  for (const auto& [day, d] : store.Days) held.push_back({day, d.second});
  EXPECT_EQ(held, test::StoredMarks(path));
  ws.Terminate();
  unit.Terminate();
}

// The IDM96 (its totals as whole numbers, under its registrar), the MultK, the
// MMW03 and the PM1200 go up from a polled unit and come back equal into a
// web-fed one.
TEST_F(MeterWebLoopback, EachModelComesBackEqualIntoAFreshFolder) {
  struct Model {
    const ModbusMeterModel& table;
    const char* id;
    const char* serial;
    std::int32_t webId;
    const char* masterId;
  };
  const Model models[] = {{kABBIDM96Model, "001234", "0", 1234, "001234-1"},
                          {kKronMultKModel, "00004711", "4711", 4711, ""},
                          {kWegMMW03Model, "00000081", "0", 81, ""},
                          {kSchneiderPM1200Model, "00001200", "0", 1200, ""}};
  const auto make = [](const Model& m) -> std::unique_ptr<ModbusMeterUnit> {
    if (&m.table == &kABBIDM96Model) return std::make_unique<Unit_ABB_IDM96>();
    if (&m.table == &kWegMMW03Model) return std::make_unique<Unit_Weg_MMW03>();
    if (&m.table == &kSchneiderPM1200Model) return std::make_unique<Unit_Schneider_PM1200>();
    return std::make_unique<Unit_Kron_MultK>();
  };
  for (const Model& m : models) {
    SCOPED_TRACE(m.table.Name);
    const std::filesystem::path root = dir.path() / std::string(m.table.Name);
    std::filesystem::create_directories(root);
    test::MeterSim sim(root, std::string(m.table.Name), 1);
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    sim.Command(std::string("serial ") + m.serial);
    sim.Command("totals 999990000 0 500000 0");
    sim.Command("step 2500 10 1000 20");
    Peer peer;
    // Known to the server with older settings.
    peer.central.MeterClients[CoerceLongToBytes(m.webId)].Dates = {DateSerial(2020, 1, 1), 0, 0};
    std::unique_ptr<test::LoadedRegistrarMeter> master;
    const auto registrar = [&] {
      if (*m.masterId == '\0') return;
      master = std::make_unique<test::LoadedRegistrarMeter>(m.masterId);
      ASSERT_TRUE(master->ready);
    };
    std::string polledPath, fedPath;
    {
      test::DataHome home(root / "polled");
      registrar();
      ASSERT_TRUE(test::CreateMeterDatabase(m.id, PolledSettings(), m.table).ok());
      polledPath = test::MeterDatabasePath(m.id, m.table);
      const std::unique_ptr<ModbusMeterUnit> unit = make(m);
      ASSERT_TRUE(unit->LoadSettings(m.id, m.masterId, 0));
      unit->ConnPars().SilentInterval = 0;
      test::MeterEvents log;
      unit->EventHandlerAdd(log.handler, EventGroupData);
      ReadingsFrom(*unit, log, DateTimeSerial(2024, 5, 16, 23, 0, 0));
      ASSERT_TRUE(PollTo(*unit, log, sim, 14));
      ASSERT_GE(test::StoredMarks(polledPath).size(), 2u);
      const auto context = Context(peer);
      Attach(*unit, peer, context);
      ASSERT_TRUE(Synchronize(*unit, context));
      const test::MeterClientStore& store = peer.central.MeterClients[CoerceLongToBytes(m.webId)];
      EXPECT_TRUE(store.Settings.has_value());
      EXPECT_EQ(store.Days.size(), test::StoredMarks(polledPath).size());
      ASSERT_EQ(store.Current.size(), 44u);
      if (&m.table == &kABBIDM96Model) {
        // The day's totals travel as whole numbers: a stored row's Ep+ as its four bytes.
        const auto rows = test::StoredRows(polledPath);
        const ByteString& day = store.Days.begin()->second.first;
        ASSERT_GE(day.size(), 22u);
        const double first = rows.front()[1];
        EXPECT_EQ(day.substr(6, 4), CoerceLongToBytes(static_cast<std::int32_t>(first)));
      }
      unit->Terminate();
      master.reset();
    }
    {
      test::DataHome home(root / "fed");
      registrar();
      ASSERT_TRUE(test::CreateMeterDatabase(m.id, test::CompleteMeterSettings(ConnTypeWebServer), m.table).ok());
      fedPath = test::MeterDatabasePath(m.id, m.table);
      const std::unique_ptr<ModbusMeterUnit> unit = make(m);
      ASSERT_TRUE(unit->LoadSettings(m.id, m.masterId, 0));
      const auto context = Context(peer);
      Attach(*unit, peer, context);
      ASSERT_TRUE(Synchronize(*unit, context));
      peer.central.Operations.clear();
      ASSERT_TRUE(Synchronize(*unit, context));
      EXPECT_TRUE(peer.central.Operations.empty()) << "marks converged";
      unit->Terminate();
      master.reset();
    }
    EXPECT_EQ(Rows(fedPath), Rows(polledPath));
  }
}

// The meter goes while the server is answering its request: the answer then
// reaches nobody, and the queue and manager forget the meter.
TEST_F(MeterWebLoopback, AMeterDestroyedWithItsRequestOutstanding) {
  test::DataHome home(dir.path());
  ASSERT_TRUE(
      test::CreateMeterDatabase(kModbusMeterWebLoopbackId, test::CompleteMeterSettings(ConnTypeWebServer)).ok());
  Peer peer;
  peer.central.MeterClients[CoerceLongToBytes(258)].Dates = {DateSerial(2025, 5, 1), 0, 0};
  auto unit = std::make_unique<Unit_ABB_M1M30>();
  ASSERT_TRUE(unit->LoadSettings(kModbusMeterWebLoopbackId, "", 0));
  const auto context = Context(peer);
  Attach(*unit, peer, context);
  peer.OnUnitPage = [&] { unit.reset(); };
  xWebServices ws;
  ws.Http()->HTTPServerEncodingScheme(1);
  WebManager manager(*context);
  manager.WebServicesProvider(&ws);
  manager.AddClient(*unit);
  manager.SynchronizeClients();
  ASSERT_TRUE(test::RunUntil([&] { return unit == nullptr; }, 60000));
  EXPECT_TRUE(test::RunUntil([&] { return !manager.WebServicesRequested() && ws.ClientsCount() <= 0; }, 60000));
  ws.Terminate();
}

}  // namespace
}  // namespace vexor
