// An ABB M1M30's exchange with the central-server fixture through the batch
// manager and its own page: settings, billings and days both ways, every
// fault the server can carry refused with nothing written, and local readings
// kept.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "comm/WebManager.h"
#include "common/AppSettings.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/ServerTime.h"
#include "facility/UnitBillingText.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "reports/ui/RecordingDialogs.h"
#include "setup/SetupSettings.h"
#include "support/CommandOutput.h"
#include "support/DataHome.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/DamagedFiles.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/UnreadReadings.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modSyncMarks.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/ui/frmUnit_ModbusMeter.h"
#include "units/vexor/central_server_fixture.h"
#include "units/websync/WebRows.h"

namespace vexor {
namespace {

constexpr const char* kId = "00000258";
const std::string kServerUrl = "http://127.0.0.1:1/";
constexpr std::int32_t kDay = 9000;
constexpr std::size_t kEcho = 21;

ByteString WebId() { return Bytes({0, 0, 1, 2}); }

// Quarter hours 1 to count of a day (00:15 to ...), with the day's mark.
void SeedDay(std::int32_t day, int count, float base) {
  auto db = DaoDatabase::Open(test::MeterDatabasePath(kId));
  ASSERT_TRUE(db.ok());
  auto rows = OpenTable(*db, "Medições");
  ASSERT_TRUE(rows.ok());
  for (int q = 1; q <= count; ++q) {
    const double date = kSyncEpochSerial + day + q / 96.0;
    ASSERT_TRUE(EditOrAdd(*rows, date).ok());
    RowWriter w(*rows);
    w.Set("Data", date);
    w.Set("Tot Ep+", static_cast<double>(base + static_cast<float>(q)));
    w.Set("Tot Ep-", 0.0);
    w.Set("Tot Eq+", static_cast<double>(base / 2));
    w.Set("Tot Eq-", 1.5);
    ASSERT_TRUE(rows->Update().ok());
  }
  auto packed = PackedRowsBetween(*rows, SyncDayFirst(day), SyncDayLast(day));
  ASSERT_TRUE(packed.ok());
  auto marks = OpenTable(*db, "Medições - sincronismos");
  ASSERT_TRUE(WriteSyncMark(*marks, "Dia", day, MeterDayMark(*packed)).ok());
}

// Rows at the given stamps, then the mark of every day whose window they
// touch, as the polling writes them.
void SeedRows(const std::vector<double>& stamps, const std::string& path = test::MeterDatabasePath(kId)) {
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  auto rows = OpenTable(*db, "Medições");
  ASSERT_TRUE(rows.ok());
  std::set<std::int32_t> days;
  for (std::size_t k = 0; k < stamps.size(); ++k) {
    ASSERT_TRUE(EditOrAdd(*rows, stamps[k]).ok());
    RowWriter w(*rows);
    w.Set("Data", stamps[k]);
    w.Set("Tot Ep+", 1000.0 + static_cast<double>(k));
    w.Set("Tot Ep-", 0.0);
    w.Set("Tot Eq+", 500.0 + static_cast<double>(k) / 2);
    w.Set("Tot Eq-", 1.5);
    ASSERT_TRUE(rows->Update().ok());
    days.insert(SyncDayNumber(stamps[k]));
  }
  auto marks = OpenTable(*db, "Medições - sincronismos");
  for (std::int32_t day : days) {
    auto packed = PackedRowsBetween(*rows, SyncDayFirst(day), SyncDayLast(day));
    ASSERT_TRUE(packed.ok());
    ASSERT_TRUE(WriteSyncMark(*marks, "Dia", day, MeterDayMark(*packed)).ok());
  }
}

void SeedBilling(double date, const std::string& text, std::int32_t mark, const std::string& id = kId) {
  auto db = DaoDatabase::Open(test::MeterDatabasePath(id));
  ASSERT_TRUE(db.ok());
  auto rs = OpenTable(*db, "Faturamentos");
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetField("Data", date).ok());
  ASSERT_TRUE(rs->SetField("Faturamento", text).ok());
  ASSERT_TRUE(rs->SetField("Sincronismo", mark).ok());
  ASSERT_TRUE(rs->Update().ok());
}

DaoValue RowValue(const std::string& field) {
  auto db = DaoDatabase::Open(test::MeterDatabasePath(kId), {.readOnly = true});
  auto rs = OpenTable(*db, "Configurações gerais");
  (void)rs->Seek(DaoSeek::Equal, {std::string(kId)});
  return RowReader(*rs).Get(field);
}

struct Rig {
  test::TempDir dir;
  test::DataHome home{dir.path()};
  test::CentralServer server;
  std::vector<std::string> log;
  std::shared_ptr<WebManagerContext> context = std::make_shared<WebManagerContext>();
  std::unique_ptr<Unit_ABB_M1M30> unit;
  std::int32_t statistics = 0;
  double savedOffset = ServerTimeOffset;
  bool fed = false;

  ~Rig() { ServerTimeOffset = savedOffset; }
  explicit Rig(std::int32_t connType, const test::SettingsValues& extra = {}) {
    server.Clock = DateSerial(2025, 6, 1);
    fed = connType == ConnTypeWebServer;
    test::SettingsValues values = test::CompleteMeterSettings(connType);
    for (const auto& [k, v] : extra) values[k] = v;
    EXPECT_TRUE(test::CreateMeterDatabase(kId, values).ok());
    context->InstallationId = "INSTALACAO-00042";
    context->VersionText = "0.0.162";
    context->AddWebStatistics = [this](std::int32_t v) { statistics += v; };
    context->Log = [this](const std::string& line) { log.push_back(line); };
    context->ServerUrl = [] { return kServerUrl; };
  }
  void Load() {
    unit = std::make_unique<Unit_ABB_M1M30>();
    ASSERT_TRUE(unit->LoadSettings(kId, "", 0));
    unit->OnLine(true);
    unit->WebContext(context);
    unit->HTTPServerUrl(kServerUrl);
    if (fed) return;
    // A polled meter takes part once it has a reading: one cycle by the server's clock.
    unit->Clock([] { return 5000.0; });
    ServerTimeOffset = DateTimeSerial(2025, 6, 1, 10, 3, 0) * 86400000.0 - 5000;
    (void)unit->ConnGetNextMessage();
    const auto address = static_cast<std::uint8_t>(unit->ConnPars().Address);
    (void)unit->ConnProcessResponse(test::M1M30SerialAnswer(address, ByteString(kId) + ByteString(2, '\0')), 15, false);
    (void)unit->ConnGetNextMessage();
    const ResponseOutcome o =
        unit->ConnProcessResponse(test::M1M30TotalsAnswer(address, {5000, 0, 2500, 0}), 45, false);
    ASSERT_TRUE(o.Finished && !o.Error);
  }
  // Both groups permitted from 2000 on; forced direction `forced`.
  void Permit(std::int32_t forced, double from = DateSerial(2000, 1, 1)) {
    WebPermissions p;
    p.SettingsRead = p.SettingsWrite = p.DataRead = p.DataWrite = from;
    p.ForcedSettings = p.ForcedData = forced;
    unit->HTTPServerPermissions(p);
  }
  void Batch() {
    WebManager manager(*context);
    manager.AddClient(*unit);
    unit->WebContext(context);
    manager.SynchronizeClients();
    ASSERT_TRUE(manager.WebServicesRequested());
    ByteString request;
    std::string url, status;
    std::int32_t op = 0;
    manager.WebGetNextRequest(request, url, status, op);
    bool error = true;
    manager.WebProcessResponse(test::Envelope(request.substr(0, 1), server.Data(url, request)), error);
    ASSERT_FALSE(error);
  }
  // One request and its reply; true when the unit refused the reply.
  bool Step(ByteString* sent = nullptr, std::string* status = nullptr) {
    ByteString request;
    std::string url, bar;
    std::int32_t op = 0;
    unit->WebGetNextRequest(request, url, bar, op);
    if (sent != nullptr) *sent = request;
    if (status != nullptr) *status = bar;
    if (request.empty()) return false;
    bool error = false;
    unit->WebProcessResponse(server.Answer(url, request, kEcho), error);
    return error;
  }
  int Exchange(int limit = 400) {
    int errors = 0;
    for (int turn = 0; turn < limit && unit->WebServicesRequested(); ++turn) errors += Step() ? 1 : 0;
    return errors;
  }
  test::MeterClientStore& Store() { return server.MeterClients[WebId()]; }
  std::string Dump() { return test::SqliteDump(test::MeterDatabasePath(kId)); }
};

TEST(MeterWeb, APolledMeterUploadsAndAFedOneGetsTheSameBack) {
  ByteString days, billings;
  std::map<std::int32_t, std::pair<ByteString, std::int32_t>> storedDays;
  {
    Rig rig(ConnTypeSerial, {{"Identificação", "Bloco B — Medição"}, {"Porta", 40000}});
    rig.Load();
    SeedDay(kDay, 96, 1000);
    SeedDay(kDay + 1, 10, 2000);
    SeedBilling(DateTimeSerial(2024, 8, 31, 23, 59, 59), "<Início>2024.08.01 00:00:00</Início>", 0x1234);
    // Known to the server with older settings.
    rig.Store().Dates[0] = DateSerial(2020, 1, 1);
    rig.Permit(0);
    rig.Batch();
    EXPECT_EQ(rig.Exchange(), 0);
    const test::MeterClientStore& store = rig.Store();
    ASSERT_TRUE(store.Settings.has_value());
    EXPECT_EQ(store.Current.size(), 44u) << "the reading went up with the batch";
    EXPECT_EQ(store.Days.size(), 2u);
    EXPECT_EQ(store.Days.at(kDay).first.size(), 96u * 22);
    EXPECT_EQ(store.Billings.size(), 1u);
    // The next batch finds equal marks and dates.
    rig.server.Operations.clear();
    rig.Batch();
    EXPECT_EQ(rig.Exchange(), 0);
    EXPECT_TRUE(rig.server.Operations.empty());
    storedDays = store.Days;
    // A fed unit of the same Id in a fresh folder.
    Rig fed(ConnTypeWebServer);
    fed.server.MeterClients = rig.server.MeterClients;
    fed.server.Clock = rig.server.Clock;
    fed.Load();
    fed.Permit(0);
    test::MeterEvents events;
    fed.unit->EventHandlerAdd(events.handler, EventGroupData | EventGroupUnit);
    fed.Batch();
    EXPECT_EQ(fed.Exchange(), 0);
    EXPECT_EQ(fed.unit->Identification(), "Bloco B — Medição");
    EXPECT_EQ(RowValue("Porta").AsInt32(), 40000) << "a port above 32767 is a port";
    EXPECT_EQ(test::StoredRows(test::MeterDatabasePath(kId)).size(), 106u);
    EXPECT_EQ(events.Count(ObjectEventCode::SettingsLoaded), 1);
    EXPECT_EQ(events.Count(ObjectEventCode::BillingStored), 1);
    EXPECT_EQ(events.Count(ObjectEventCode::RecordsStored), 2);
    const auto marks = test::StoredMarks(test::MeterDatabasePath(kId));
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0][1], storedDays.at(kDay).second);
    EXPECT_EQ(marks[1][1], storedDays.at(kDay + 1).second);
    fed.server.Operations.clear();
    fed.Batch();
    EXPECT_EQ(fed.Exchange(), 0);
    EXPECT_TRUE(fed.server.Operations.empty()) << "marks converged";
  }
}

// A fed meter, forced to send its data after it was fed: the server's day of
// 100 records, its last four stamps twice with other readings (a clock
// stepped back), is stored one row per stamp, the last record winning, and
// its records stay on the server as they were at every request of three
// sessions (nothing sent), and of three more after the marks are rebuilt
// (the day sent back whole under the unit's mark).
TEST(MeterWeb, AFedMeterForcedToSendLeavesTheServersRepeatedStampsThere) {
  Rig polled(ConnTypeSerial);
  polled.Load();
  SeedDay(kDay, 96, 1000);
  polled.Permit(0);
  polled.Batch();
  ASSERT_EQ(polled.Exchange(), 0);
  ByteString records = polled.Store().Days.at(kDay).first;
  ASSERT_EQ(records.size(), 96u * 22);
  const auto original = test::StoredRows(test::MeterDatabasePath(kId));
  ASSERT_EQ(original.size(), 96u);
  for (std::size_t q = 92; q < 96; ++q) {
    ByteString again = records.substr(q * 22, 22);
    again[9] = static_cast<char>(again[9] ^ 0x10);
    records += again;
  }
  Rig fed(ConnTypeWebServer);
  fed.server.MeterClients = polled.server.MeterClients;
  fed.server.Clock = polled.server.Clock;
  fed.Store().Days[kDay] = {records, 0x3456};
  fed.Store().Dates[2] = fed.server.Clock;
  fed.Load();
  fed.Permit(0);
  fed.Batch();
  ASSERT_EQ(fed.Exchange(), 0);
  const auto rows = test::StoredRows(test::MeterDatabasePath(kId));
  ASSERT_EQ(rows.size(), 96u) << "one row per stamp";
  EXPECT_EQ(rows.front(), original.front());
  EXPECT_NE(rows.back()[1], original.back()[1]) << "the stamp's last record";
  const auto before = fed.Store().Days;
  fed.Permit(2);
  for (int round = 0; round < 2; ++round) {
    for (int session = 1; session <= 3; ++session) {
      SCOPED_TRACE("round " + std::to_string(round) + ", session " + std::to_string(session));
      fed.server.Operations.clear();
      fed.Batch();
      for (int turn = 0; turn < 60 && fed.unit->WebServicesRequested(); ++turn) {
        EXPECT_FALSE(fed.Step());
        ASSERT_EQ(fed.Store().Days.at(kDay).first, before.at(kDay).first) << "at every request";
      }
      ASSERT_EQ(fed.Store().Days.size(), before.size());
      if (round == 0) {
        EXPECT_TRUE(fed.Store().Days == before) << "not sent";
      }
    }
    // The marks rebuilt, the day goes back whole.
    ASSERT_TRUE(fed.unit->MemMassSynchronize().ok());
  }
  EXPECT_EQ(test::StoredRows(test::MeterDatabasePath(kId)), rows);
}

TEST(MeterWeb, SettingsDownloadBringsValuesIntoRangeAndTakesTheRest) {
  Rig rig(ConnTypeSerial);
  rig.Load();
  rig.Permit(1);
  ModbusSettingsRecord r;
  r.Enabled = false;
  r.Identification = "Novo nome";
  r.Connection = 2;
  r.IpAddress = "10.0.0.9";
  r.Port = 502;
  r.ModbusAddress = 9;
  r.Baud = 12345;
  r.Delay = -1;
  r.Timeout = 70000;
  r.K = 1;
  r.Kv = 2;  // Kv alone changes
  r.Ki = 1;
  r.UnitCodes = {6, 3, 1, 0, 1};
  r.Decimals = {0, 1, 2, 3, 7};
  r.PuVoltage = 0;
  r.PuCurrent = -1;
  rig.Store().Settings = BuildMeterSettingsBody("", r)->substr(0);
  rig.Store().Dates[0] = DateSerial(2025, 5, 1);
  rig.unit->GetVars(0, kSyncEpochSerial + kDay, kSyncEpochSerial + kDay + 1);
  rig.unit->GetVars(4, kSyncEpochSerial + kDay, kSyncEpochSerial + kDay + 1);
  ASSERT_TRUE(rig.unit->VarsStatus(4).ok());
  const auto loads = rig.unit->VarsLoads();
  test::MeterEvents events;
  rig.unit->EventHandlerAdd(events.handler, EventGroupUnit);
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  ASSERT_FALSE(rig.server.Operations.empty());
  EXPECT_EQ(rig.server.Operations[0], 1);
  EXPECT_EQ(RowValue("Baud").AsInt32(), 9600);
  EXPECT_EQ(RowValue("Delay").AsInt32(), 3600000);
  EXPECT_EQ(RowValue("Timeout").AsInt32(), 60000);
  EXPECT_EQ(RowValue("1 PU - tensões").AsDouble(), 0);
  EXPECT_EQ(RowValue("Unidade - demandas").AsInt32(), 6);
  EXPECT_TRUE(RowValue("Habilitado").AsBool()) << "not taken";
  EXPECT_EQ(RowValue("Conexão").AsInt32(), ConnTypeSerial) << "not taken";
  EXPECT_EQ(rig.unit->ConnPars().Address, 9) << "the next frame goes to the new address";
  EXPECT_EQ(rig.unit->ConnPars().Baudrate, 9600);
  VarsGraphPars& g = rig.unit->VarsGraphPars();
  EXPECT_EQ(g.PU(0), 115);
  EXPECT_EQ(g.PU(1), 5);
  EXPECT_EQ(g.Prefix(0), "M");
  EXPECT_EQ(g.Prefix(1), "%");
  EXPECT_EQ(g.Format(4), "#,###,##0.000");
  EXPECT_EQ(events.Count(ObjectEventCode::SettingsLoaded), 1);
  EXPECT_EQ(rig.unit->SyncDates()[0], DateSerial(2025, 5, 1));
  // Sets 0 to 3 are read again; set 4 keeps its period.
  EXPECT_EQ(rig.unit->VarsPeriod(4)[0], kSyncEpochSerial + kDay);
  rig.unit->GetVars(0, kSyncEpochSerial + kDay, kSyncEpochSerial + kDay + 1);
  EXPECT_EQ(rig.unit->VarsLoads(), loads + 1);

  // The server holds no settings: an empty answer never renames the unit.
  rig.Store().Settings.reset();
  rig.Store().Dates[0] = DateSerial(2025, 5, 2);
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  EXPECT_EQ(RowValue("Identificação").AsText(), "Novo nome");
  EXPECT_EQ(rig.unit->Identification(), "Novo nome");
  EXPECT_EQ(events.Count(ObjectEventCode::SettingsLoaded), 2);
}

TEST(MeterWeb, UnsafeSettingsAreRefusedFieldByField) {
  Rig rig(ConnTypeSerial, {{"Endereço Modbus", 4}, {"Porta", 9}, {"Endereço IP", "10.0.0.1"}});
  rig.Load();
  rig.Permit(1);
  ModbusSettingsRecord r;
  r.Identification = "<script>";
  r.Company = "ok";
  r.IpAddress = "1.2.3.4; x";
  r.Port = 0;
  r.PhoneNumber = "12&34";
  r.AccessMode = 99;
  r.ModbusAddress = 0;
  r.Baud = 9600;
  r.Timeout = 400;
  r.K = r.Kv = r.Ki = 1;
  rig.Store().Dates[0] = DateSerial(2025, 5, 1);
  rig.server.UnsafeGeneral = *BuildMeterSettingsBody("", r);
  rig.server.Fault = "settings";
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  EXPECT_EQ(rig.unit->ConnPars().Address, 4);
  EXPECT_EQ(rig.unit->ConnPars().Port, 9);
  EXPECT_EQ(rig.unit->ConnPars().IpAddress, "10.0.0.1");
  EXPECT_EQ(rig.unit->Identification(), "Medidor da portaria");
  EXPECT_EQ(RowValue("Endereço Modbus").AsInt32(), 4);
  EXPECT_EQ(RowValue("Porta").AsInt32(), 9);
  EXPECT_EQ(RowValue("Empresa").AsText(), "ok");
  for (const char* field :
       {"Identificação", "Endereço IP", "Porta", "Número de telefone", "Modo de acesso", "Endereço Modbus"}) {
    const std::string line = UnitNamedText(rig.unit->UnitType(), kId, rig.unit->Identification()) + ": campo \"" +
                             field + "\" recebido do servidor recusado.";
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), line), 1) << field;
  }
  for (const std::string& line : rig.log) EXPECT_EQ(line.find("INSTALACAO"), std::string::npos);
}

// Each fault of the server: refused, logged, nothing written, the unit as it was.
TEST(MeterWeb, FaultsOfTheServerWriteNothing) {
  struct Case {
    const char* Fault;
    bool Day;         // a new day on the server, else a new billing
    int Steps;        // the faulted answer is the last
    const char* Log;  // part of the log line; nullptr: none expected
    // A get's answer: its period is put aside alone, which is no failed exchange.
    bool PutAside = false;
  };
  const Case cases[] = {
      {"error", true, 1, nullptr},
      {"wrong-echo", true, 1, nullptr},
      {"bad-crc", false, 1, nullptr},
      {"oversize", true, 1, "grande demais"},
      {"list-odd", true, 1, "lista de sincronismo de medições ilegível"},
      {"duplicate", false, 1, "lista de sincronismo de faturamentos ilegível"},
      {"short", true, 2, "medições recebidas ilegíveis", true},
      {"too-many", true, 2, "medições recebidas grandes demais (10001 registros; no máximo 10000)", true},
      {"wrong-key", false, 2, "de outra data", true},
      {"billing-long", false, 2, "faturamento recebido ilegível", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fault);
    Rig rig(ConnTypeWebServer);
    rig.Load();
    rig.Permit(0);
    const ByteString record =
        test::WireDate(kSyncEpochSerial + kDay + 0.5) + Bytes({0x45, 0x1C, 0x48, 0}) + ByteString(12, '\0');
    rig.Store().Days[kDay] = {record, 0x0101};
    rig.Store().Dates = {0, 0, DateSerial(2025, 5, 1)};
    rig.Batch();
    ASSERT_EQ(rig.Exchange(), 0);
    // Something new on the server, then the fault.
    if (c.Day) {
      rig.Store().Days[kDay + 1] = {record.substr(0, 0), 64005};
      rig.Store().Dates[2] = DateSerial(2025, 5, 2);
    } else {
      rig.Store().Billings[SerialToSeconds(DateSerial(2025, 4, 30))] = {"<x>1</x>", 7};
      rig.Store().Dates[1] = DateSerial(2025, 5, 2);
    }
    rig.Batch();
    const std::string before = rig.Dump();
    const auto dates = rig.unit->SyncDates();
    rig.log.clear();
    rig.server.Fault = c.Fault;
    bool refused = false;
    for (int s = 0; s < c.Steps; ++s) refused = rig.Step();
    EXPECT_EQ(refused, !c.PutAside);
    EXPECT_EQ(rig.server.FaultsServed, 1) << ::testing::PrintToString(rig.server.Operations);
    EXPECT_EQ(rig.Dump(), before);
    EXPECT_EQ(rig.unit->SyncDates(), dates);
    if (c.Log != nullptr) {
      ASSERT_EQ(rig.log.size(), 1u);
      EXPECT_NE(rig.log[0].find(c.Log), std::string::npos) << rig.log[0];
      EXPECT_EQ(rig.log[0].rfind(UnitNamedText(rig.unit->UnitType(), kId, rig.unit->Identification()) + ": ", 0), 0u);
    }
  }
}

TEST(MeterWeb, APolledMeterKeepsItsReadingsAndSendsTheDayFromMidnightToTheEndOfItsMark) {
  Rig rig(ConnTypeSerial);
  rig.Load();
  SeedDay(kDay, 96, 1000);
  // 00:05 of this day and of the next lie in the mark windows of the day
  // before each; the upload carries what is stamped on the day and the rest
  // of what its mark covers.
  for (const double stamp : {kSyncEpochSerial + kDay + 5.0 / 1440, kSyncEpochSerial + kDay + 1 + 5.0 / 1440}) {
    auto db = DaoDatabase::Open(test::MeterDatabasePath(kId));
    auto rows = OpenTable(*db, "Medições");
    ASSERT_TRUE(EditOrAdd(*rows, stamp).ok());
    RowWriter w(*rows);
    w.Set("Data", stamp);
    for (const char* f : {"Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-"}) w.Set(f, 1.0);
    ASSERT_TRUE(rows->Update().ok());
  }
  SeedDay(kDay, 96, 1000);  // the mark again, over the window
  // Upload: a day only the server holds stays there.
  rig.Store().Days[kDay - 5] = {ByteString(), 64005};
  rig.Permit(2);
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  const ByteString& sent = rig.Store().Days.at(kDay).first;
  ASSERT_EQ(sent.size(), 98u * 22) << "00:05, then 00:15 to the next day's 00:05";
  EXPECT_EQ(test::WireDateAt(sent, 0), kSyncEpochSerial + kDay + 5.0 / 1440);
  EXPECT_EQ(test::WireDateAt(sent, 96 * 22), kSyncEpochSerial + kDay + 1);
  EXPECT_EQ(test::WireDateAt(sent, 97 * 22), kSyncEpochSerial + kDay + 1 + 5.0 / 1440);
  EXPECT_TRUE(rig.Store().Days.contains(kDay - 5));
  // Nothing left to send, a day only the server holds: the list is asked
  // once more and the step ends.
  rig.server.Operations.clear();
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  EXPECT_EQ(rig.server.Operations, (std::vector<int>{7, 7}));
  EXPECT_TRUE(rig.Store().Days.contains(kDay - 5));
  // Forced to download from a store that lacks the day: every reading stays.
  const auto rows = test::StoredRows(test::MeterDatabasePath(kId));
  rig.Store().Days.erase(kDay);
  rig.Store().Days[kDay - 5].second = 1;
  rig.Store().Dates[2] = DateSerial(2025, 5, 9);
  rig.Permit(1);
  rig.server.Operations.clear();
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  EXPECT_EQ(rig.server.Operations, (std::vector<int>{7, 8}));
  EXPECT_EQ(test::StoredRows(test::MeterDatabasePath(kId)), rows);
}

// A server that holds only what it was sent and builds no days of its own:
// the meter's days reach it from the first row on and past midnight, its
// date unchanged meanwhile, with one list per new day.
TEST(MeterWeb, APolledMetersDaysReachAServerThatHoldsOnlyWhatItWasSent) {
  Rig rig(ConnTypeSerial);
  rig.Load();
  rig.Permit(0);
  const auto batch = [&rig] {
    rig.server.Operations.clear();
    rig.Batch();
    EXPECT_EQ(rig.Exchange(), 0);
    return rig.server.Operations;
  };
  // First heard of with no rows: no day, its dates that moment.
  rig.Store().Dates = {rig.server.Clock, rig.server.Clock, rig.server.Clock};
  (void)batch();
  ASSERT_TRUE(rig.Store().Days.empty());
  const double day = kSyncEpochSerial + kDay;
  SeedRows({day + 1 / 96.0, day + 2 / 96.0});
  EXPECT_EQ(batch(), (std::vector<int>{7, 9}));
  ASSERT_TRUE(rig.Store().Days.contains(kDay));
  EXPECT_EQ(rig.Store().Days.at(kDay).first.size(), 2u * 22);
  // A server of one day names no day before it, which counts as a
  // difference: its list finds nothing to send and is not asked again.
  EXPECT_EQ(batch(), (std::vector<int>{7}));
  EXPECT_TRUE(batch().empty());
  // The day closes; the next day's first row goes up after it.
  std::vector<double> rest;
  for (int q = 3; q <= 95; ++q) rest.push_back(day + q / 96.0);
  SeedRows(rest);
  EXPECT_EQ(batch(), (std::vector<int>{7, 9}));
  EXPECT_EQ(rig.Store().Days.at(kDay).first.size(), 95u * 22);
  SeedRows({day + 1 + 1 / 96.0});
  EXPECT_EQ(batch(), (std::vector<int>{7, 9}));
  ASSERT_TRUE(rig.Store().Days.contains(kDay + 1));
  EXPECT_EQ(rig.Store().Days.at(kDay + 1).first.size(), 22u);
  EXPECT_TRUE(batch().empty());
  // Days the server is not let to take: the list is asked once a day.
  rig.Permit(0, day + 5);
  SeedRows({day + 2 + 1 / 96.0});
  EXPECT_EQ(batch(), (std::vector<int>{7}));
  SeedRows({day + 2 + 2 / 96.0});
  EXPECT_TRUE(batch().empty());
  SeedRows({day + 3 + 1 / 96.0});
  EXPECT_EQ(batch(), (std::vector<int>{7}));
  EXPECT_FALSE(rig.Store().Days.contains(kDay + 2));
}

// A fed meter made to send after it was fed: the server's day then gains
// rows of which the next batch carries only the newest (the meter never gets
// the one between). At every request of three sessions the server keeps its
// day whole: the day the batch's row went into is never sent without the row
// it skipped.
TEST(MeterWeb, AFedMeterForcedToSendNeverSendsADayABatchSkippedARowOf) {
  const auto row = [](int quarter) {
    return test::WireDate(kSyncEpochSerial + kDay + quarter / 96.0) +
           Bytes({0x45, static_cast<std::uint8_t>(quarter), 0x48, 0}) + ByteString(12, '\0');
  };
  Rig rig(ConnTypeWebServer);
  ByteString records;
  for (int q = 1; q <= 4; ++q) records += row(q);
  rig.Store().Days[kDay] = {records, 0x0202};
  rig.Store().Dates = {0, 0, DateSerial(2025, 5, 1)};
  rig.Load();
  rig.Permit(0);
  rig.Batch();
  ASSERT_EQ(rig.Exchange(), 0);
  ASSERT_EQ(test::StoredRows(test::MeterDatabasePath(kId)).size(), 4u);
  rig.Permit(2);
  rig.Batch();
  ASSERT_EQ(rig.Exchange(), 0);
  rig.Store().Days[kDay] = {records + row(5) + row(6), 0x0303};
  rig.Store().Dates[2] = DateSerial(2025, 5, 2);
  MeterCurrentData d;
  d.ReadingDate = d.RecordDate = kSyncEpochSerial + kDay + 6 / 96.0;
  d.ReadingTotals = d.RecordTotals = {3000, 0, 1500, 0};
  rig.Store().Current = BuildMeterCurrentRecord(WebId(), d, {}).substr(4);
  rig.Store().CurrentAt = rig.server.Clock;
  const auto before = rig.Store().Days;
  for (int session = 1; session <= 3; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    rig.server.Operations.clear();
    rig.Batch();
    for (int turn = 0; turn < 60 && rig.unit->WebServicesRequested(); ++turn) {
      EXPECT_FALSE(rig.Step());
      ASSERT_EQ(rig.Store().Days.at(kDay).first, before.at(kDay).first) << "at every request";
    }
    EXPECT_EQ(std::count(rig.server.Operations.begin(), rig.server.Operations.end(), 9), 0) << "nothing sent";
  }
  const auto rows = test::StoredRows(test::MeterDatabasePath(kId));
  ASSERT_EQ(rows.size(), 5u) << "the batch's row taken";
  EXPECT_EQ(SerialToSeconds(rows.back()[0]), SerialToSeconds(d.RecordDate));
}

// A fed meter whose file another connection holds: each server record not
// stored counts on the unit and shows on its connection page, and the log has
// one line when the run begins and one with its count when it ends.
TEST(MeterWeb, ServerRecordsAFedMeterCannotStoreAreCountedAndLoggedOnceARun) {
  Rig rig(ConnTypeWebServer);
  rig.Load();
  // The server's record of a reading at hh:mm with its boundary row.
  const auto take = [&rig](int hour, int minute, double total) {
    const double at = DateTimeSerial(2025, 6, 1, hour, minute, 0);
    MeterCurrentData d;
    d.ReadingDate = at;
    d.RecordDate = at;
    d.ReadingTotals = d.RecordTotals = {total, 0, 0, 0};
    rig.unit->WebProcessServerRecords(test::WireDate(at) + BuildMeterCurrentRecord(WebId(), d, {}).substr(4), 1);
  };
  take(10, 0, 1000);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(test::MeterDatabasePath(kId).c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  take(10, 15, 1060);
  take(10, 30, 1210);
  const std::string shown = rig.unit->ConnStoreFailure();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(shown, "medição do servidor não gravada 2 vezes seguidas: o arquivo está bloqueado por outra conexão");
  take(10, 45, 1360);
  EXPECT_EQ(rig.unit->ConnStoreFailure(), "");
  EXPECT_EQ(test::StoredRows(test::MeterDatabasePath(kId)).size(), 2u);
  std::vector<std::string> lines;
  std::ifstream log(DataFolder() + "Log.txt");
  for (std::string line; std::getline(log, line);)
    if (line.find("gravad") != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("medição do servidor não gravada (erro 3218: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("dados gravados de novo após 2 falhas seguidas (medição do servidor não gravada)"),
            std::string::npos)
      << lines[1];
  for (const std::string& line : rig.log) EXPECT_EQ(line.find("não gravada"), std::string::npos) << line;
}

// A member of a facility with its own generation: its bill holds the
// installation's total with what was generated. A Salvar that changes nothing
// keeps the bill and its billing sync, so the server keeps it too, whether the
// bill tells what was generated (its member drew part of it) or only the bill
// of another member, of the same processing, does; a changed consumption
// drops the bill here and, through the synchronisation, there.
TEST(MeterWeb, AnUnrelatedSalvarKeepsAMembersBillHereAndOnTheServer) {
  constexpr const char* kOther = "00000259";
  for (const bool share : {true, false}) {
    SCOPED_TRACE(share ? "its share of the generation" : "no share of the generation");
    Rig rig(ConnTypeSerial);
    rig.Load();
    rig.Permit(0);
    SetupEnvironment env;
    env.DataFolder = DataFolder();
    env.ExportFolder = DataFolder();
    const std::string settings = DataFolder() + kSettingsDatabaseFileName;
    const double oct = DateSerial(2024, 10, 1), nov = DateSerial(2024, 11, 1);
    const auto facility = [&](double kwh) {
      SetupFacilityRow f;
      f.Id = "000001";
      f.Name = "Edifício";
      SetupFacilityMemberRow m;
      m.Index = "0000.";
      m.Key = std::string("ABB-M1M30-") + kId;
      m.BillingType = 2;
      f.Members = {m};
      if (!share) {
        m.Index = "0001.";
        m.Key = std::string("ABB-M1M30-") + kOther;
        f.Members.push_back(m);
      }
      SetupFacilityBillingRow first, row;
      first.Date = oct;
      row.Date = nov;
      row.Description = "Outubro";
      row.TotalConsumptionKwh = kwh;
      row.TariffPerKwh = 0.8;
      row.Generation = 50;
      f.Billings = {first, row};
      return f;
    };
    const auto save = [&](double kwh) {
      std::filesystem::remove(settings);
      ASSERT_TRUE(DatabaseCreate(settings, GetSettingsDatabaseSchema()).ok());
      SetupUnitsState state;
      state.Facilities = {facility(kwh)};
      const SetupResult r = FacilitiesSave(state, env);
      ASSERT_TRUE(r.Ok) << r.Message;
    };
    save(1000);
    // The bills as the facility processed them, 250 kWh generated; the member
    // that draws the whole generation is priced for it, so its bill tells
    // what was generated.
    FacilityBilling b;
    b.StartDate = oct;
    b.EndDate = nov;
    b.Description = "Outubro";
    b.TariffRate = 0.8;
    b.GenerationCost = 50;
    b.Consumption[BillingKind::Distributor][FacilityScope::Installation] = 1000;
    b.Consumption[BillingKind::Generation][FacilityScope::Installation] = 250;
    b.Consumption[BillingKind::Total][FacilityScope::Installation] = 1250;
    MemberBilling drawing, none;
    drawing.BillingType = none.BillingType = 2;
    drawing.Consumption[BillingKind::Generation][MemberScope::Total] = 250;
    drawing.Value[BillingKind::Generation][MemberScope::Total] = 50;
    const std::string text = *UnitBillingCommonText(b).Text + *UnitBillingMemberText(share ? drawing : none).Text;
    if (!share) {
      ASSERT_TRUE(test::CreateMeterDatabase(kOther, test::CompleteMeterSettings(ConnTypeSerial)).ok());
      const std::string other = *UnitBillingCommonText(b).Text + *UnitBillingMemberText(drawing).Text;
      SeedBilling(nov, other, BillingSync(other), kOther);
    }
    ASSERT_TRUE(rig.unit->AddBilling(nov, text, BillingSync(text)));
    const auto batch = [&rig] {
      rig.server.Operations.clear();
      rig.Batch();
      EXPECT_EQ(rig.Exchange(), 0);
      return rig.server.Operations;
    };
    (void)batch();
    ASSERT_EQ(rig.Store().Billings.size(), 1u);
    ASSERT_TRUE(batch().empty());

    save(1000);
    rig.Load();  // the program loads its units again after a Salvar
    rig.Permit(0);
    EXPECT_TRUE(batch().empty()) << "nothing to send, nothing deleted";
    EXPECT_EQ(rig.Store().Billings.size(), 1u);

    save(1100);
    rig.Load();
    rig.Permit(0);
    const std::vector<int> ops = batch();
    EXPECT_NE(std::find(ops.begin(), ops.end(), 6), ops.end()) << ::testing::PrintToString(ops);
    EXPECT_TRUE(rig.Store().Billings.empty());
  }
}

TEST(MeterWeb, AFedMeterDropsTheDaysAndBillingsTheServerNoLongerHolds) {
  Rig rig(ConnTypeWebServer);
  rig.Load();
  rig.Permit(0);
  SeedDay(kDay, 4, 10);
  SeedDay(kDay + 1, 4, 20);
  SeedBilling(DateSerial(2024, 7, 31), "<x/>", 1);
  rig.Store().Days[kDay + 1] = {ByteString(), 64005};
  rig.Store().Dates = {0, DateSerial(2025, 5, 1), DateSerial(2025, 5, 1)};
  test::MeterEvents events;
  rig.unit->EventHandlerAdd(events.handler, EventGroupData | EventGroupUnit);
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  EXPECT_EQ(events.Count(ObjectEventCode::BillingStored), 1) << "the bills pages learn the bill went";
  const auto marks = test::StoredMarks(test::MeterDatabasePath(kId));
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0][0], kDay + 1);
  EXPECT_TRUE(test::StoredRows(test::MeterDatabasePath(kId)).empty()) << "the server's day has no rows";
  auto db = DaoDatabase::Open(test::MeterDatabasePath(kId), {.readOnly = true});
  auto billings = OpenTable(*db, "Faturamentos");
  ASSERT_TRUE(billings->MoveFirst().ok());
  EXPECT_TRUE(billings->Eof());
}

// The synchronisation deletes the bill a fed meter's "Faturas" page offers:
// its period leaves the page's box at once, and with nothing left "Processar"
// greys, rather than answer that the bill was not found.
TEST(MeterWeb, ABillTheSynchronisationDeletesLeavesAFedMetersBillsPage) {
  Rig rig(ConnTypeWebServer);
  rig.Load();
  rig.Permit(0);
  SeedBilling(DateSerial(2024, 8, 1),
              "<Início>2024.07.01 00:00:00</Início><Término>2024.08.01 00:00:00</Término>"
              "<Parâmetros><Descrição>Julho</Descrição></Parâmetros>",
              1);
  rig.Store().Dates = {0, DateSerial(2025, 5, 1), 0};
  ModbusMeterReportsPage page(test::SharedReportDialogs());
  test::RecordedBoxes boxes;
  page.UseMessages(&boxes);
  page.Resize(9000, 6000);
  page.show();
  page.SetUnit(rig.unit.get());
  ASSERT_EQ(page.PeriodBox().count(), 1);
  ASSERT_TRUE(page.ProcessButton().isEnabled());
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  ASSERT_TRUE(rig.unit->ReportSource().GetPeriodDates().Periods.empty()) << "the bill went";
  EXPECT_EQ(page.PeriodBox().count(), 0);
  EXPECT_FALSE(page.PeriodBox().isEnabled());
  EXPECT_FALSE(page.ProcessButton().isEnabled());
  EXPECT_TRUE(boxes.shown.empty());
}

// Links of this process's open files that name the file (a replaced one shows " (deleted)").
int OpenLinksTo(const std::string& path) {
  const std::string file = std::filesystem::canonical(path).string();
  int links = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.rfind(file, 0) == 0) ++links;
  }
  return links;
}

TEST(MeterWeb, DaysAfterTheDatabaseWasReplacedMidSessionReachTheNewFileAndTheSessionEndsWithItClosed) {
  Rig rig(ConnTypeWebServer);
  rig.Load();
  rig.Permit(0);
  for (std::int32_t day = kDay; day < kDay + 3; ++day)
    rig.Store().Days[day] = {
        test::WireDate(kSyncEpochSerial + day + 0.5) + Bytes({0x45, 0x1C, 0x48, 0}) + ByteString(12, '\0'), 0x0101};
  rig.Store().Dates = {0, 0, DateSerial(2025, 5, 1)};
  rig.Batch();
  const std::string path = test::MeterDatabasePath(kId);
  for (int turn = 0; turn < 20 && test::StoredRows(path).empty(); ++turn) ASSERT_FALSE(rig.Step());
  ASSERT_EQ(test::StoredRows(path).size(), 1u);
  // Rebuilt as a copy renamed over it, while the session still runs.
  std::filesystem::copy_file(path, path + ".novo");
  std::filesystem::rename(path + ".novo", path);
  EXPECT_EQ(rig.Exchange(), 0);
  EXPECT_EQ(test::StoredRows(path).size(), 3u);
  EXPECT_EQ(test::StoredMarks(path).size(), 3u);
  EXPECT_FALSE(rig.unit->WebServicesRequested());
  EXPECT_EQ(OpenLinksTo(path), 0) << "the file is left alone between sessions";
}

TEST(MeterWeb, BillingsTheServerAloneHoldsAreDeletedThereAfterTheUpload) {
  Rig rig(ConnTypeSerial);
  rig.Load();
  const double mine = DateTimeSerial(2024, 8, 31, 23, 59, 59);
  SeedBilling(mine, "<Valor>12.5</Valor>", 0x55);
  rig.Store().Billings[SerialToSeconds(DateSerial(2024, 7, 31))] = {"<x/>", 1};
  rig.Permit(2);
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  ASSERT_EQ(rig.Store().Billings.size(), 1u);
  EXPECT_EQ(rig.Store().Billings.begin()->first, SerialToSeconds(mine));
  EXPECT_NE(std::find(rig.server.Operations.begin(), rig.server.Operations.end(), 6), rig.server.Operations.end());
}

// A polled meter whose days and billings went up, then its file damaged and
// repaired: the rows, days and billings the repair took, the device's own row
// changed meanwhile.
struct RepairedMeter {
  RepairedMeter() : rig(ConnTypeSerial) {}
  // Up, then repaired; `afterRepair` the server's permissions from then on.
  void Repair(const WebPermissions& afterRepair) {
    rig.Load();
    SeedDay(kDay, 96, 1000);
    SeedDay(kDay + 1, 40, 2000);
    SeedBilling(lost, "<Valor>1</Valor>", 0x11);
    SeedBilling(changed, "<Valor>2</Valor>", 0x22);
    rig.Permit(0);
    rig.Batch();
    EXPECT_EQ(rig.Exchange(), 0);
    EXPECT_EQ(rig.Store().Days.size(), 2u);
    EXPECT_EQ(rig.Store().Billings.size(), 2u);
    before = rig.Store();
    rig.unit->Terminate();
    {
      auto db = DaoDatabase::Open(path);
      ASSERT_TRUE(db.ok());
      auto rows = OpenTable(*db, "Medições");
      ASSERT_TRUE(webrows::DeleteWindow(*rows, SyncDayFirst(kDay), SyncDayLast(kDay), {}).ok());
      ASSERT_TRUE(
          webrows::DeleteWindow(*rows, kSyncEpochSerial + kDay + 1 + 21 / 96.0, SyncDayLast(kDay + 1), {}).ok());
      ASSERT_TRUE(rows->Seek(DaoSeek::Equal, {DaoValue(kSyncEpochSerial + kDay + 1 + 5 / 96.0)}).ok());
      ASSERT_FALSE(rows->NoMatch());
      ASSERT_TRUE(rows->Edit().ok());
      ASSERT_TRUE(rows->SetField("Tot Ep+", 7777.0).ok());
      ASSERT_TRUE(rows->Update().ok());
      auto bills = OpenTable(*db, "Faturamentos");
      ASSERT_TRUE(bills->MoveFirst().ok());
      ASSERT_TRUE(bills->Delete().ok());
      ASSERT_TRUE(bills->MoveNext().ok());
      ASSERT_TRUE(bills->Edit().ok());
      ASSERT_TRUE(bills->SetField("Faturamento", "<Valor>3</Valor>").ok());
      ASSERT_TRUE(bills->SetField("Sincronismo", 0x33).ok());
      ASSERT_TRUE(bills->Update().ok());
    }
    ASSERT_TRUE(DatabaseSynchronizeAfterRepair(path, GetABBM1M30DatabaseSchema()).ok());
    rig.Load();
    rig.unit->HTTPServerPermissions(afterRepair);
    rig.server.Operations.clear();
  }
  // What the facility bill says of the two seeded days, as it reads them.
  MissingReadings Bill() {
    const double first = kSyncEpochSerial + kDay, end = first + 2;
    rig.unit->GetVars(4, first, end);
    EXPECT_TRUE(rig.unit->VarsStatus(4).ok());
    return LostReadingsOf(*rig.unit, "Loja Gama", first, rig.unit->PeriodReadingsSet(), end);
  }
  [[nodiscard]] bool Owed() {
    auto db = DaoDatabase::Open(path, {.readOnly = true});
    const DaoResult<bool> pending = db ? ServerRestorePending(*db, kId) : DaoResult<bool>(db.status());
    EXPECT_TRUE(pending.ok());
    return pending.ok() && *pending;
  }
  // The file's "Tot Ep+" by stamp.
  std::map<std::int64_t, double> Rows() {
    std::map<std::int64_t, double> out;
    for (const auto& r : test::StoredRows(path)) out[SerialToSeconds(r[0])] = r[1];
    return out;
  }
  std::map<std::int64_t, std::string> Bills() {
    std::map<std::int64_t, std::string> out;
    auto db = DaoDatabase::Open(path, {.readOnly = true});
    auto rs = OpenTable(*db, "Faturamentos");
    for (; !rs->Eof(); (void)rs->MoveNext())
      out[SerialToSeconds(RowReader(*rs).Date("Data"))] = RowReader(*rs).Text("Faturamento");
    return out;
  }

  const double lost = DateTimeSerial(2024, 7, 31, 23, 59, 59);
  const double changed = DateTimeSerial(2024, 8, 31, 23, 59, 59);
  Rig rig;
  const std::string path = test::MeterDatabasePath(kId);
  test::MeterClientStore before;
};

WebPermissions Permitted(double settingsRead, double dataRead) {
  WebPermissions p;
  p.SettingsWrite = p.DataWrite = DateSerial(2000, 1, 1);
  p.SettingsRead = settingsRead;
  p.DataRead = dataRead;
  return p;
}

// Before anything goes up, the file takes back what the server held and it
// lacks: the days' missing rows beside its own (the device's row kept), the
// billing it lost (the one it holds kept); only then does the union go up,
// and nothing is ever deleted on the server.
TEST(MeterWeb, ARepairedMeterTakesBackTheServersCopyBeforeSendingTheUnion) {
  RepairedMeter m;
  ASSERT_NO_FATAL_FAILURE(m.Repair(Permitted(DateSerial(2000, 1, 1), DateSerial(2000, 1, 1))));
  ASSERT_TRUE(m.Owed());
  m.rig.Batch();
  EXPECT_EQ(m.rig.Exchange(), 0);
  const std::vector<int> ops = m.rig.server.Operations;
  const auto reads = [](int op) { return op == 3 || op == 4 || op == 7 || op == 8; };
  const auto firstSend = std::find_if(ops.begin(), ops.end(), [](int op) { return op == 2 || op == 5 || op == 9; });
  EXPECT_TRUE(std::all_of(ops.begin(), firstSend, reads)) << ::testing::PrintToString(ops);
  EXPECT_TRUE(std::none_of(firstSend, ops.end(), [](int op) { return op == 4 || op == 8; }))
      << "every get before anything goes up: " << ::testing::PrintToString(ops);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 8), 2) << "both days the file lacks rows of";
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 4), 1) << "only the billing the file lost";
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 6), 0) << "nothing deleted on the server";
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 9), 1) << "the day the device changed";
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 5), 1) << "the billing the file holds its own of";
  EXPECT_FALSE(m.Owed());
  const auto rows = m.Rows();
  EXPECT_EQ(rows.size(), 136u) << "every row back";
  EXPECT_EQ(rows.at(SerialToSeconds(kSyncEpochSerial + kDay + 1 + 5 / 96.0)), 7777.0) << "the device's row wins";
  EXPECT_EQ(m.Bills(), (std::map<std::int64_t, std::string>{{SerialToSeconds(m.lost), "<Valor>1</Valor>"},
                                                            {SerialToSeconds(m.changed), "<Valor>3</Valor>"}}));
  const auto logged = [&](const std::string& text) {
    return std::any_of(m.rig.log.begin(), m.rig.log.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("recuperados do servidor: 2 dias, 1 fatura")) << ::testing::PrintToString(m.rig.log);
  // The server holds the union: the file's days, every row.
  std::vector<std::array<std::int64_t, 2>> server;
  for (const auto& [day, d] : m.rig.Store().Days) server.push_back({day, d.second});
  EXPECT_EQ(server, test::StoredMarks(m.path));
  EXPECT_EQ(m.rig.Store().Days.at(kDay), m.before.Days.at(kDay));
  EXPECT_EQ(m.rig.Store().Days.at(kDay + 1).first.size(), 40u * 22);
  EXPECT_EQ(m.rig.Store().Billings.size(), 2u);
  m.rig.server.Operations.clear();
  m.rig.Batch();
  EXPECT_EQ(m.rig.Exchange(), 0);
  EXPECT_TRUE(m.rig.server.Operations.empty()) << "in step";
}

// A restore meets day answers with a row whose date cannot be a reading (one
// the server dates in 1999, a month that is none): that row alone stays out
// of the file, also after a later repair rebuilds the marks from what the
// file holds; a send of that day carries it only as the server sent it, once,
// so the server's copy is never shorter. A day the server answers empty comes
// back as that empty day, named as nothing refused, and the restore ends.
TEST(MeterWeb, ARestoreLeavesOutOnlyRowsThatCannotBeAndSendsThemOnlyAsTheServerSentThem) {
  for (const char* fault : {"century-day", "impossible-row", "empty-day"}) {
    SCOPED_TRACE(fault);
    RepairedMeter m;
    const WebPermissions permitted = Permitted(DateSerial(2000, 1, 1), DateSerial(2000, 1, 1));
    ASSERT_NO_FATAL_FAILURE(m.Repair(permitted));
    m.rig.server.Fault = fault;
    m.rig.server.FaultEveryTime = true;
    m.rig.Batch();
    EXPECT_EQ(m.rig.Exchange(), 0);
    EXPECT_GE(m.rig.server.FaultsServed, 1);
    EXPECT_FALSE(m.Owed()) << "the restore ended";
    EXPECT_FALSE(std::any_of(m.rig.log.begin(), m.rig.log.end(), [](const std::string& l) {
      return l.find("não restaurado") != std::string::npos;
    })) << ::testing::PrintToString(m.rig.log);
    const bool emptied = std::string(fault) == "empty-day";
    EXPECT_EQ(std::any_of(m.rig.log.begin(), m.rig.log.end(),
                          [](const std::string& l) { return l.find("registro recusado") != std::string::npos; }),
              !emptied)
        << ::testing::PrintToString(m.rig.log);
    const auto inListedDays = [](double stamp) {
      const std::int32_t day = SyncDayNumber(stamp);
      return day == kDay || day == kDay + 1;
    };
    for (const auto& [stamp, value] : m.Rows()) EXPECT_TRUE(inListedDays(SecondsToSerial(stamp))) << stamp;

    m.rig.server.Fault.clear();
    m.rig.unit->Terminate();
    ASSERT_TRUE(DatabaseSynchronizeAfterRepair(m.path, GetABBM1M30DatabaseSchema()).ok());
    m.rig.Load();
    m.rig.unit->HTTPServerPermissions(permitted);
    for (int batch = 0; batch < 2; ++batch) {
      m.rig.Batch();
      EXPECT_EQ(m.rig.Exchange(), 0);
    }
    for (const auto& [stamp, value] : m.Rows()) EXPECT_TRUE(inListedDays(SecondsToSerial(stamp))) << stamp;
    for (const auto& [day, d] : m.rig.Store().Days) {
      EXPECT_TRUE(day == kDay || day == kDay + 1) << day;
      std::size_t served = 0;
      for (std::size_t at = 0; at + 22 <= d.first.size(); at += 22) {
        const auto stamp = test::WireDateAt(d.first, at);
        ASSERT_TRUE(stamp.has_value());
        if (inListedDays(*stamp)) continue;
        ++served;
        EXPECT_EQ(d.first.substr(at + 6, 16), ByteString(16, '\1')) << "the server's record as it answered";
      }
      EXPECT_LE(served, 1u) << "never twice: " << day;
    }
    for (const auto& [day, d] : m.before.Days)
      EXPECT_GE(m.rig.Store().Days.at(day).first.size(), d.first.size()) << "no day shortened: " << day;
  }
}

// Whether the server holds only the days listed and each stamp once.
::testing::AssertionResult ListedDaysEachStampOnce(const test::MeterClientStore& server,
                                                   const std::set<std::int32_t>& listed) {
  std::set<std::int64_t> stamps;
  for (const auto& [day, d] : server.Days) {
    if (!listed.contains(day)) return ::testing::AssertionFailure() << "a day of the server's row alone: " << day;
    for (std::size_t at = 0; at + 22 <= d.first.size(); at += 22) {
      const auto stamp = test::WireDateAt(d.first, at);
      if (stamp && !stamps.insert(SerialToSeconds(*stamp)).second)
        return ::testing::AssertionFailure() << "a stamp twice: " << FormatYmdHms(*stamp);
    }
  }
  return ::testing::AssertionSuccess();
}

// A server whose day answers carry, at every asking, a row stamped in
// another day's window, a day it does not list: a polled meter restoring its
// file and a fed meter then forced to send store the row by its stamp; at
// every request of three sessions, and of three more after the marks are
// rebuilt, the server is sent no day of that row alone and holds no stamp
// twice, and keeps every record of its days. A day the polled meter's device
// then gives of that row's window goes up with the device's rows only.
TEST(MeterWeb, ARowAnsweredUnderAnotherDayMakesNoDayOfItsOwn) {
  // Sessions at every request of which the server holds its listed days
  // whole, no day of the other day's row alone and no stamp twice.
  const auto sessions = [](Rig& rig, bool fed) {
    rig.server.Fault = "outside-day";
    rig.server.FaultEveryTime = true;
    std::set<std::int32_t> listed;
    for (const auto& entry : rig.Store().Days) listed.insert(entry.first);
    rig.Batch();
    EXPECT_EQ(rig.Exchange(), 0);
    ASSERT_GE(rig.server.FaultsServed, 1);
    const auto rows = test::StoredRows(test::MeterDatabasePath(kId));
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& r) { return SyncDayNumber(r[0]) == kDay + 2; }))
        << "the other day's row stored by its stamp";
    const auto before = rig.Store().Days;
    if (fed) rig.Permit(2);
    for (int round = 0; round < 2; ++round) {
      for (int session = 1; session <= 3; ++session) {
        SCOPED_TRACE("round " + std::to_string(round) + ", session " + std::to_string(session));
        rig.Batch();
        for (int turn = 0; turn < 80 && rig.unit->WebServicesRequested(); ++turn) {
          EXPECT_FALSE(rig.Step());
          ASSERT_TRUE(ListedDaysEachStampOnce(rig.Store(), listed)) << "at every request";
          for (const auto& [day, d] : before)
            ASSERT_GE(rig.Store().Days.at(day).first.size(), d.first.size()) << "never shorter: " << day;
        }
      }
      ASSERT_TRUE(rig.unit->MemMassSynchronize().ok());
    }
  };
  {
    SCOPED_TRACE("polled, restoring");
    RepairedMeter m;
    ASSERT_NO_FATAL_FAILURE(m.Repair(Permitted(DateSerial(2000, 1, 1), DateSerial(2000, 1, 1))));
    ASSERT_NO_FATAL_FAILURE(sessions(m.rig, false));
    EXPECT_FALSE(m.Owed()) << "the restore ended";
    // The device gives the first hour of the day that only the server's row
    // filled, and a day of its own (a new day asks the list at once).
    m.rig.server.Fault.clear();
    SeedDay(kDay + 2, 4, 3000);
    SeedDay(kDay + 5, 4, 4000);
    for (int session = 0; session < 2; ++session) {
      m.rig.Batch();
      EXPECT_EQ(m.rig.Exchange(), 0);
    }
    ASSERT_TRUE(m.rig.Store().Days.contains(kDay + 2));
    EXPECT_EQ(m.rig.Store().Days.at(kDay + 2).first.size(), 4u * 22) << "the device's rows only";
    EXPECT_TRUE(ListedDaysEachStampOnce(m.rig.Store(), {kDay, kDay + 1, kDay + 2, kDay + 5}));
  }
  {
    SCOPED_TRACE("fed, forced to send");
    Rig rig(ConnTypeWebServer);
    ByteString records;
    for (int q = 1; q <= 8; ++q)
      records +=
          test::WireDate(kSyncEpochSerial + kDay + q / 96.0) + Bytes({0x45, 0x1C, 0x48, 0}) + ByteString(12, '\0');
    rig.Store().Days[kDay] = {records, 0x0202};
    rig.Store().Dates = {0, 0, DateSerial(2025, 5, 1)};
    rig.Load();
    rig.Permit(0);
    ASSERT_NO_FATAL_FAILURE(sessions(rig, true));
  }
}

// A restore is done only once every kind it owes was listed and read back:
// a meter whose day list is refused at every asking still owes it after its
// settings and bills came back, and the start-up box says nothing of it being
// whole; once the list comes, the restore ends with the days.
TEST(MeterWeb, ARestoreWhoseDayListIsRefusedIsNotDone) {
  RepairedMeter m;
  const WebPermissions permitted = Permitted(DateSerial(2000, 1, 1), DateSerial(2000, 1, 1));
  ASSERT_NO_FATAL_FAILURE(m.Repair(permitted));
  // The server the settings enable: the bill waits for the days.
  struct ServerSet {
    std::string was = AppSettings.ServerUrl;
    ServerSet() { AppSettings.ServerUrl = kServerUrl; }
    ~ServerSet() { AppSettings.ServerUrl = was; }
  } server;
  const std::string awaited = "que a restauração em andamento traz de volta do servidor.";
  EXPECT_TRUE(m.Bill().Refusal.ends_with(awaited + " O servidor não foi alcançado desde a perda."))
      << m.Bill().Refusal;
  m.rig.server.Fault = "days-list-odd";
  m.rig.server.FaultEveryTime = true;
  for (int batch = 0; batch < 3; ++batch) {
    m.rig.Batch();
    (void)m.rig.Exchange();
  }
  const std::vector<int>& ops = m.rig.server.Operations;
  EXPECT_GE(std::count(ops.begin(), ops.end(), 4), 1) << "the bills came back: " << ::testing::PrintToString(ops);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 8), 0);
  EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](int op) { return op == 5 || op == 6 || op == 9; }), 0)
      << "nothing sent before the restore is done";
  EXPECT_TRUE(m.Owed());
  EXPECT_FALSE(std::any_of(m.rig.log.begin(), m.rig.log.end(), [](const std::string& l) {
    return l.find("restauração do servidor concluída") != std::string::npos;
  })) << ::testing::PrintToString(m.rig.log);
  EXPECT_TRUE(m.Bill().Refusal.ends_with(awaited)) << "reached, still owed: " << m.Bill().Refusal;

  m.rig.server.Fault.clear();
  m.rig.Batch();
  EXPECT_EQ(m.rig.Exchange(), 0);
  EXPECT_GE(std::count(ops.begin(), ops.end(), 8), 1);
  EXPECT_FALSE(m.Owed());
  EXPECT_EQ(m.Bill().Refusal + m.Bill().Note, "") << "every day back";
  for (const auto& [day, d] : m.before.Days)
    EXPECT_GE(m.rig.Store().Days.at(day).first.size(), d.first.size()) << "no day shortened: " << day;
}

// A restore whose day answers are refused at every asking (unreadable, over
// their size) puts those days aside and ends with what it stored: no day
// counted, the record naming them for the start-up box instead of the unit
// whole again, and the bill over them naming them as lost. Once the server
// answers them whole, they come back at the next asking and the unit is whole.
TEST(MeterWeb, ARestoreWhoseDayAnswersAreRefusedNamesThoseDaysUntilTheyComeBack) {
  for (const char* fault : {"short", "too-many"}) {
    SCOPED_TRACE(fault);
    RepairedMeter m;
    double nowMs = 5000;
    const WebPermissions permitted = Permitted(DateSerial(2000, 1, 1), DateSerial(2000, 1, 1));
    ASSERT_NO_FATAL_FAILURE(m.Repair(permitted));
    m.rig.unit->Clock([&nowMs] { return nowMs; });
    m.rig.server.Fault = fault;
    m.rig.server.FaultEveryTime = true;
    for (int batch = 0; batch < 3; ++batch) {
      m.rig.Batch();
      (void)m.rig.Exchange();
    }
    const auto logged = [&](const std::string& text) {
      return std::count_if(m.rig.log.begin(), m.rig.log.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_GE(m.rig.server.FaultsServed, 2);
    EXPECT_EQ(logged("restauração do servidor concluída: recuperados do servidor: 1 fatura. Não lidos do servidor: "
                     "dia 2024.08.22 recusado"),
              1)
        << ::testing::PrintToString(m.rig.log);
    EXPECT_EQ(logged("nada a recuperar"), 0);
    EXPECT_EQ(logged("completos de novo"), 0);
    const auto unitRow = [&] {
      auto db = DaoDatabase::Open(m.path, {.readOnly = true});
      EXPECT_TRUE(db.ok());
      DaoResult<UnitRestore> row = ReadUnitRestore(*db, kId);
      EXPECT_TRUE(row.ok());
      return row.ok() ? *row : UnitRestore{};
    };
    UnitRestore row = unitRow();
    EXPECT_EQ(row.Restored.Days, 0) << "what it stored";
    EXPECT_NE(row.NotRun.find("dia 2024.08.23 recusado"), std::string::npos) << row.NotRun;
    const double first = kSyncEpochSerial + kDay;
    MissingReadings missing = m.Bill();
    EXPECT_EQ(missing.Refusal, "");
    EXPECT_EQ(missing.Note, "\"Loja Gama\": sem medições de " + FormatGeneralDate(first) + " a " +
                                FormatGeneralDate(first + 1) + " (perdidas no reparo de " +
                                FormatGeneralDate(std::floor(Now())) + ").");

    m.rig.server.Fault.clear();
    nowMs += websync::kListRetryFirstMs;
    m.rig.Batch();
    EXPECT_EQ(m.rig.Exchange(), 0);
    EXPECT_EQ(logged("restauração do servidor completa: recuperados do servidor: 2 dias; os dados desta unidade "
                     "estão completos de novo."),
              1)
        << ::testing::PrintToString(m.rig.log);
    EXPECT_EQ(unitRow().NotRun, "");
    EXPECT_EQ(m.Rows().size(), 136u) << "every row back";
    missing = m.Bill();
    EXPECT_EQ(missing.Refusal + missing.Note, "");
  }
}

// A meter that may write its days but not read them, after a loss: the day
// under way at the loss, which the device gave back whole, goes up over the
// server's shorter copy; a day given back in part, or one the file holds to
// its newest reading but lost the tail of, stays held.
TEST(MeterWeb, AWriteOnlyMeterSendsALossDayTheDeviceGaveBackWhole) {
  RepairedMeter m;
  ASSERT_NO_FATAL_FAILURE(m.Repair(Permitted(DateSerial(2000, 1, 1), 0)));
  m.rig.Batch();
  EXPECT_EQ(m.rig.Exchange(), 0);
  EXPECT_TRUE(m.rig.Store().Days == m.before.Days) << "nothing goes over what the meter cannot read";
  // The device gives back the first day in part and the day under way whole.
  SeedDay(kDay, 50, 1000);
  SeedDay(kDay + 1, 96, 2000);
  m.rig.Batch();
  EXPECT_EQ(m.rig.Exchange(), 0);
  EXPECT_EQ(m.rig.Store().Days.at(kDay), m.before.Days.at(kDay)) << "given back in part: held";
  EXPECT_EQ(m.rig.Store().Days.at(kDay + 1).first.size(), 96 * 22u) << "given back whole: on the server";
}

// A server that lets the unit read only one group of what it holds: the
// restore reads what it may and ends; what it could not read stays on the
// server as it is (nothing sent over it, nothing deleted there), what it read
// goes up as the union, and the log names what was held back.
TEST(MeterWeb, ARestoreThatCannotReadPartOfTheServerLeavesThatPartAlone) {
  struct Case {
    const char* name;
    WebPermissions p;
    bool billsRead, daysRead;
  };
  const Case cases[] = {
      {"bills not readable", Permitted(0, DateSerial(2000, 1, 1)), false, true},
      {"days not readable", Permitted(DateSerial(2000, 1, 1), 0), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepairedMeter m;
    ASSERT_NO_FATAL_FAILURE(m.Repair(c.p));
    m.rig.Batch();
    EXPECT_EQ(m.rig.Exchange(), 0);
    const std::vector<int>& ops = m.rig.server.Operations;
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 6), 0) << "nothing deleted on the server";
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 4) > 0, c.billsRead) << ::testing::PrintToString(ops);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 8) > 0, c.daysRead) << ::testing::PrintToString(ops);
    if (!c.billsRead) {
      EXPECT_TRUE(m.rig.Store().Billings == m.before.Billings);
    }
    if (!c.daysRead) {
      EXPECT_TRUE(m.rig.Store().Days == m.before.Days);
    }
    for (const auto& [day, d] : m.before.Days) {
      ASSERT_TRUE(m.rig.Store().Days.count(day)) << day;
      EXPECT_GE(m.rig.Store().Days.at(day).first.size(), d.first.size()) << "no day shortened: " << day;
    }
    EXPECT_FALSE(m.Owed()) << "the restore ended";
    EXPECT_TRUE(std::any_of(m.rig.log.begin(), m.rig.log.end(), [](const std::string& l) {
      return l.find("Não lidos do servidor: ") != std::string::npos;
    })) << ::testing::PrintToString(m.rig.log);
  }
}

// The server's copy of a meter's general settings after the file lost them.
ModbusSettingsRecord ServerSettings() {
  ModbusSettingsRecord r;
  r.Identification = "Loja Gama";
  r.Company = "Gama Ltda";
  r.Port = 2;
  r.ModbusAddress = 7;
  r.Baud = 9600;
  r.Delay = 100;
  r.Timeout = 1000;
  return r;
}

// A file that lost its general settings, written back by a Salvar that
// stated the name, port and address: the restore brings back the rest of the
// server's copy and never what the user typed, asks them only as a session
// may read them (the group's auto-sync, a read permission the server's date
// is not earlier than), and an empty answer keeps the name.
TEST(MeterWeb, ARestoreOfLostGeneralSettingsKeepsWhatTheUserTyped) {
  struct Case {
    const char* what;
    double serverDate;
    bool held;
    double permission;
    bool autoSync;
    bool asked;
  };
  const double may = DateSerial(2025, 5, 1);
  for (const Case& c : {Case{"held", may, true, DateSerial(2000, 1, 1), true, true},
                        Case{"never held", 0, false, DateSerial(2000, 1, 1), true, false},
                        Case{"dated before the read permission", may, true, may + 1, true, false},
                        Case{"settings not synchronised", may, true, DateSerial(2000, 1, 1), false, false},
                        Case{"empty answer", may, false, DateSerial(2000, 1, 1), true, true}}) {
    SCOPED_TRACE(c.what);
    Rig rig(ConnTypeSerial, {{"Identificação", "Loja Gama 2"},
                             {"Porta", 4},
                             {"Endereço Modbus", 5},
                             {"Empresa", ""},
                             {"Auto-sincronismo - configurações", c.autoSync}});
    {
      auto db = DaoDatabase::Open(test::MeterDatabasePath(kId));
      ASSERT_TRUE(db.ok());
      ASSERT_TRUE(DaoRunInTransaction(*db, [](DaoDatabase& d) -> DaoStatus {
                    if (DaoStatus s = MarkServerRestore(d, RestoreCause::Repair, {"Configurações gerais"}, true); !s)
                      return s;
                    return StateGeneralSettings(d, kId, {"Identificação", "Porta", "Endereço Modbus"});
                  }).ok());
    }
    if (c.held) rig.Store().Settings = BuildMeterSettingsBody("", ServerSettings());
    rig.Store().Dates[0] = c.serverDate;
    rig.Load();
    WebPermissions p = Permitted(c.permission, DateSerial(2000, 1, 1));
    rig.unit->HTTPServerPermissions(p);
    rig.Batch();
    EXPECT_EQ(rig.Exchange(), 0);
    const std::vector<int>& ops = rig.server.Operations;
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 1), c.asked ? 1 : 0) << ::testing::PrintToString(ops);
    EXPECT_EQ(RowValue("Identificação").AsText(), "Loja Gama 2");
    EXPECT_EQ(RowValue("Porta").AsInt32(), 4);
    EXPECT_EQ(RowValue("Endereço Modbus").AsInt32(), 5);
    EXPECT_EQ(rig.unit->Identification(), "Loja Gama 2");
    EXPECT_EQ(rig.unit->ConnPars().Port, 4);
    EXPECT_EQ(rig.unit->ConnPars().Address, 5) << "the device is polled where the user said";
    if (c.held && c.asked) {
      EXPECT_EQ(RowValue("Empresa").AsText(), "Gama Ltda") << "what the user did not set comes back";
      EXPECT_EQ(RowValue("Baud").AsInt32(), 9600);
    }
  }
}

// A second installation fed by the server, whose new file nobody typed the
// settings of, forced to send: it takes the server's general settings before
// it sends any, so the server's stay as they were.
TEST(MeterWeb, ANewFedFileForcedToSendTakesTheServersGeneralSettingsFirst) {
  Rig rig(ConnTypeWebServer, {{"Endereço Modbus", 1}});
  ASSERT_TRUE(MarkServerRestore(test::MeterDatabasePath(kId), RestoreCause::NewFile).ok());
  const ByteString held = *BuildMeterSettingsBody("", ServerSettings());
  rig.Store().Settings = held;
  rig.Store().Dates[0] = DateSerial(2025, 5, 1);
  rig.Load();
  rig.Permit(2);
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  const std::vector<int>& ops = rig.server.Operations;
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 1), 1) << ::testing::PrintToString(ops);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 2), 0) << ::testing::PrintToString(ops);
  EXPECT_EQ(rig.Store().Settings, std::optional<ByteString>(held));
  EXPECT_EQ(RowValue("Endereço Modbus").AsInt32(), 7);
}

// A polled meter whose kDays days and 3 bills went up, its file then damaged
// while it runs (the bills' page and a page of early days zeroed) and
// repaired at its next reading.
struct DamagedWhileRunning {
  static constexpr std::int32_t kDays = 8;
  DamagedWhileRunning() : rig(ConnTypeSerial) {}
  test::CommandOutput Sql(const std::string& q) const {
    return test::RunCommand("/usr/bin/sqlite3 '" + path + "' \"" + q + "\"");
  }
  void Up() {
    rig.Load();
    for (std::int32_t d = 0; d < kDays; ++d)
      ASSERT_NO_FATAL_FAILURE(SeedDay(kDay + d, 96, 1000.0F * static_cast<float>(d)));
    for (int m = 0; m < 3; ++m)
      ASSERT_NO_FATAL_FAILURE(SeedBilling(DateTimeSerial(2024, 5 + m, 30, 23, 59, 59),
                                          "<Valor>" + std::to_string(m) + "</Valor>", 0x10 + m));
    rig.Permit(2);
    rig.Batch();
    EXPECT_EQ(rig.Exchange(), 0);
    ASSERT_EQ(rig.Store().Days.size(), static_cast<std::size_t>(kDays));
    ASSERT_EQ(rig.Store().Billings.size(), 3u);
    before = rig.Store();
  }
  // The pages zeroed in the file, the damage met by a read.
  void Damage() {
    ASSERT_TRUE(Sql("PRAGMA wal_checkpoint(TRUNCATE)").Ok());
    const test::CommandOutput size = Sql("PRAGMA page_size");
    ASSERT_TRUE(size.Ok());
    for (const char* which :
         {"SELECT rootpage FROM sqlite_master WHERE name = 'Faturamentos'",
          "SELECT pageno FROM dbstat WHERE name = 'Medições' AND pagetype = 'leaf' ORDER BY path LIMIT 1 OFFSET 1"}) {
      const test::CommandOutput page = Sql(which);
      ASSERT_TRUE(page.Ok() && !page.Text.empty()) << page.Text;
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp((std::stol(page.Text) - 1) * std::stol(size.Text));
      const std::string zeros(static_cast<std::size_t>(std::stol(size.Text)), '\0');
      f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    ASSERT_TRUE(rig.unit->DamageMet(DaoStatus(kDaoErrUnrecognisedFormat, "danificado")));
  }
  // The next reading, past a quarter hour: its store repairs the file first.
  void Read(double total, int minute = 16) {
    ServerTimeOffset = DateTimeSerial(2025, 6, 1, 10, minute, 0) * 86400000.0 - 5000;
    const auto address = static_cast<std::uint8_t>(rig.unit->ConnPars().Address);
    (void)rig.unit->ConnGetNextMessage();
    (void)rig.unit->ConnProcessResponse(test::M1M30SerialAnswer(address, ByteString(kId) + ByteString(2, '\0')), 15,
                                        false);
    (void)rig.unit->ConnGetNextMessage();
    (void)rig.unit->ConnProcessResponse(test::M1M30TotalsAnswer(address, {total, 0, 2500, 0}), 45, false);
  }
  [[nodiscard]] bool Owed() const {
    auto db = DaoDatabase::Open(path, {.readOnly = true});
    const DaoResult<bool> pending = db ? ServerRestorePending(*db, kId) : DaoResult<bool>(db.status());
    EXPECT_TRUE(pending.ok());
    return pending.ok() && *pending;
  }
  std::size_t FileBills() const {
    auto db = DaoDatabase::Open(path, {.readOnly = true});
    DaoResult<long long> n = db ? db->RecordCount("Faturamentos") : DaoResult<long long>(db.status());
    EXPECT_TRUE(n.ok());
    return n.ok() ? static_cast<std::size_t>(*n) : 0;
  }
  // Every bill the server held is still there as it was, and every day with at least its rows.
  void ExpectServerKept() {
    for (const auto& [key, bill] : before.Billings) {
      const auto now = rig.Store().Billings.find(key);
      ASSERT_NE(now, rig.Store().Billings.end()) << "bill " << key << " deleted on the server";
      EXPECT_EQ(now->second.first, bill.first);
    }
    for (const auto& [day, held] : before.Days) {
      const auto now = rig.Store().Days.find(day);
      ASSERT_NE(now, rig.Store().Days.end()) << "day " << day << " deleted on the server";
      EXPECT_GE(now->second.first.size(), held.first.size()) << "day " << day << " shortened on the server";
    }
  }

  Rig rig;
  const std::string path = test::MeterDatabasePath(kId);
  test::MeterClientStore before;
};

// Whatever the session had decided on the file before the loss, the repair
// puts it into the restore at once: nothing is sent or deleted before the
// server's copy is back in the file, and then the file holds all of it.
TEST(MeterWeb, AMeterRepairedWhileRunningSendsNothingBeforeTheServersCopyIsBack) {
  enum class Before { Idle, BillsAndDaysPending, RestoreWithBillsDone };
  for (const Before start : {Before::Idle, Before::BillsAndDaysPending, Before::RestoreWithBillsDone}) {
    SCOPED_TRACE(static_cast<int>(start));
    DamagedWhileRunning m;
    ASSERT_NO_FATAL_FAILURE(m.Up());
    // A reading and a bill of the user's since: the file is ahead of the server.
    m.Read(5050);
    ASSERT_TRUE(m.rig.unit->AddBilling(DateTimeSerial(2024, 8, 30, 23, 59, 59), "<Valor>9</Valor>", 0));
    if (start == Before::BillsAndDaysPending) {
      // The sync record asks to send both (forced direction 2); the session has not begun.
      m.rig.Batch();
    } else if (start == Before::RestoreWithBillsDone) {
      // A restore owed from an earlier loss (the last day gone from the
      // file): the bills ran, the day's get failed, the session ended.
      m.rig.unit->Terminate();
      {
        auto db = DaoDatabase::Open(m.path);
        ASSERT_TRUE(db.ok());
        auto rows = OpenTable(*db, "Medições");
        ASSERT_TRUE(webrows::DeleteWindow(*rows, SyncDayFirst(kDay + DamagedWhileRunning::kDays - 1),
                                          SyncDayLast(kDay + DamagedWhileRunning::kDays - 1), {})
                        .ok());
      }
      ASSERT_TRUE(DatabaseSynchronizeAfterRepair(m.path, GetABBM1M30DatabaseSchema()).ok());
      m.rig.Load();
      m.rig.Permit(2);
      m.rig.server.Operations.clear();
      m.rig.server.Fault = "short";
      m.rig.Batch();
      EXPECT_EQ(m.rig.Exchange(), 0) << "a day put aside is no failed exchange";
      const std::vector<int>& ops = m.rig.server.Operations;
      ASSERT_GE(ops.size(), 3u);
      EXPECT_EQ(std::vector<int>(ops.begin(), ops.begin() + 3), (std::vector<int>{3, 7, 8}))
          << "bills listed, the day's get refused: " << ::testing::PrintToString(ops);
      // The refused day alone is held back; the rest of the restore ended.
      EXPECT_EQ(m.rig.Store().Days.at(kDay + DamagedWhileRunning::kDays - 1),
                m.before.Days.at(kDay + DamagedWhileRunning::kDays - 1));
      EXPECT_FALSE(m.Owed());
    }
    ASSERT_NO_FATAL_FAILURE(m.Damage());
    m.rig.server.Operations.clear();
    m.Read(5100, 31);
    ASSERT_FALSE(m.rig.unit->RepairOwed()) << ::testing::PrintToString(m.rig.log);
    ASSERT_LT(m.FileBills(), 4u) << "the repair lost bills";
    EXPECT_TRUE(m.Owed());
    // What was pending goes, then a restore, then the ordinary rules on the whole file.
    EXPECT_EQ(m.rig.Exchange(), 0);
    EXPECT_TRUE(m.rig.server.Operations.empty()) << ::testing::PrintToString(m.rig.server.Operations);
    for (int session = 0; session < 2; ++session) {
      m.rig.Batch();
      EXPECT_EQ(m.rig.Exchange(), 0);
    }
    const std::vector<int>& ops = m.rig.server.Operations;
    const auto firstSend = std::find_if(ops.begin(), ops.end(), [](int op) { return op == 2 || op == 5 || op == 9; });
    EXPECT_TRUE(std::none_of(firstSend, ops.end(), [](int op) { return op == 3 || op == 4 || op == 8; }))
        << "every get before anything goes up: " << ::testing::PrintToString(ops);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 6), 0) << "nothing deleted on the server";
    EXPECT_GE(std::count(ops.begin(), ops.end(), 4), 1) << "the bills lost came back";
    EXPECT_FALSE(m.Owed());
    ASSERT_NO_FATAL_FAILURE(m.ExpectServerKept());
    // The server's; the one added since went with the page before it went
    // up, unless the restore before the damage ended and sent it.
    EXPECT_EQ(m.FileBills(), start == Before::RestoreWithBillsDone ? 4u : 3u);
    EXPECT_EQ(test::StoredRows(m.path).size(), DamagedWhileRunning::kDays * 96u + 2)
        << "every row back beside the new readings";
  }
}

// A repair whose rebuild of the marks fails (a row the marks cannot pack)
// still owes the restore, keeps the file noted for the next start's check,
// stores the rows read and is tried again at each reading; the unit takes no
// part in the web meanwhile.
TEST(MeterWeb, ARepairWhoseRebuildFailsStillOwesTheRestoreAndIsTriedAgain) {
  DamagedWhileRunning m;
  ASSERT_NO_FATAL_FAILURE(m.Up());
  // A day of 40000 rows, past what one period's mark may pack.
  const std::string bigDay = std::to_string(kSyncEpochSerial + kDay + 100);
  ASSERT_TRUE(m.Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                    "INSERT INTO \\\"Medições\\\"(\\\"Data\\\") SELECT " +
                    bigDay + " + 0.1 + i / 200000.0 FROM n")
                  .Ok());
  ASSERT_NO_FATAL_FAILURE(m.Damage());
  m.Read(5100);
  EXPECT_TRUE(m.rig.unit->RepairOwed());
  EXPECT_TRUE(m.Owed());
  const auto noted = [&] {
    std::ifstream note(DataFolder() + kDamagedFilesNoteName);
    std::string line;
    return std::getline(note, line) && line == m.path;
  };
  EXPECT_TRUE(noted()) << "the next start checks the file";
  EXPECT_EQ(m.rig.unit->ConnStoreFailure(), "") << "the reading stored";
  {
    // Left out of the web meanwhile: the marks would compare what the damage left.
    WebManager manager(*m.rig.context);
    manager.AddClient(*m.rig.unit);
    manager.SynchronizeClients();
    EXPECT_FALSE(manager.WebServicesRequested());
  }
  // Once the day is gone, the next reading rebuilds the marks, and the
  // restore brings back every row the repair lost.
  ASSERT_TRUE(
      m.Sql("DELETE FROM \\\"Medições\\\" WHERE \\\"Data\\\" BETWEEN " + bigDay + " AND " + bigDay + " + 1").Ok());
  m.Read(5200, 31);
  EXPECT_FALSE(m.rig.unit->RepairOwed()) << ::testing::PrintToString(m.rig.log);
  EXPECT_FALSE(noted());
  for (int session = 0; session < 2; ++session) {
    m.rig.Batch();
    EXPECT_EQ(m.rig.Exchange(), 0);
  }
  EXPECT_EQ(std::count(m.rig.server.Operations.begin(), m.rig.server.Operations.end(), 6), 0);
  ASSERT_NO_FATAL_FAILURE(m.ExpectServerKept());
  EXPECT_FALSE(m.Owed());
  EXPECT_EQ(m.FileBills(), 3u);
  EXPECT_EQ(test::StoredRows(m.path).size(), DamagedWhileRunning::kDays * 96u + 2)
      << "every row back beside both readings";
}

// 4 s past each quarter hour, as the polling stamps them, from quarter `from`
// to quarter `to` counted from kDay's midnight.
std::vector<double> PolledStamps(int from, int to) {
  std::vector<double> stamps;
  for (int q = from; q <= to; ++q) stamps.push_back(AddSeconds(kSyncEpochSerial + kDay + q / 96.0, 4));
  return stamps;
}

TEST(MeterWeb, RowsStampedPastTheQuarterHoursReachAFedMeterOnceEach) {
  // As the polling stamps them, 4 s past each quarter hour: from 00:00:04 of
  // the first day (the day before's mark) to 00:15:04 two days on.
  const std::vector<double> stamps = PolledStamps(0, 2 * 96 + 1);
  std::vector<std::array<double, 5>> polledRows;
  std::vector<std::array<std::int64_t, 2>> polledMarks;
  Rig rig(ConnTypeSerial);
  rig.Load();
  SeedRows(stamps);
  polledRows = test::StoredRows(test::MeterDatabasePath(kId));
  polledMarks = test::StoredMarks(test::MeterDatabasePath(kId));
  ASSERT_EQ(polledMarks.size(), 4u);
  rig.Permit(0);
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  std::size_t held = 0;
  for (const auto& day : rig.Store().Days) held += day.second.first.size() / 22;
  EXPECT_EQ(held, stamps.size()) << "every row once on the server";
  rig.server.Operations.clear();
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  EXPECT_TRUE(rig.server.Operations.empty()) << "nothing to send again";

  Rig fed(ConnTypeWebServer);
  fed.server.MeterClients = rig.server.MeterClients;
  fed.server.Clock = rig.server.Clock;
  fed.Load();
  fed.Permit(0);
  fed.Batch();
  EXPECT_EQ(fed.Exchange(), 0);
  EXPECT_EQ(test::StoredRows(test::MeterDatabasePath(kId)), polledRows);
  EXPECT_EQ(test::StoredMarks(test::MeterDatabasePath(kId)), polledMarks);
  EXPECT_TRUE(fed.log.empty()) << fed.log.front();
  fed.server.Operations.clear();
  fed.Batch();
  EXPECT_EQ(fed.Exchange(), 0);
  EXPECT_TRUE(fed.server.Operations.empty()) << "nothing to ask again";
}

TEST(MeterWeb, AFedMeterThatSyncsBetweenTwoUploadsGetsTheRowPastEachMidnight) {
  // The row 00:00:04 of a day lies in the mark window of the day before: the
  // upload of that day must carry it, or a fed meter that takes the day
  // before the next day's upload keeps its final mark without the row.
  Rig polled(ConnTypeSerial);
  const std::string polledPath = test::MeterDatabasePath(kId);
  polled.Load();
  // Rows seeded here, not polled: the upload is forced to compare the marks.
  polled.Permit(2);
  Rig fed(ConnTypeWebServer);
  const std::string fedPath = test::MeterDatabasePath(kId);
  fed.Load();
  fed.Permit(0);
  const auto sync = [](Rig& rig, test::CentralServer& from) {
    rig.server.MeterClients = from.MeterClients;
    rig.server.Clock = from.Clock;
    rig.server.Operations.clear();
    rig.Batch();
    EXPECT_EQ(rig.Exchange(), 0);
  };
  // A day, its row past midnight, the next day, the row past the next midnight.
  for (const auto& [from, to] : {std::pair{0, 95}, std::pair{96, 96}, std::pair{97, 191}, std::pair{192, 192}}) {
    SCOPED_TRACE(from);
    SeedRows(PolledStamps(from, to), polledPath);
    // Moved by another client: the polled meter compares its marks again.
    polled.Store().Dates[2] = AddSeconds(polled.Store().Dates[2], 1);
    sync(polled, polled.server);
    sync(fed, polled.server);
    EXPECT_EQ(test::StoredRows(fedPath), test::StoredRows(polledPath));
    EXPECT_EQ(test::StoredMarks(fedPath), test::StoredMarks(polledPath));
  }
  EXPECT_EQ(test::StoredRows(fedPath).size(), 2u * 96 + 1);
  std::size_t held = 0;
  for (const auto& day : polled.Store().Days) held += day.second.first.size() / 22;
  EXPECT_EQ(held, 2u * 96 + 1) << "every row once on the server";
  EXPECT_TRUE(fed.log.empty()) << fed.log.front();
  sync(fed, polled.server);
  EXPECT_TRUE(fed.server.Operations.empty()) << "nothing to ask again";
}

TEST(MeterWeb, AFedMeterKeepsTheMarkTheServerListedAndAsksNoMore) {
  Rig rig(ConnTypeWebServer);
  rig.Load();
  rig.Permit(0);
  // The listed marks are not the rows' own (another program computed them).
  for (const std::int32_t day : {kDay, kDay + 1})
    rig.Store().Days[day] = {
        test::WireDate(kSyncEpochSerial + day + 0.5) + Bytes({0x45, 0x1C, 0x48, 0}) + ByteString(12, '\0'),
        0x1234 + day - kDay};
  rig.Store().Dates = {0, 0, DateSerial(2025, 5, 1)};
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  ASSERT_EQ(test::StoredRows(test::MeterDatabasePath(kId)).size(), 2u);
  const auto marks = test::StoredMarks(test::MeterDatabasePath(kId));
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0][1], 0x1234);
  EXPECT_EQ(marks[1][1], 0x1235);
  rig.server.Operations.clear();
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  EXPECT_TRUE(rig.server.Operations.empty()) << ::testing::PrintToString(rig.server.Operations);
}

// A fed meter stores the day the server holds as it holds it: a row of
// another day by its date, a reading stamped twice (the device's clock
// stepped back) as the same row edited, more readings than quarter hours;
// a row the server dates in 1999 (2099 here) or of a month that is none is
// left out alone, logged once. The days are then in step.
TEST(MeterWeb, AFedMeterStoresTheDayTheServerHoldsAndLeavesOutOnlyWhatCannotBe) {
  const auto row = [](double stamp, std::uint8_t v) {
    return test::WireDate(stamp) + Bytes({0x45, v, 0x48, 0}) + ByteString(12, '\0');
  };
  struct Case {
    const char* fault;
    bool crowded;         // the day holds 100 readings, 4 of them stamped twice
    std::size_t rows;     // in the file afterwards
    const char* refused;  // the log says it once; nullptr: nothing refused
  } cases[] = {
      // Each day's answer carries the fault.
      {"outside-day", false, 6, nullptr},
      {"century-day", false, 4, "1 registro recusado"},
      {"impossible-row", false, 4, "1 registro recusado"},
      {"", true, 96, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Rig rig(ConnTypeWebServer);
    rig.Load();
    rig.Permit(0);
    ByteString records;
    const int quarters = c.crowded ? 96 : 4;
    for (int q = 1; q <= quarters; ++q) records += row(kSyncEpochSerial + kDay + q / 96.0, 0x1C);
    if (c.crowded)
      for (int q = 1; q <= 4; ++q) records += row(kSyncEpochSerial + kDay + q / 96.0, 0x2C);
    rig.Store().Days[kDay] = {records, 0x0202};
    rig.Store().Days[kDay + 1] = {ByteString(), 64005};
    rig.Store().Dates = {0, 0, DateSerial(2025, 5, 1)};
    rig.server.Fault = c.fault;
    rig.server.FaultEveryTime = true;
    for (int cycle = 0; cycle < 5; ++cycle) {
      rig.Batch();
      EXPECT_EQ(rig.Exchange(), 0);
    }
    EXPECT_EQ(std::count(rig.server.Operations.begin(), rig.server.Operations.end(), 8), 2) << "each day once";
    EXPECT_EQ(rig.server.FaultsServed, c.crowded ? 0 : 2);
    const auto rows = test::StoredRows(test::MeterDatabasePath(kId));
    EXPECT_EQ(rows.size(), c.rows);
    const auto marks = test::StoredMarks(test::MeterDatabasePath(kId));
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0][1], 0x0202);
    EXPECT_EQ(marks[1][1], 64005);
    EXPECT_EQ(test::LinesSaying(rig.log, "recusad"), c.refused ? 2 : 0)
        << "once for each day: " << ::testing::PrintToString(rig.log);
    if (c.refused) {
      EXPECT_EQ(test::LinesSaying(rig.log, c.refused), 2);
    }
    EXPECT_EQ(test::LinesSaying(rig.log, "encerrada"), 0);
    rig.server.Operations.clear();
    rig.Batch();
    EXPECT_EQ(rig.Exchange(), 0);
    EXPECT_TRUE(rig.server.Operations.empty()) << "in step";
  }
}

TEST(MeterWeb, ProgressTextsAndPage) {
  Rig rig(ConnTypeWebServer);
  rig.Load();
  rig.Permit(0);
  DateFormatLong = "dd/mm/yyyy";
  rig.Batch();
  EXPECT_EQ(rig.Exchange(), 0);
  rig.Store().Days[kDay] = {ByteString(), 64005};
  rig.Store().Dates[2] = DateSerial(2025, 5, 1);
  rig.Batch();
  std::string status;
  ByteString sent;
  EXPECT_FALSE(rig.Step(&sent, &status));
  EXPECT_EQ(status, std::string("M1M30-") + kId + "  Sincronizando medições ...");
  EXPECT_FALSE(rig.Step(&sent, &status));
  EXPECT_EQ(status, std::string("M1M30-") + kId + "  Obtendo medições de  " +
                        FormatDatePattern(kSyncEpochSerial + kDay, "dd/mm/yyyy") + " ...");
  EXPECT_EQ(sent.substr(21), Bytes({kDay >> 8, kDay & 0xFF}));
  DateFormatLong.clear();
}

TEST(MeterWeb, SyncModesMarksAndServerAddress) {
  Rig rig(ConnTypeSerial);
  rig.Load();
  struct Mode {
    bool AutoSettings, AutoData;
    std::int32_t Forced;
    bool Fed;
    std::array<std::int32_t, 3> Expected;
  };
  const Mode modes[] = {
      {true, true, 0, false, {2, 2, 2}},  {true, true, 0, true, {1, 1, 1}}, {false, true, 0, false, {0, 0, 2}},
      {true, false, 1, false, {1, 1, 0}}, {true, true, 2, true, {2, 2, 2}}, {true, true, 3, false, {0, 0, 0}},
  };
  for (const Mode& m : modes) {
    EXPECT_EQ(websync::SyncModeOf(0, {m.AutoSettings, m.AutoData}, {1, 1, 1, 1, m.Forced, m.Forced}, m.Fed),
              m.Expected[0]);
    EXPECT_EQ(websync::SyncModeOf(1, {m.AutoSettings, m.AutoData}, {1, 1, 1, 1, m.Forced, m.Forced}, m.Fed),
              m.Expected[1]);
    EXPECT_EQ(websync::SyncModeOf(2, {m.AutoSettings, m.AutoData}, {1, 1, 1, 1, m.Forced, m.Forced}, m.Fed),
              m.Expected[2]);
  }
  // A negative limit (before 2000) leaves the lists empty.
  EXPECT_TRUE(websync::WebSyncListsCompare({}, {{kDay, 1}}, 2, 1, DateSerial(1999, 12, 1)).Get.empty());
  // The per-unit address only on the configured scheme and host.
  rig.unit->HTTPServerUrl("https://127.0.0.1:1/");
  EXPECT_EQ(rig.unit->HTTPServerUrl(), "");
  rig.unit->HTTPServerUrl("http://127.0.0.1:1/outro/");
  EXPECT_EQ(rig.unit->HTTPServerUrl(), "http://127.0.0.1:1/outro/");
}

}  // namespace
}  // namespace vexor
