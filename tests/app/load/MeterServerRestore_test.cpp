// A polled meter whose days, settings and bill are on the central server (on
// loopback HTTP), started through the loader: after a repair that lost part of
// its file, or as a new installation's fresh file, everything the server held
// comes back into the file before anything goes up, nothing is deleted there,
// and the day being filled goes up whole with the new readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "central_session_fixture.h"
#include "comm/SerialPortPath.h"
#include "comm/modSocketManager.h"
#include "comm/xConnection.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "loader_fixture.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "setup/SetupSettings.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/UnitFileCut.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/IConnClient_.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modSyncMarks.h"
#include "units/modbus/ModbusMeterUnit.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_ABB_M1M30.h"

namespace vexor::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kPort = 14;
constexpr const char* kId = "00000258";
// Quarter hours from 2024-04-16 00:15 to 2024-05-16 10:00: the last day is
// the one the polling goes on filling.
constexpr int kSeeded = 30 * 96 + 40;
const double kSeedFrom = DateSerial(2024, 4, 16);
const std::int32_t kFillingDay = SyncDayNumber(DateSerial(2024, 5, 16) + 0.5);
constexpr int kDelete = 6;  // "Excluindo faturamentos"
constexpr std::size_t kDayRecord = 22;

using Days = std::map<std::int32_t, std::pair<ByteString, std::int32_t>>;
using Bills = std::map<std::int64_t, std::pair<ByteString, std::int32_t>>;

// The 22-byte records of a day as the server keeps them.
std::set<ByteString> Records(const ByteString& day) {
  std::set<ByteString> out;
  for (std::size_t at = 0; at + kDayRecord <= day.size(); at += kDayRecord) out.insert(day.substr(at, kDayRecord));
  return out;
}

// The bills of the file: date and text.
std::map<std::int64_t, std::string> FileBills(const std::string& path) {
  std::map<std::int64_t, std::string> out;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  if (!db) return out;
  DaoResult<DaoRecordset> rs = db->OpenRecordset("Faturamentos");
  if (!rs) return out;
  for (; !rs->Eof(); (void)rs->MoveNext())
    out[SerialToSeconds(rs->Field("Data")->AsDate())] = rs->Field("Faturamento")->AsText();
  return out;
}

class MeterServerRestore : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    sim.Command(std::string("serial ") + kId);
    sim.Command("totals 1000000 0 500000 0");
    sim.Command("step 2500 10 1000 20");
    SocketManagerInit();
    peer = std::make_unique<CentralPeer>();
    offset = ServerTimeOffset;
  }
  void TearDown() override {
    Release();
    SetSerialPortPath(kPort, {});
    ServerTimeOffset = offset;
    LoaderTest::TearDown();
  }

  // The meter as the user adds it, both automatic synchronisations on, with
  // `seeded` quarter hours stored before the readings and a bill of April.
  void AddMeter(int seeded) {
    ASSERT_EQ(SaveMeterThroughSetup(kId, kPort, 3000), "");
    path = MeterDatabasePath(kId);
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    ASSERT_NO_FATAL_FAILURE(TurnOnAutoSync(*db));
    if (seeded == 0) return;
    DaoResult<DaoRecordset> rows = db->OpenRecordset("Medições");
    ASSERT_TRUE(rows.ok());
    ASSERT_TRUE(db->BeginTrans().ok());
    for (int k = 1; k <= seeded; ++k) {
      ASSERT_TRUE(rows->AddNew().ok());
      ASSERT_TRUE(rows->SetField("Data", DaoValue(kSeedFrom + k / 96.0)).ok());
      ASSERT_TRUE(rows->SetField("Tot Ep+", DaoValue(900000.0 + 25 * k)).ok());
      ASSERT_TRUE(rows->SetField("Tot Ep-", DaoValue(0.0)).ok());
      ASSERT_TRUE(rows->SetField("Tot Eq+", DaoValue(400000.0 + 10 * k)).ok());
      ASSERT_TRUE(rows->SetField("Tot Eq-", DaoValue(k % 7 * 1.0)).ok());
      ASSERT_TRUE(rows->Update().ok());
    }
    DaoResult<DaoRecordset> bills = db->OpenRecordset("Faturamentos");
    ASSERT_TRUE(bills.ok());
    ASSERT_TRUE(bills->AddNew().ok());
    ASSERT_TRUE(bills->SetField("Data", DaoValue(DateTimeSerial(2024, 4, 30, 23, 59, 59))).ok());
    ASSERT_TRUE(bills->SetField("Faturamento", DaoValue("<Descrição>Conta de abril</Descrição>")).ok());
    ASSERT_TRUE(bills->SetField("Sincronismo", DaoValue(0x4321)).ok());
    ASSERT_TRUE(bills->Update().ok());
    ASSERT_TRUE(db->CommitTrans().ok());
    db->Close();
    ASSERT_TRUE(DatabaseSynchronize(path, GetABBM1M30DatabaseSchema()).ok());
  }

  // The meter loaded as the start loads it, reading every 7.5 minutes by the
  // server's clock from `first` on; the files the start repaired with loss.
  std::vector<std::string> Load(bool fullCheck, double first) {
    frmLoadSettings loader(objects_, RealShell());
    bool logged = false;
    EXPECT_TRUE(loader.LoadDatabases(fullCheck, {}, logged)) << LogText();
    loader.ReportShown()();  // its box is seen before the next start
    notes = loader.RestoreNotes();
    EXPECT_EQ(objects_.UnitsCount(), 1) << LogText();
    if (objects_.UnitsCount() != 1) return loader.RepairedWithLoss();
    auto& unit = dynamic_cast<ModbusMeterUnit&>(*objects_.Units.at(0));
    unit.ConnPars().SilentInterval = 0;
    log.events.clear();
    unit.EventHandlerAdd(log.handler, EventGroupData);
    ServerTimeOffset = first * 86400000.0 - 10000;
    unit.Clock([this] { return 10000 + log.Count(ObjectEventCode::CurrentValuesUpdated) * 450000.0; });
    return loader.RepairedWithLoss();
  }
  void PollTo(int readings) {
    SetSerialPortPath(kPort, sim.A());
    xConnection conn;
    conn.AddClient(*objects_.Units.at(0), false, false);
    EXPECT_TRUE(RunUntil([&] { return log.Count(ObjectEventCode::CurrentValuesUpdated) >= readings; }, 60000));
    conn.Terminate();
    SetSerialPortPath(kPort, {});
  }
  // As the program stops: nothing holds the file any more.
  void Release() {
    for (auto& unit : objects_.Units) unit->Terminate();
    objects_.Units.clear();
  }
  // A session; its operations join `sent`.
  void Session(const std::string& installation = "INSTALACAO-00042",
               const std::optional<WebPermissions>& permissions = std::nullopt) {
    const std::vector<int> ops = ServerSession(*peer, objects_, installation, permissions);
    sent.insert(sent.end(), ops.begin(), ops.end());
  }
  // An empty data folder and server, then the meter seeded and its first
  // run: the server holds its days, settings and bill.
  void SynchronisedInstallation() {
    fs::remove_all(Data());
    fs::create_directories(Data());
    peer = std::make_unique<CentralPeer>();
    sent.clear();
    ASSERT_NO_FATAL_FAILURE(AddMeter(kSeeded));
    ASSERT_NO_FATAL_FAILURE(FirstRun());
  }

  // A setting only the file and the server hold.
  void SetKOnlyTheFileAndServerHold() {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    DaoResult<DaoRecordset> rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {DaoValue(kId)}).ok());
    ASSERT_FALSE(rs->NoMatch());
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField("K", DaoValue(40.0)).ok());
    ASSERT_TRUE(rs->SetField("Sincronismo - configurações gerais", DaoValue(0.0)).ok());
    ASSERT_TRUE(rs->Update().ok());
  }

  // Three readings and a session, as the first run of an installation does
  // from 10:20 of the day being filled; with `known`, the server holds older
  // settings of the meter, which then go up with the next session.
  void FirstRun(bool known = true) {
    if (known) peer->central.MeterClients[CoerceLongToBytes(258)].Dates[0] = DateSerial(2020, 1, 1);
    ASSERT_TRUE(Load(false, DateTimeSerial(2024, 5, 16, 10, 20, 0)).empty()) << LogText();
    PollTo(3);
    Session();
    // The server held the meter's settings: the second session finds it in step.
    if (known) Session();
    Release();
  }
  // After the damage or on the new installation: a start with readings from
  // 11:00, three cycles of readings and a session, a restart with readings
  // from 12:00 and two more cycles.
  void RunsAfter(bool fullCheck, std::size_t repaired, const std::string& installation) {
    ASSERT_EQ(Load(fullCheck, DateTimeSerial(2024, 5, 16, 11, 0, 0)).size(), repaired) << LogText();
    afterStart();
    for (int cycle = 1; cycle <= 3; ++cycle) {
      PollTo(2 * cycle);
      Session(installation);
    }
    Release();
    ASSERT_TRUE(Load(false, DateTimeSerial(2024, 5, 16, 12, 0, 0)).empty()) << LogText();
    for (int cycle = 1; cycle <= 2; ++cycle) {
      PollTo(2 * cycle);
      Session(installation);
    }
    Release();
  }

  const MeterClientStore& Store() { return peer->central.MeterClients[CoerceLongToBytes(258)]; }

  // Every day, bill and the settings the server held are still there with
  // all their rows, the file holds them again, the day being filled went up
  // whole with the readings since, and no bill was deleted on the server.
  void ExpectServerCopyKept(const Days& days, const Bills& bills, const std::optional<ByteString>& settings) {
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kDelete), 0) << "no bill deleted on the server";
    const MeterClientStore& store = Store();
    std::map<std::int64_t, std::int64_t> fileMarks;
    for (const auto& [day, mark] : StoredMarks(path)) fileMarks[day] = mark;
    for (const auto& [day, d] : days) {
      SCOPED_TRACE(day);
      ASSERT_TRUE(store.Days.count(day));
      const auto& now = store.Days.at(day);
      if (day == kFillingDay) {
        const std::set<ByteString> was = Records(d.first), is = Records(now.first);
        EXPECT_TRUE(std::includes(is.begin(), is.end(), was.begin(), was.end())) << "every row it held";
        EXPECT_GT(is.size(), was.size()) << "and the readings since";
      } else {
        EXPECT_EQ(now, d);
      }
      // The file's day is the server's: the same mark.
      ASSERT_TRUE(fileMarks.count(day));
      EXPECT_EQ(fileMarks.at(day), now.second);
    }
    EXPECT_EQ(store.Billings, bills);
    std::map<std::int64_t, std::string> expectedBills;
    for (const auto& [key, b] : bills) expectedBills[key] = "<Descrição>Conta de abril</Descrição>";
    EXPECT_EQ(FileBills(path), expectedBills);
    ASSERT_TRUE(store.Settings.has_value());
    if (settings) {
      EXPECT_EQ(*store.Settings, *settings);
    }
  }

  MeterSim sim{dir_.path(), "ABB-M1M30", 1};
  std::unique_ptr<CentralPeer> peer;
  MeterEvents log;
  std::string path;
  std::vector<int> sent;
  std::vector<std::string> notes;  // the start-up box's lines on the restore
  std::function<void()> afterStart = [] {};
  double offset = 0;
};

// The damage a stopped meter file meets, and whether the start that finds it
// is a full check (the last run did not end cleanly).
struct Damage {
  const char* name;
  bool fullCheck;
  std::function<void(const std::string& path)> apply;
};

TEST_F(MeterServerRestore, EverythingTheServerHeldComesBackAfterARepairAndNothingIsDeletedThere) {
  const Damage damages[] = {
      {"file cut to half", false, [](const std::string& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
      {"bills' page zeroed", true, [](const std::string& p) { ZeroTablePage(p, "Faturamentos"); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    ASSERT_NO_FATAL_FAILURE(SynchronisedInstallation());
    const Days days = Store().Days;
    const Bills bills = Store().Billings;
    const std::optional<ByteString> settings = Store().Settings;
    ASSERT_GE(days.size(), 31u);
    ASSERT_TRUE(days.count(kFillingDay));
    ASSERT_EQ(bills.size(), 1u);
    ASSERT_TRUE(settings.has_value());

    ASSERT_NO_FATAL_FAILURE(damage.apply(path));
    // The start must cost what the server holds for the test to mean anything.
    afterStart = [&] {
      std::size_t changed = 0;
      const auto marks = StoredMarks(path);
      for (const auto& [day, d] : days)
        changed += std::find(marks.begin(), marks.end(), std::array<std::int64_t, 2>{day, d.second}) == marks.end();
      EXPECT_TRUE(changed > 0 || FileBills(path).empty()) << "the repair lost nothing the server holds";
    };
    ASSERT_NO_FATAL_FAILURE(RunsAfter(damage.fullCheck, 1, "INSTALACAO-00042"));
    ExpectServerCopyKept(days, bills, settings);
  }
}

// The file cut and repaired by the next start, the meter then read from the
// next morning on: every day the repair shortened or lost stays whole on the
// server through the sessions after it, while the new day still goes up.
TEST_F(MeterServerRestore, ItsDaysStayWholeOnTheServerThroughARepairAtStartUp) {
  ASSERT_NO_FATAL_FAILURE(AddMeter(30 * 96));
  ASSERT_TRUE(Load(false, DateTimeSerial(2024, 5, 16, 23, 20, 0)).empty()) << LogText();
  PollTo(1);
  Session();
  const Days before = Store().Days;
  ASSERT_GE(before.size(), 30u);
  ASSERT_EQ(before.size(), StoredMarks(path).size());
  Release();

  fs::resize_file(path, fs::file_size(path) / 2);
  ASSERT_EQ(Load(false, DateTimeSerial(2024, 5, 17, 8, 0, 0)).size(), 1u) << LogText();
  std::size_t changed = 0;
  const auto marks = StoredMarks(path);
  for (const auto& [day, d] : before)
    changed += std::find(marks.begin(), marks.end(), std::array<std::int64_t, 2>{day, d.second}) == marks.end();
  ASSERT_GT(changed, 0u) << "the repair must shorten or lose days the server holds";
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE(cycle);
    PollTo(2 * cycle);
    Session();
    for (const auto& [day, d] : before) {
      ASSERT_TRUE(Store().Days.count(day)) << day;
      EXPECT_EQ(Store().Days.at(day), d) << day;
    }
  }
  EXPECT_TRUE(Store().Days.count(SyncDayNumber(DateSerial(2024, 5, 17) + 0.5))) << "the new readings still go up";
}

// A new computer: a fresh data folder, the same meter added again and polled,
// its device giving only what it reads from now on.
TEST_F(MeterServerRestore, ANewInstallationStartsFromTheServersCopyAndDeletesNothing) {
  ASSERT_NO_FATAL_FAILURE(AddMeter(kSeeded));
  ASSERT_NO_FATAL_FAILURE(FirstRun());
  const Days days = Store().Days;
  const Bills bills = Store().Billings;
  ASSERT_GE(days.size(), 31u);
  ASSERT_EQ(bills.size(), 1u);

  fs::remove_all(Data());
  fs::create_directories(Data());
  ASSERT_NO_FATAL_FAILURE(AddMeter(0));
  ASSERT_TRUE(StoredMarks(path).empty());
  ASSERT_NO_FATAL_FAILURE(RunsAfter(false, 0, "INSTALACAO-00077"));
  ExpectServerCopyKept(days, bills, std::nullopt);
}

// A day the server holds with its last four stamps written twice (100
// records, a clock stepped back) and under a mark of its own: a new
// installation started through the loader restores it one row per stamp, the
// stamp's last record, keeps the server's mark, and the server still holds
// its 100 records after every session and restart; nothing is deleted there.
TEST_F(MeterServerRestore, ADayTheServerHoldsWithStampsTwiceStaysWholeThere) {
  ASSERT_NO_FATAL_FAILURE(AddMeter(kSeeded));
  ASSERT_NO_FATAL_FAILURE(FirstRun());
  const std::int32_t crowded = SyncDayNumber(kSeedFrom + 10.5);
  auto& day = peer->central.MeterClients[CoerceLongToBytes(258)].Days.at(crowded);
  ASSERT_EQ(day.first.size(), 96 * kDayRecord);
  for (std::size_t q = 92; q < 96; ++q) {
    ByteString again = day.first.substr(q * kDayRecord, kDayRecord);
    again[9] = static_cast<char>(again[9] ^ 0x10);
    day.first += again;
  }
  day.second = 0x7777;
  const Days days = Store().Days;
  const Bills bills = Store().Billings;

  fs::remove_all(Data());
  fs::create_directories(Data());
  ASSERT_NO_FATAL_FAILURE(AddMeter(0));
  ASSERT_NO_FATAL_FAILURE(RunsAfter(false, 0, "INSTALACAO-00077"));
  EXPECT_EQ(Store().Days.at(crowded).first.size(), 100 * kDayRecord);
  ExpectServerCopyKept(days, bills, std::nullopt);
  std::size_t rows = 0;
  for (const auto& r : StoredRows(path))
    if (SyncDayNumber(r[0]) == crowded) ++rows;
  EXPECT_EQ(rows, 96u) << "one row per stamp";
}

// A server that lets the meter read its days from a later day than it may
// write them, or not read them at all, and a file cut to half: the restore
// reads back what it may, and from then on the meter writes over no day it
// could not read (none is shortened, none deleted), the days it read go up
// as the union, its new day goes up, and the next start's box names the
// days it could not read.
TEST_F(MeterServerRestore, AfterALossOnlyTheDaysItReadAndItsNewDaysGoUp) {
  struct Case {
    const char* name;
    double dataRead;
    const char* named;
  };
  const Case cases[] = {
      {"read from a later day than write", DateSerial(2024, 5, 10), "dias anteriores a 2024.05.10"},
      {"write only", 0, "dias sem permissão de leitura no servidor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(SynchronisedInstallation());
    const Days before = Store().Days;
    ASSERT_GE(before.size(), 31u);

    fs::resize_file(path, fs::file_size(path) / 2);
    ASSERT_EQ(Load(false, DateTimeSerial(2024, 5, 17, 8, 0, 0)).size(), 1u) << LogText();
    WebPermissions split;
    split.SettingsRead = split.SettingsWrite = split.DataWrite = DateSerial(2020, 1, 1);
    split.DataRead = c.dataRead;
    for (int cycle = 1; cycle <= 3; ++cycle) {
      PollTo(2 * cycle);
      Session("INSTALACAO-00042", split);
    }
    Release();
    for (const auto& [day, d] : before) {
      SCOPED_TRACE(day);
      ASSERT_TRUE(Store().Days.count(day)) << "no day deleted";
      const std::set<ByteString> was = Records(d.first), is = Records(Store().Days.at(day).first);
      EXPECT_TRUE(std::includes(is.begin(), is.end(), was.begin(), was.end())) << "no day shortened";
      if (c.dataRead == 0 || day < SyncDayNumber(c.dataRead + 0.5)) {
        EXPECT_EQ(Store().Days.at(day), d) << "a day it could not read is left as it is";
      }
    }
    EXPECT_TRUE(Store().Days.count(SyncDayNumber(DateSerial(2024, 5, 17) + 0.5))) << "the new readings go up";
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kDelete), 0);

    ASSERT_TRUE(Load(false, DateTimeSerial(2024, 5, 17, 12, 0, 0)).empty()) << LogText();
    Release();
    ASSERT_EQ(notes.size(), 1u) << ::testing::PrintToString(notes);
    EXPECT_NE(notes[0].find(c.named), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("nada desses períodos é enviado nem excluído no servidor"), std::string::npos) << notes[0];
  }
}

// A meter file that lost its settings table: the next start loads the
// meter from what the unit list keeps of it (name and link) and polls it
// without anyone opening a window, its readings are stored, and what the list
// does not keep comes back from the server.
TEST_F(MeterServerRestore, AMeterWhoseFileLostItsSettingsIsPolledAtTheNextStartAndGetsThemBackFromTheServer) {
  ASSERT_NO_FATAL_FAILURE(AddMeter(kSeeded));
  const auto k = [&]() -> double {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
    if (!db) return -1;
    DaoResult<DaoRecordset> rs = db->OpenRecordset("Configurações gerais");
    if (!rs || !rs->Seek(DaoSeek::Equal, {DaoValue(kId)}).ok() || rs->NoMatch()) return -1;
    return rs->Field("K")->AsDouble();
  };
  ASSERT_NO_FATAL_FAILURE(SetKOnlyTheFileAndServerHold());
  ASSERT_NO_FATAL_FAILURE(FirstRun());
  ASSERT_TRUE(Store().Settings.has_value());

  // Found by the full check of a start after a run that did not end cleanly.
  ASSERT_NO_FATAL_FAILURE(ZeroTablePage(path, "Configurações gerais"));
  ASSERT_EQ(Load(true, DateTimeSerial(2024, 5, 16, 11, 0, 0)).size(), 1u) << LogText();
  ASSERT_EQ(objects_.UnitsCount(), 1);
  EXPECT_TRUE(UnitLoadFailures().empty());
  ASSERT_EQ(UnitsSettingsRecreated().size(), 1u);
  EXPECT_TRUE(UnitsSettingsRecreated()[0].FromList);
  EXPECT_NE(LoadReportText({}).find("Medidor " + std::string(kId)), std::string::npos) << LoadReportText({});
  EXPECT_NE(k(), 40.0) << "the list does not keep it";
  PollTo(2);
  Session();
  Release();
  EXPECT_EQ(k(), 40.0) << "back from the server";
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  ASSERT_TRUE(db.ok());
  const DaoResult<UnitRestore> restore = ReadUnitRestore(*db, kId);
  ASSERT_TRUE(restore.ok());
  EXPECT_TRUE(restore->Done);
  EXPECT_EQ(restore->Restored.GeneralSettings, 1);
  DaoResult<DaoRecordset> rows = db->OpenRecordset("Medições");
  ASSERT_TRUE(rows.ok());
  ASSERT_TRUE(rows->Seek(DaoSeek::GreaterEqual, {DaoValue(DateTimeSerial(2024, 5, 16, 11, 0, 0))}).ok());
  EXPECT_FALSE(rows->Eof()) << "its readings stored";
  SetUnitsSettingsRecreated({});
}

// The meter's file no longer a database while it is polled: the pass that
// meets it makes it again with the meter's settings row from the unit list
// (name and link), goes on storing its readings, and the next session brings
// the rest of its general settings back from the server; a kill and a new
// start find the row and write none again.
TEST_F(MeterServerRestore, AMeterFileMadeAgainWhileRunningHoldsItsRowFromTheListAndTheRestFromTheServer) {
  ASSERT_NO_FATAL_FAILURE(AddMeter(kSeeded));
  const auto general = [&](const char* column) -> std::optional<DaoValue> {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
    if (!db) return std::nullopt;
    DaoResult<DaoRecordset> rs = db->OpenRecordset("Configurações gerais");
    if (!rs || !rs->Seek(DaoSeek::Equal, {DaoValue(kId)}).ok() || rs->NoMatch()) return std::nullopt;
    DaoResult<DaoValue> v = rs->Field(column);
    if (!v) return std::nullopt;
    return *v;
  };
  ASSERT_NO_FATAL_FAILURE(SetKOnlyTheFileAndServerHold());
  ASSERT_NO_FATAL_FAILURE(FirstRun());
  ASSERT_TRUE(Store().Settings.has_value());
  const std::optional<DaoValue> name = general("Identificação"), port = general("Porta");
  ASSERT_TRUE(name && port);

  ASSERT_TRUE(Load(false, DateTimeSerial(2024, 5, 16, 11, 0, 0)).empty()) << LogText();
  PollTo(2);
  ASSERT_NO_FATAL_FAILURE(ReplaceWithRandomBytes(path, 100 * 1024));
  PollTo(4);
  const auto backup = [&](int n) { return path.substr(0, path.size() - 4) + " bak (" + std::to_string(n) + ").mdb"; };
  ASSERT_TRUE(fs::exists(backup(1))) << LogText();
  ASSERT_TRUE(general("Identificação").has_value()) << "the row is in the file, not only in memory " << LogText();
  EXPECT_EQ(general("Identificação")->AsText(), name->AsText());
  EXPECT_EQ(general("Porta")->AsInt32(), port->AsInt32());
  EXPECT_NE(general("K")->AsDouble(), 40.0) << "the list does not keep it";
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
    ASSERT_TRUE(db.ok());
    const DaoResult<FileRestore> owed = ReadFileRestore(*db);
    ASSERT_TRUE(owed.ok()) << owed.status().description();
    EXPECT_TRUE(owed->Pending);
    EXPECT_TRUE(owed->GeneralLost) << "the rest of the general settings are the server's";
    std::vector<std::string> stated = GeneralStatedColumns(*owed, kId), listed = UnitListColumns();
    std::sort(stated.begin(), stated.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(stated, listed);
    DaoResult<DaoRecordset> rows = db->OpenRecordset("Medições");
    ASSERT_TRUE(rows.ok());
    ASSERT_TRUE(rows->Seek(DaoSeek::GreaterEqual, {DaoValue(DateTimeSerial(2024, 5, 16, 11, 0, 0))}).ok());
    EXPECT_FALSE(rows->Eof()) << "its readings stored after the damage";
  }
  Session();
  EXPECT_EQ(general("K")->AsDouble(), 40.0) << "back from the server";
  EXPECT_EQ(general("Identificação")->AsText(), name->AsText());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kDelete), 0);
  // As a kill leaves it: the full check of the next start.
  Release();
  SetUnitsSettingsRecreated({});
  ASSERT_TRUE(Load(true, DateTimeSerial(2024, 5, 16, 12, 0, 0)).empty()) << LogText();
  EXPECT_TRUE(UnitsSettingsRecreated().empty()) << "the row was in the file";
  EXPECT_FALSE(fs::exists(backup(2))) << "nothing made again";
  EXPECT_EQ(general("K")->AsDouble(), 40.0);
  PollTo(2);
  Release();
}

// A polled meter whose settings row is lost while the unit list keeps no link
// of it (a list carried from before it kept one), its readings never sent:
// it comes back neither fed by the server, whose copy lacks those days, nor
// polled by a link made up, and three sessions leave every reading it holds.
TEST_F(MeterServerRestore, AMeterRecreatedWithoutItsLinkIsNeitherFedNorPolledAndKeepsItsReadings) {
  ASSERT_NO_FATAL_FAILURE(AddMeter(kSeeded));
  peer->central.MeterClients[CoerceLongToBytes(258)].Dates[0] = DateSerial(2020, 1, 1);
  const auto readings = [&]() -> long long {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
    return db ? db->RecordCount("Medições").value_or(-1) : -1;
  };
  const long long seeded = readings();
  ASSERT_GT(seeded, 0);
  ASSERT_NO_FATAL_FAILURE(LoseSettingsRow(path, kId));
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(Settings());
    ASSERT_TRUE(db.ok());
    DaoResult<DaoRecordset> rs = db->OpenRecordset(UnitSettingsTable(62));
    ASSERT_TRUE(rs.ok());
    ASSERT_FALSE(rs->Eof());
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField("Identificação", DaoValue("")).ok());
    for (const char* column : {"Conexão", "Porta", "Endereço Modbus", "Baud"})
      ASSERT_TRUE(rs->SetField(column, DaoValue(0)).ok()) << column;
    ASSERT_TRUE(rs->Update().ok());
  }
  ASSERT_TRUE(Load(false, DateTimeSerial(2024, 5, 16, 10, 20, 0)).empty()) << LogText();
  ASSERT_EQ(objects_.UnitsCount(), 1);
  EXPECT_NE(dynamic_cast<IConnClient_&>(*objects_.Units[0]).ConnPars().ConnType, 2) << "not fed";
  EXPECT_FALSE(objects_.Units[0]->OnLine()) << "not polled";
  for (int session = 0; session < 3; ++session) Session();
  Release();
  EXPECT_EQ(readings(), seeded) << ::testing::PrintToString(peer->Log);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kDelete), 0);
  SetUnitsSettingsRecreated({});
}

// The user types on the page of a meter whose file lost its settings row
// and saves, before any session: the restore keeps what he typed, and the
// next sessions send it, so the server holds the typed name, not its older
// copy.
TEST_F(MeterServerRestore, WhatTheUserTypedOnALostUnitsPageReachesTheServer) {
  ASSERT_NO_FATAL_FAILURE(AddMeter(kSeeded));
  ASSERT_NO_FATAL_FAILURE(FirstRun());
  ASSERT_TRUE(Store().Settings.has_value());
  const auto holds = [](const ByteString& record, const std::string& text) {
    return record.find(ByteString(text.begin(), text.end())) != ByteString::npos;
  };
  ASSERT_FALSE(holds(*Store().Settings, "Gama Nova"));
  ASSERT_NO_FATAL_FAILURE(LoseSettingsRow(path, kId));
  {
    SetupEnvironment env;
    env.DataFolder = Data();
    env.ExportFolder = ExportFolder();
    SetupUnitsState s;
    ASSERT_TRUE(UnitsLoad(s, env).Ok);
    ASSERT_EQ(s.MeterUnitRows.size(), 1u);
    ASSERT_TRUE(s.MeterUnitRows[0].SettingsLost);
    s.MeterUnitRows[0].Identification = "Gama Nova";
    const SetupResult saved = UnitsSave(s, env);
    ASSERT_TRUE(saved.Ok) << saved.Message;
  }
  ASSERT_TRUE(Load(false, DateTimeSerial(2024, 5, 16, 11, 0, 0)).empty()) << LogText();
  EXPECT_EQ(objects_.Units.at(0)->Identification(), "Gama Nova");
  PollTo(2);
  Session();
  Session();
  Release();
  ASSERT_TRUE(Store().Settings.has_value());
  EXPECT_TRUE(holds(*Store().Settings, "Gama Nova")) << ::testing::PrintToString(peer->Log);
}

// The control: a meter the server has never heard of sends its days and bill
// at its first session as it always did, and asks the server for nothing.
TEST_F(MeterServerRestore, AMeterNewToTheServerSendsAsBefore) {
  ASSERT_NO_FATAL_FAILURE(AddMeter(kSeeded));
  ASSERT_NO_FATAL_FAILURE(FirstRun(false));
  const MeterClientStore& store = Store();
  EXPECT_EQ(store.Days.size(), StoredMarks(path).size()) << ::testing::PrintToString(peer->Log);
  for (const auto& [day, mark] : StoredMarks(path)) {
    ASSERT_TRUE(store.Days.count(static_cast<std::int32_t>(day))) << day;
    EXPECT_EQ(store.Days.at(static_cast<std::int32_t>(day)).second, mark) << day;
  }
  EXPECT_EQ(store.Billings.size(), 1u);
  for (const int asked : {1, 4, 8}) EXPECT_EQ(std::count(sent.begin(), sent.end(), asked), 0) << asked;
}

// A meter new to a server that nevertheless dates its kinds (it keeps a
// record of the unit, and nothing in it): the restore's list of each kind is
// the only one in the session, and the days and the bill go up after it.
TEST_F(MeterServerRestore, AMeterNewToAServerThatDatesItListsEachKindOnce) {
  ASSERT_NO_FATAL_FAILURE(AddMeter(kSeeded));
  MeterClientStore& store = peer->central.MeterClients[CoerceLongToBytes(258)];
  for (double& date : store.Dates) date = DateSerial(2021, 1, 1);
  ASSERT_TRUE(Load(false, DateTimeSerial(2024, 5, 16, 10, 20, 0)).empty()) << LogText();
  PollTo(3);
  Session();
  Release();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 3), 1) << "bills listed once";
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 7), 1) << "days listed once";
  EXPECT_EQ(Store().Days.size(), StoredMarks(path).size());
  EXPECT_EQ(Store().Billings.size(), 1u);
}

}  // namespace
}  // namespace vexor::test
