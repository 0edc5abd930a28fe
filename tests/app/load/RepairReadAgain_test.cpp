// A registrar's file cut to half after a clean stop: the next start repairs
// it with rows lost, and the next pass reads back from the registrar (the
// simulator over a pseudo-terminal) every row it still holds; a registrar's
// days on the central server (on loopback HTTP) stay whole through the repair
// and the sessions after it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "app/load/LoadReport.h"
#include "central_session_fixture.h"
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
#include "loader_fixture.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "setup/SetupUnitOps.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/SetupUnitsAdded.h"
#include "support/UnitFileCut.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modSyncMarks.h"
#include "units/itron/Unit_Itron_Q1000.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/central_server_fixture.h"
#include "units/vexor/memmass_fixture.h"
#include "units/vexor/registrar_fixture.h"
#include "units/vexor/settings/record/MeterSettingsText.h"

namespace vexor::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kRepairReadAgainPort = 14;
constexpr int kDays = 38;         // four meters' quarter hours nearly fill the memory
constexpr int kKept = kDays - 8;  // the days from which a memory moved on still holds them
const double kFirstDay = DateSerial(2024, 4, 9);

// The registrar's memory from day `from` on: the older days it has written over.
ByteString RegistrarMemory(int from = 0, int to = kDays) {
  MemMassImageBuilder b(0);
  for (int d = from; d < to; ++d) {
    for (int m = 1; m <= 4; ++m) b.QuarterHours(m, kFirstDay + d, static_cast<std::uint8_t>(m * 50 + d));
  }
  b.Start(DateTimeSerial(2024, 5, 2, 10, 0, 4)).End(DateTimeSerial(2024, 5, 2, 10, 20, 0));
  return b.Image();
}

// Every row of the tables the download writes, packed as the marks pack them;
// with `from`, only the meters' rows of the days from that one on.
using Tables = std::map<std::string, std::vector<ByteString>>;
Tables StoredRows(const std::string& path, std::optional<double> from = std::nullopt) {
  Tables out;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) return out;
  std::vector<std::string> names;
  if (!from) names = {"Interrupções", "Interrupções - sincronismos"};
  for (int m = 1; m <= 4; ++m) {
    names.push_back("Medidor " + std::to_string(m) + " - medições");
    names.push_back("Medidor " + std::to_string(m) + " - sincronismos");
  }
  for (const std::string& name : names) {
    DaoResult<DaoRecordset> rs = db->OpenRecordset(name);
    if (!rs) continue;
    std::vector<ByteString>& rows = out[name];
    for (; !rs->Eof(); (void)rs->MoveNext()) {
      const bool days = name.ends_with("sincronismos");
      // A quarter hour ending at midnight is the day before's.
      if (from && (days ? rs->Field(0)->AsInt64() + kSyncEpochSerial < *from : rs->Field(0)->AsDate() <= *from))
        continue;
      ByteString packed;
      if (PackSyncRow(*rs, packed).ok()) rows.push_back(packed);
    }
  }
  return out;
}

// The dated measurement and billing settings a user typed for a meter.
void AddMeterSettings(const std::string& path, int meter, int rows) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  DaoResult<DaoRecordset> rs = db->OpenRecordset("Medidor " + std::to_string(meter) + " - configurações");
  ASSERT_TRUE(rs.ok());
  std::string text;
  ASSERT_FALSE(CheckSettingsRecord(MeterSettingsRecord{}, false, &text));
  for (int k = 0; k < rows; ++k) {
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Data", DaoValue(DateSerial(2024, 1 + k, 1))).ok());
    ASSERT_TRUE(rs->SetField("Configurações", text).ok());
    ASSERT_TRUE(rs->SetField("Sincronismo", 100 * meter + k).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
}

// Whether `now` holds every period of `before` with at least its records
// (records of `size` bytes each).
template <class Periods>
::testing::AssertionResult HoldsEveryRecord(const Periods& before, const Periods& now, std::size_t size) {
  for (const auto& [key, held] : before) {
    const auto at = now.find(key);
    if (at == now.end()) return ::testing::AssertionFailure() << "period " << key << " gone";
    for (std::size_t r = 0; r + size <= held.first.size(); r += size)
      if (at->second.first.find(held.first.substr(r, size)) == std::string::npos)
        return ::testing::AssertionFailure() << "period " << key << " lost a record";
  }
  return ::testing::AssertionSuccess();
}

// What a restore ends with: no delete was sent, the server holds every day,
// month and dated setting it held with at least all their records, and the
// file holds the server's days mark for mark and as many dated settings.
void ExpectServerKeptAndFileInStep(const std::string& path, const std::vector<int>& ops,
                                   const std::map<ByteString, CentralClientStore>& held,
                                   const std::map<ByteString, CentralClientStore>& clients) {
  for (const int op : {6, 10, 14}) EXPECT_EQ(std::count(ops.begin(), ops.end(), op), 0) << "delete " << op;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  for (const auto& [id, before] : held) {
    const CentralClientStore& now = clients.at(id);
    const int meter = id.back();
    EXPECT_TRUE(HoldsEveryRecord(before.Days, now.Days, 15)) << meter;
    EXPECT_TRUE(HoldsEveryRecord(before.Months, now.Months, 24)) << meter;
    EXPECT_TRUE(now.Settings == before.Settings) << meter;
    std::map<std::int64_t, std::int32_t> marks;
    DaoResult<DaoRecordset> rs = db->OpenRecordset("Medidor " + std::to_string(meter) + " - sincronismos");
    ASSERT_TRUE(rs.ok());
    for (; !rs->Eof(); (void)rs->MoveNext()) marks[rs->Field(0)->AsInt64()] = rs->Field(1)->AsInt32();
    EXPECT_EQ(marks.size(), now.Days.size()) << meter;
    for (const auto& [day, d] : now.Days)
      EXPECT_EQ(marks.count(day) ? marks.at(day) : -1, d.second) << meter << " day " << day;
    DaoResult<DaoRecordset> settings = db->OpenRecordset("Medidor " + std::to_string(meter) + " - configurações");
    ASSERT_TRUE(settings.ok());
    std::size_t rows = 0;
    for (; !settings->Eof(); (void)settings->MoveNext()) ++rows;
    EXPECT_EQ(rows, before.Settings.size()) << meter;
  }
  db->Close();
}

// Parameter: whether the start checks every file (the last run did not end
// cleanly) or only opens them.
class RepairReadAgain : public LoaderTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    sim.Map().SetInfo(0, 18);
    sim.Map().SetInstant(0, 18, 500, ClockBytes{24, 5, 17, 10, 3, 0}, ClockBytes{24, 5, 17, 10, 0, 0},
                         ClockBytes{24, 5, 17, 9, 59, 50});
    sim.Map().SetMassMemory(0, RegistrarMemory());
    sim.Publish();
    SetSerialPortPath(kRepairReadAgainPort, sim.A());
    std::vector<SetupVexorUnitRow> rows;
    for (const char* id : {"000018-1", "000018-2"}) {
      SetupVexorUnitRow r = Registrar(id, 0);
      r.ConnType = 0;
      r.Port = kRepairReadAgainPort;
      r.Address = 1;
      r.Timeout = 3000;
      r.Delay = 1;
      r.AutoSyncData = r.AutoSyncSettings = true;
      rows.push_back(r);
    }
    saved = rows;
    SaveRegistrars(rows);
  }
  void TearDown() override {
    Release();
    SetSerialPortPath(kRepairReadAgainPort, {});
    LoaderTest::TearDown();
  }

  void Load() { LoadChecking(GetParam()); }
  // seen: a person answered the start-up box (else a quit closed it).
  void LoadChecking(bool fullCheck, bool seen = true) {
    frmLoadSettings loader(objects_, RealShell());
    bool logged = false;
    ASSERT_TRUE(loader.LoadDatabases(fullCheck, {}, logged)) << LogText();
    if (seen) loader.ReportShown()();  // its box is seen before the next start
    repaired = loader.RepairedWithLoss();
    madeAgain = loader.MadeAgain();
    notes = loader.RestoreNotes();
    report = LoadReportText(repaired, notes, loader.RefusedFiles(), madeAgain);
    ASSERT_EQ(objects_.UnitsCount(), 2);
  }
  // The units' passes until each has ended one.
  void Poll() {
    xConnection conn;
    for (auto& unit : objects_.Units) conn.AddClient(*unit, false, true);
    ASSERT_TRUE(RunUntil([&] { return conn.xConnComm(0).ClientCount() == 0; }, 120000));
    conn.Terminate();
  }
  // As the program stops: nothing holds the file any more.
  void Release() {
    for (auto& unit : objects_.Units) unit->Terminate();
    if (objects_.GlobalWebManager) objects_.GlobalWebManager->Terminate();
    objects_.GlobalWebManager.reset();
    objects_.Units.clear();
  }
  std::vector<int> Session(CentralPeer& peer) { return ServerSession(peer, objects_); }
  bool ReadsAll(int i) { return dynamic_cast<Unit_Vexor&>(*objects_.Units[i]).MemMassFullReading(); }

  // The registrar read, the first meter's dated settings added and a session
  // run; `held` is then what the server holds of both meters.
  void HeldByTheServer(const std::string& path, CentralPeer& peer, std::map<ByteString, CentralClientStore>& held) {
    Load();
    Poll();
    ASSERT_NO_FATAL_FAILURE(AddMeterSettings(path, 1, 2));
    (void)Session(peer);
    held = peer.central.Clients;
    ASSERT_EQ(held.size(), 2u);
    Release();
  }

  // The unit's files as `pristine` holds them, the server as it held them and
  // the registrar's memory since moved on past the oldest days.
  void AsBeforeTheDamage(const std::string& path, const std::string& pristine, CentralPeer& peer,
                         const std::map<ByteString, CentralClientStore>& held) {
    for (const auto& entry : fs::directory_iterator(Data()))
      if (entry.path().filename().string().starts_with("000018")) fs::remove(entry.path());
    fs::copy_file(pristine, path);
    peer.central.Clients = held;
    sim.Map().SetMassMemory(0, RegistrarMemory(kKept));
    sim.Publish();
  }

  // A session, the device read and a session more (`session` adds what each
  // sent to `ops`): the file and the server in step, every day the device
  // gave back whole on the server.
  void ExpectInStepAfterReading(const std::string& path, const std::function<void()>& session,
                                const std::vector<int>& ops, const std::map<ByteString, CentralClientStore>& held,
                                CentralPeer& peer) {
    session();
    Poll();
    session();
    ASSERT_NO_FATAL_FAILURE(ExpectServerKeptAndFileInStep(path, ops, held, peer.central.Clients));
    for (const auto& [id, now] : peer.central.Clients)
      for (const auto& [day, d] : now.Days) EXPECT_EQ(d.first.size(), 96u * 15) << int(id.back()) << " day " << day;
  }

  // Whether the file owes the first meter a restore from the server, and
  // whether the device's memory is still to be read again.
  std::pair<bool, bool> Owed(const std::string& path) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    if (!db) return {false, false};
    const DaoResult<bool> restore = ServerRestorePending(*db, "000018-1");
    const DaoResult<FileRestore> file = ReadFileRestore(*db);
    return {restore && *restore, file && file->ReadAgain};
  }

  RegistrarSim sim{dir_.path(), 1};
  std::vector<std::string> repaired;
  std::vector<std::string> madeAgain;
  std::vector<std::string> notes;
  std::string report;                    // the start-up box
  std::vector<SetupVexorUnitRow> saved;  // the registrar's meters as set up
};

TEST_P(RepairReadAgain, EveryRowTheRegistrarStillHoldsComesBackAfterARepairThatLostRows) {
  const std::string path = Data() + "000018.mdb";
  Load();
  Poll();
  const Tables full = StoredRows(path);
  ASSERT_EQ(full.at("Medidor 1 - medições").size(), static_cast<std::size_t>(kDays * 96));
  ASSERT_EQ(full.at("Medidor 4 - sincronismos").size(), static_cast<std::size_t>(kDays));
  ASSERT_EQ(full.at("Interrupções").size(), 1u);
  Release();

  // Tables whose every page, their definitions among them, is cut: as the
  // last ones of a file long in use can lie.
  const std::vector<std::string> lostWhole = {"Log de conexão", "Medidor 4 - faturas", "Medidor 4 - histórico",
                                              "Medidor 4 - sincronismos"};
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    for (const std::string& name : lostWhole) ASSERT_TRUE(db->DeleteTable(name).ok()) << name;
  }
  fs::resize_file(path, fs::file_size(path) / 2);
  Load();
  EXPECT_EQ(repaired, std::vector<std::string>{"\"Medidor 000018-1\" (Vexor 000018-1): \"" + path + "\""}) << LogText();
  // One damage, one backup (the cut file) and one line, which names the
  // tables whose every page was cut: they are back, empty, and the file is
  // not taken for an outdated one.
  EXPECT_TRUE(fs::exists(Data() + "000018 bak (1).mdb"));
  EXPECT_FALSE(fs::exists(Data() + "000018 bak (2).mdb")) << LogText();
  std::vector<std::string> lines;
  for (const std::string& line : LogLines())
    if (line.find(path) != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u) << LogText();
  EXPECT_NE(lines[0].find("estava danificado e foi reparado"), std::string::npos) << lines[0];
  for (const std::string& name : lostWhole)
    EXPECT_NE(lines[0].find(", tabela \"" + name + "\" perdida por inteiro (recriada vazia)"), std::string::npos)
        << lines[0];
  EXPECT_EQ(lines[0].find("desatualizado"), std::string::npos) << lines[0];
  // One meter's whole reading stores all four: the other reads as before.
  EXPECT_TRUE(ReadsAll(0));
  EXPECT_FALSE(ReadsAll(1));
  const Tables cut = StoredRows(path);
  std::size_t lost = 0;
  for (const auto& [name, rows] : full) {
    const std::size_t kept = cut.count(name) ? cut.at(name).size() : 0;
    lost += rows.size() - std::min(rows.size(), kept);
  }
  ASSERT_GT(lost, 0u) << "the cut must cost rows for the test to mean anything";
  // The file owes the server a restore, and the reading again survives a
  // stop before it ran: the next start asks it once more, naming nothing.
  EXPECT_EQ(Owed(path), (std::pair<bool, bool>{true, true}));
  Release();
  Load();
  EXPECT_TRUE(repaired.empty());
  EXPECT_TRUE(ReadsAll(0));

  Poll();
  EXPECT_FALSE(ReadsAll(0));
  EXPECT_EQ(StoredRows(path), full);
  // The reading stored whole ends its request; the restore waits for the server.
  EXPECT_EQ(Owed(path), (std::pair<bool, bool>{true, false}));
}

// The same registrar with every day on the server, its memory since moved
// on past the oldest days: after the cut and the repair, no session sends a
// day the repair shortened over the server's copy or deletes one it lost,
// before the reading again (a restart among them) or after it, and the file
// holds again every row the registrar still holds.
TEST_P(RepairReadAgain, TheServerKeepsEveryDayItHeldThroughARepairThatLostRows) {
  SocketManagerInit();
  const std::string path = Data() + "000018.mdb";
  CentralPeer peer;
  Load();
  Poll();
  (void)Session(peer);
  const Tables kept = StoredRows(path, kFirstDay + kKept);
  const std::map<ByteString, CentralClientStore> held = peer.central.Clients;
  ASSERT_EQ(held.size(), 2u);
  for (const auto& [id, store] : held) {
    ASSERT_EQ(store.Days.size(), static_cast<std::size_t>(kDays));
    for (const auto& [day, d] : store.Days) ASSERT_EQ(d.first.size(), 96u * 15) << day;
  }
  EXPECT_TRUE(Session(peer).empty()) << "in step: nothing to send";
  Release();

  // The oldest days the registrar no longer holds: those of them the repair
  // shortens are left with the server's copy alone.
  sim.Map().SetMassMemory(0, RegistrarMemory(kKept));
  sim.Publish();
  fs::resize_file(path, fs::file_size(path) / 2);
  Load();
  ASSERT_FALSE(repaired.empty()) << LogText();
  int lostForGood = 0, lostAndReadAgain = 0;
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    for (const auto& [id, store] : held) {
      // The client Id ends in the meter's number.
      std::map<std::int64_t, std::int32_t> marks;
      DaoResult<DaoRecordset> rs = db->OpenRecordset("Medidor " + std::to_string(id.back()) + " - sincronismos");
      ASSERT_TRUE(rs.ok());
      for (; !rs->Eof(); (void)rs->MoveNext()) marks[rs->Field(0)->AsInt64()] = rs->Field(1)->AsInt32();
      for (const auto& [day, d] : store.Days) {
        const auto at = marks.find(day);
        if (at != marks.end() && at->second == d.second) continue;
        (day + kSyncEpochSerial < kFirstDay + kKept ? lostForGood : lostAndReadAgain) += 1;
      }
    }
  }
  // The cut must cost days the server holds, on both sides of the memory's start.
  ASSERT_GT(lostForGood, 0);
  ASSERT_GT(lostAndReadAgain, 0);
  const auto serverWhole = [&](const std::string& when) {
    for (const auto& [id, store] : held) {
      const CentralClientStore& now = peer.central.Clients.at(id);
      EXPECT_TRUE(now.Days == store.Days) << when;
      EXPECT_TRUE(now.Months == store.Months) << when;
    }
  };
  (void)Session(peer);
  serverWhole("after the repair");
  Release();
  Load();
  (void)Session(peer);
  serverWhole("after a restart before the reading again");
  Poll();
  EXPECT_EQ(StoredRows(path, kFirstDay + kKept), kept);
  for (int cycle = 1; cycle <= 3; ++cycle) {
    const std::vector<int> ops = Session(peer);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 10), 0) << cycle;
    serverWhole("session " + std::to_string(cycle) + " after the reading again");
  }
}

// The registrar's days, months and dated settings all on the server, its
// memory since moved on past the oldest days; the file then damaged while the
// program was stopped. Whatever the damage, the server keeps everything it
// held with at least all its rows through the start, the sessions, the
// reading again, a restart and an upgrade of the file's layout; nothing is
// deleted there; the file holds again all the server held and the device's
// rows, and the days the device gave back reach the server whole.
TEST_P(RepairReadAgain, EverythingTheServerHeldComesBackIntoTheFileWhateverTheDamage) {
  enum Damage { CutToHalf, MarksPageZeroedAndTailCut, SettingsPageZeroed };
  struct Case {
    const char* name;
    Damage damage;
  };
  SocketManagerInit();
  const std::string path = Data() + "000018.mdb";
  const std::string pristine = Data() + "pristine.mdb";
  // The registrar and the server as they were before each damage.
  CentralPeer peer;
  Load();
  Poll();
  ASSERT_NO_FATAL_FAILURE(AddMeterSettings(path, 1, 2));
  ASSERT_NO_FATAL_FAILURE(AddMeterSettings(path, 2, 1));
  (void)Session(peer);
  const std::map<ByteString, CentralClientStore> held = peer.central.Clients;
  ASSERT_EQ(held.size(), 2u);
  for (const auto& [id, store] : held) {
    ASSERT_EQ(store.Days.size(), static_cast<std::size_t>(kDays));
    ASSERT_EQ(store.Months.size(), 1u);
    ASSERT_EQ(store.Settings.size(), id.back() == 1 ? 2u : 1u);
  }
  Release();
  fs::copy_file(path, pristine);

  const Case cases[] = {
      {"cut to half", CutToHalf},
      {"a page of the marks zeroed and the tail cut", MarksPageZeroedAndTailCut},
      {"the settings page zeroed", SettingsPageZeroed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An interior page alone is met by a full check (a damage met while
    // running is another matter).
    if (c.damage == SettingsPageZeroed && !GetParam()) continue;
    AsBeforeTheDamage(path, pristine, peer, held);
    switch (c.damage) {
      case CutToHalf: fs::resize_file(path, fs::file_size(path) / 2); break;
      case MarksPageZeroedAndTailCut:
        ASSERT_NO_FATAL_FAILURE(ZeroTablePage(path, "Medidor 1 - sincronismos"));
        fs::resize_file(path, fs::file_size(path) * 3 / 4);
        break;
      case SettingsPageZeroed: ASSERT_NO_FATAL_FAILURE(ZeroTablePage(path, "Medidor 1 - configurações")); break;
    }
    std::vector<int> ops;
    const auto session = [&] {
      const std::vector<int> these = Session(peer);
      ops.insert(ops.end(), these.begin(), these.end());
    };
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_FALSE(repaired.empty()) << LogText();
    ASSERT_EQ(notes.size(), 2u) << LogText();
    EXPECT_NE(notes[0].find("volta ao arquivo antes de qualquer envio"), std::string::npos) << notes[0];
    // Each meter's line names only its own meter's tables.
    for (const std::string& note : notes) {
      const std::size_t id =
          note.find(") (Vexor ") == std::string::npos ? note.find(" (Vexor ") : note.find(") (Vexor ");
      ASSERT_NE(id, std::string::npos) << note;
      const char meter = note[note.find('-', id) + 1];
      for (const char other : {'1', '2', '3', '4'}) {
        if (other != meter) {
          EXPECT_EQ(note.find(std::string("\"Medidor ") + other + " "), std::string::npos) << note;
        }
      }
    }
    session();
    Poll();
    for (int cycle = 0; cycle < 3; ++cycle) session();
    Release();
    ASSERT_NO_FATAL_FAILURE(Load());
    // Said once: each meter's copy complete again, what came back named.
    ASSERT_EQ(notes.size(), 2u) << LogText();
    for (const std::string& note : notes) EXPECT_NE(note.find("estão completos de novo"), std::string::npos) << note;
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
      return n.find("recuperados do servidor: ") != std::string::npos;
    })) << LogText();
    session();
    Release();
    // The next version's layout: one field of the connection log renamed.
    {
      DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
      ASSERT_TRUE(db.ok());
      ASSERT_TRUE(db->RenameField("Log de conexão", "Resultado", "Resultado anterior").ok());
    }
    ASSERT_NO_FATAL_FAILURE(LoadChecking(true));
    EXPECT_TRUE(notes.empty()) << "said once";

    // The file holds what the server holds and the server what the file
    // does: every day in step, the device's given back whole.
    ASSERT_NO_FATAL_FAILURE(ExpectInStepAfterReading(path, session, ops, held, peer));
    Release();
  }
}

// The same registrar and server, the file no longer a database (its first
// page zeroed, or random bytes in its place): the start makes it again, and
// the sessions and the reading again bring back all the server held, the
// dated settings and the general settings among it, with nothing deleted or
// shortened there; the days the device gave back reach the server whole.
TEST_P(RepairReadAgain, AFileMadeAgainTakesBackAllTheServerHeldAndShortensNothingThere) {
  SocketManagerInit();
  const std::string path = Data() + "000018.mdb";
  const std::string pristine = Data() + "pristine.mdb";
  CentralPeer peer;
  std::map<ByteString, CentralClientStore> held;
  ASSERT_NO_FATAL_FAILURE(HeldByTheServer(path, peer, held));
  fs::copy_file(path, pristine);
  for (const bool randomBytes : {false, true}) {
    SCOPED_TRACE(randomBytes ? "random bytes" : "first page zeroed");
    AsBeforeTheDamage(path, pristine, peer, held);
    if (randomBytes) {
      ASSERT_NO_FATAL_FAILURE(ReplaceWithRandomBytes(path, 100 * 1024));
    } else {
      ASSERT_NO_FATAL_FAILURE(ZeroFirstPage(path));
    }
    std::vector<int> ops;
    const auto session = [&] {
      const std::vector<int> these = Session(peer);
      ops.insert(ops.end(), these.begin(), these.end());
    };
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_EQ(madeAgain.size(), 1u) << LogText();
    session();
    Poll();
    for (int cycle = 0; cycle < 3; ++cycle) session();
    Release();
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_TRUE(madeAgain.empty()) << "said once";
    // What came back is said; the loss the start's box told is not told again.
    ASSERT_EQ(notes.size(), 2u) << LogText();
    for (const std::string& note : notes) {
      EXPECT_NE(note.find("estão completos de novo"), std::string::npos) << note;
      EXPECT_EQ(note.find("perda de dados"), std::string::npos) << note;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectInStepAfterReading(path, session, ops, held, peer));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(objects_.Units[i]->Identification(), saved[i].Identification);
    Release();
  }
}

// A computer replaced: installation A synchronised the registrar's days,
// months and dated settings; installation B, a fresh data folder, polls the
// same registrar, whose memory has since moved on. B's first sessions bring
// back everything A left before B sends anything: nothing is deleted on the
// server, B's file holds it all, and what B's device holds goes up. A
// registrar new to the server is sent from the first session, as before.
TEST_P(RepairReadAgain, ANewInstallationStartsFromWhatTheServerHoldsOfItsUnit) {
  SocketManagerInit();
  const std::string path = Data() + "000018.mdb";
  CentralPeer peer;
  std::map<ByteString, CentralClientStore> held;
  ASSERT_NO_FATAL_FAILURE(HeldByTheServer(path, peer, held));

  for (const bool knownToServer : {true, false}) {
    SCOPED_TRACE(knownToServer ? "unit the server holds" : "unit new to the server");
    fs::remove_all(Data());
    fs::create_directories(Data());
    ASSERT_NO_FATAL_FAILURE(SaveRegistrars(saved));
    peer.central.Clients = knownToServer ? held : std::map<ByteString, CentralClientStore>{};
    // The memory moved on: its oldest days gone, a day A never saw.
    sim.Map().SetMassMemory(0, RegistrarMemory(kKept, kDays + 1));
    sim.Publish();
    Load();
    Poll();
    std::vector<int> ops = Session(peer);
    if (!knownToServer) {
      // Sent at once: every day the device holds is on the server after one session.
      for (const auto& [id, store] : peer.central.Clients)
        EXPECT_EQ(store.Days.size(), static_cast<std::size_t>(kDays + 1 - kKept)) << int(id.back());
      EXPECT_EQ(std::count(ops.begin(), ops.end(), 8), 0) << "nothing to get";
      Release();
      continue;
    }
    for (int cycle = 0; cycle < 2; ++cycle) {
      const std::vector<int> these = Session(peer);
      ops.insert(ops.end(), these.begin(), these.end());
    }
    ASSERT_NO_FATAL_FAILURE(ExpectServerKeptAndFileInStep(path, ops, held, peer.central.Clients));
    // B's device rows went up: the day A never saw, whole.
    const auto newDay = static_cast<std::int32_t>(SyncDayNumber(kFirstDay + kDays + 0.5));
    for (const auto& [id, now] : peer.central.Clients) {
      ASSERT_TRUE(now.Days.count(newDay)) << int(id.back());
      EXPECT_EQ(now.Days.at(newDay).first.size(), 96u * 15) << int(id.back());
    }
    Release();
    // Said once, at the next start.
    Load();
    ASSERT_EQ(notes.size(), 2u) << LogText();
    // Worded as after a repair; only what came back is counted.
    for (const std::string& note : notes) {
      EXPECT_NE(note.find(": recuperados do servidor: "), std::string::npos) << note;
      EXPECT_NE(note.find("; os dados desta unidade estão completos de novo."), std::string::npos) << note;
      EXPECT_EQ(note.find(" 0 "), std::string::npos) << note;
    }
    Release();
  }
}

// The file no longer a database after a stop (its first page zeroed, or
// random bytes in its place): the first start sets it aside, makes it again
// and loads and polls its meters, named and linked as the unit list keeps
// them; the device's memory is read again whole and the file owes the server
// everything. The box says it once, in plain words, and again at the next
// start when a quit closed it before anyone saw it.
TEST_P(RepairReadAgain, AFileThatIsNoLongerADatabaseIsMadeAgainAtTheFirstStartAndPolled) {
  const std::string path = Data() + "000018.mdb";
  Load();
  Poll();
  const Tables full = StoredRows(path);
  ASSERT_EQ(full.at("Medidor 1 - medições").size(), static_cast<std::size_t>(kDays * 96));
  Release();
  const std::string said = "\"Medidor 000018-1\" (Vexor 000018-1): o arquivo \"" + path +
                           "\" estava danificado e foi feito de novo; as leituras voltam do registrador e do servidor.";
  int backups = 0;
  for (const bool randomBytes : {false, true}) {
    SCOPED_TRACE(randomBytes ? "random bytes" : "first page zeroed");
    if (randomBytes) {
      ASSERT_NO_FATAL_FAILURE(ReplaceWithRandomBytes(path, 100 * 1024));
    } else {
      ASSERT_NO_FATAL_FAILURE(ZeroFirstPage(path));
    }
    ASSERT_FALSE(DaoDatabase::Open(path, {.verify = true}).ok());
    LoadChecking(GetParam(), false);
    ++backups;
    EXPECT_TRUE(fs::exists(Data() + "000018 bak (" + std::to_string(backups) + ").mdb")) << LogText();
    EXPECT_EQ(madeAgain, std::vector<std::string>{said}) << LogText();
    EXPECT_TRUE(repaired.empty()) << ::testing::PrintToString(repaired);
    EXPECT_NE(report.find(said), std::string::npos) << report;
    EXPECT_EQ(report.find("Corrija ou exclua"), std::string::npos) << report;
    EXPECT_EQ(report.find("perderam suas configurações"), std::string::npos) << report;
    EXPECT_EQ(report.find("perdeu suas configurações"), std::string::npos) << report;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(objects_.Units[i]->Identification(), saved[i].Identification);
    EXPECT_TRUE(ReadsAll(0)) << "the device's memory is read again whole";
    {
      DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
      ASSERT_TRUE(db.ok());
      const DaoResult<FileRestore> owed = ReadFileRestore(*db);
      ASSERT_TRUE(owed.ok()) << owed.status().description();
      EXPECT_TRUE(owed->Pending);
      EXPECT_TRUE(owed->GeneralLost);
      for (const char* table : {"Medidor 1 - medições", "Medidor 2 - sincronismos", "Interrupções"})
        EXPECT_NE(std::find(owed->Lost.begin(), owed->Lost.end(), table), owed->Lost.end()) << table;
    }
    Poll();
    EXPECT_EQ(StoredRows(path), full) << "every row the registrar holds is back";
    Release();
    // Nobody saw the box: the next start says it again, and once seen, no more.
    LoadChecking(GetParam());
    EXPECT_EQ(madeAgain, std::vector<std::string>{said}) << LogText();
    Release();
    LoadChecking(GetParam());
    EXPECT_TRUE(madeAgain.empty()) << ::testing::PrintToString(madeAgain);
    EXPECT_TRUE(repaired.empty()) << ::testing::PrintToString(repaired);
    Release();
  }
}

// The file no longer a database while its meters are polled: the pass that
// meets it makes it again with each meter's settings row written from the
// unit list (its name and link), the server still owing the rest, and goes
// on storing; a kill and a new start find the rows: nothing is made again
// and no row written again.
TEST_P(RepairReadAgain, AFileMadeAgainWhileRunningHoldsItsMetersRowsFromTheUnitList) {
  const std::string path = Data() + "000018.mdb";
  Load();
  Poll();
  // The registrar goes on recording: a new day for the next pass to store.
  sim.Map().SetMassMemory(0, RegistrarMemory(0, kDays + 1));
  sim.Map().SetInstant(0, 18, 499, ClockBytes{24, 5, 17, 10, 3, 0}, ClockBytes{24, 5, 17, 10, 0, 0},
                       ClockBytes{24, 5, 17, 9, 59, 50});
  sim.Publish();
  ASSERT_NO_FATAL_FAILURE(ReplaceWithRandomBytes(path, 100 * 1024));
  Poll();
  ASSERT_TRUE(fs::exists(Data() + "000018 bak (1).mdb")) << LogText();
  const Tables full = StoredRows(path);
  EXPECT_EQ(full.at("Medidor 1 - medições").size(), static_cast<std::size_t>((kDays + 1) * 96))
      << "the pass stores the new day and all the registrar holds";
  const auto expectRows = [&] {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    for (const SetupVexorUnitRow& r : saved) {
      DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
      ASSERT_TRUE(rs.ok());
      ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {DaoValue(r.Id)}).ok());
      ASSERT_FALSE(rs->NoMatch()) << r.Id << LogText();
      const RowReader row(*rs);
      EXPECT_EQ(row.Text("Identificação"), r.Identification) << r.Id;
      EXPECT_EQ(row.Long("Porta"), kRepairReadAgainPort) << r.Id;
      EXPECT_EQ(row.Long("Timeout"), 3000) << r.Id;
    }
    const DaoResult<FileRestore> owed = ReadFileRestore(*db);
    ASSERT_TRUE(owed.ok()) << owed.status().description();
    EXPECT_TRUE(owed->Pending);
    EXPECT_TRUE(owed->GeneralLost) << "the rest of the general settings still come from the server";
    for (const SetupVexorUnitRow& r : saved) {
      std::vector<std::string> stated = GeneralStatedColumns(*owed, r.Id);
      std::vector<std::string> listed = UnitListColumns();
      std::sort(stated.begin(), stated.end());
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(stated, listed) << r.Id << ": the name and link are the list's";
    }
  };
  ASSERT_NO_FATAL_FAILURE(expectRows());
  EXPECT_EQ(LogText().find("não tinha configurações"), std::string::npos) << LogText();
  // As a kill leaves it: nobody let the file go cleanly.
  Release();
  LoadChecking(true);
  EXPECT_FALSE(fs::exists(Data() + "000018 bak (2).mdb")) << LogText();
  EXPECT_EQ(LogText().find("não tinha configurações"), std::string::npos) << LogText();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(objects_.Units[i]->Identification(), saved[i].Identification);
  ASSERT_NO_FATAL_FAILURE(expectRows());
  Poll();
  EXPECT_EQ(StoredRows(path), full);
  Release();
}

INSTANTIATE_TEST_SUITE_P(OrdinaryAndFullCheck, RepairReadAgain, ::testing::Bool());

// A data folder holding only one unit of `type`, as the setup window adds it,
// loaded once and let go: `path` is then the unit's own file. `log` is what
// the load logged, said should it fail.
void OnlyUnitAdded(LoadedObjects& objects, const LoaderShell& shell, const std::string& data, std::int32_t type,
                   const std::function<std::string()>& log, std::string& path) {
  fs::remove_all(data);
  fs::create_directories(data);
  ASSERT_TRUE(SaveUnitsAsAdded({NewUnitEntry{type, 4715, 0}}, data, ExportFolder()));
  {
    frmLoadSettings loader(objects, shell);
    bool logged = false;
    ASSERT_TRUE(loader.LoadDatabases(false, {}, logged)) << log();
    ASSERT_EQ(loader.UnitLoadRecords().size(), 1u);
    path = loader.UnitLoadRecords()[0].DatabasePath;
  }
  objects.Units.clear();
}

// Units of their own file, under an ordinary start and a full check (where
// the hotel's key conversion opens, and so repairs, its file first): the
// repair's loss reaches the loader, the file is named for the user, and a
// meter reads its memory whole.
TEST_F(LoaderTest, AUnitFileThatLostRowsInARepairIsNamedAndReadAgain) {
  struct Case {
    std::int32_t type;
    bool fullCheck;
  };
  for (const Case c : {Case{70, false}, Case{70, true}, Case{100, false}, Case{100, true}}) {
    SCOPED_TRACE(testing::Message() << c.type << (c.fullCheck ? " full check" : " ordinary"));
    std::string path;
    ASSERT_NO_FATAL_FAILURE(OnlyUnitAdded(
        objects_, RealShell(), Data(), c.type, [this] { return LogText(); }, path));
    // A table whose definition goes with the cut pages.
    const std::string lostWhole = GetUnitDatabaseSchema(c.type).back().TableName;
    {
      DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
      ASSERT_TRUE(db.ok());
      ASSERT_TRUE(db->DeleteTable(lostWhole).ok());
    }
    ASSERT_NO_FATAL_FAILURE(CutUnitFileWithPadding(path));
    frmLoadSettings loader(objects_, RealShell());
    bool logged = false;
    ASSERT_TRUE(loader.LoadDatabases(c.fullCheck, {}, logged)) << LogText();
    ASSERT_EQ(objects_.UnitsCount(), 1) << LogText();
    ASSERT_EQ(loader.RepairedWithLoss().size(), 1u) << LogText();
    EXPECT_NE(loader.RepairedWithLoss()[0].find(path), std::string::npos);
    // One damage, one backup (the cut file), and the lost table back, named.
    const std::string stem = (fs::path(path).parent_path() / fs::path(path).stem()).string();
    EXPECT_TRUE(fs::exists(stem + " bak (1).mdb")) << LogText();
    EXPECT_FALSE(fs::exists(stem + " bak (2).mdb")) << LogText();
    EXPECT_NE(LogText().find(", tabela \"" + lostWhole + "\" perdida por inteiro"), std::string::npos) << LogText();
    EXPECT_EQ(LogText().find("desatualizado"), std::string::npos) << LogText();
    if (c.type == 70) {
      EXPECT_TRUE(dynamic_cast<Unit_Itron_Q1000&>(*objects_.Units[0]).Session().ReadingAll());
    }
    objects_.Units.clear();
  }
}

// The same for units of their own file, of other families, after a clean
// stop and under a full check: a file that is no longer a database is made
// again by the start that meets it, its unit loads, and the box says it once
// in plain words.
TEST_F(LoaderTest, AUnitFileNoLongerADatabaseIsMadeAgainForEveryFamily) {
  for (const std::int32_t type : {70, 100}) {
    for (const bool fullCheck : {false, true}) {
      SCOPED_TRACE(testing::Message() << type << (fullCheck ? " full check" : " ordinary"));
      std::string path;
      ASSERT_NO_FATAL_FAILURE(OnlyUnitAdded(
          objects_, RealShell(), Data(), type, [this] { return LogText(); }, path));
      ASSERT_NO_FATAL_FAILURE(ReplaceWithRandomBytes(path, 100 * 1024));
      frmLoadSettings loader(objects_, RealShell());
      bool logged = false;
      ASSERT_TRUE(loader.LoadDatabases(fullCheck, {}, logged)) << LogText();
      ASSERT_EQ(objects_.UnitsCount(), 1) << LogText();
      ASSERT_EQ(loader.MadeAgain().size(), 1u) << LogText();
      EXPECT_NE(loader.MadeAgain()[0].find(": o arquivo \"" + path + "\" estava danificado e foi feito de novo; "),
                std::string::npos)
          << loader.MadeAgain()[0];
      EXPECT_TRUE(loader.RepairedWithLoss().empty());
      EXPECT_TRUE(DaoDatabase::Open(path, {.verify = true}).ok());
      objects_.Units.clear();
    }
  }
}

}  // namespace
}  // namespace vexor::test
