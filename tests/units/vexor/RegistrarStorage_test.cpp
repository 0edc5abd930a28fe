// A registrar polled over a pseudo-terminal from the simulator ends with the
// simulator's records, per meter, and its interruptions in its unit database.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "memmass_fixture.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "support/CommandOutput.h"
#include "support/EventLoopWait.h"
#include "support/HeldFile.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "support/UnitFileCut.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/DamagedFiles.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/RepairNotice.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/vexor/registrar_fixture.h"

namespace vexor {
namespace {

using test::ClockBytes;
using test::MemMassImageBuilder;
using test::Octets;

const double kFirstDay = DateSerial(2024, 5, 14);
constexpr int kDays = 3;

// The wire octets of quarter hour q of a meter (as QuarterHours writes them).
Octets WireOf(int meter, std::uint8_t seed, int q) {
  const auto v = static_cast<std::uint8_t>(seed + q);
  return {v, static_cast<std::uint8_t>(v + 1), 0, 7, static_cast<std::uint8_t>(meter), 9};
}

std::uint8_t SeedOf(int meter, int day) { return static_cast<std::uint8_t>(meter * 40 + day * 3); }

struct Interruption {
  double start, end, ssuDate;
  Octets ssuWire;
};

const Interruption kInterruptions[] = {
    {DateTimeSerial(2024, 5, 15, 10, 0, 4),
     DateTimeSerial(2024, 5, 15, 10, 20, 0),
     DateTimeSerial(2024, 5, 15, 10, 0, 5),
     {1, 2, 3, 4, 5, 6}},
    {DateTimeSerial(2024, 5, 16, 0, 5, 0), DateTimeSerial(2024, 5, 16, 0, 6, 0), 0, {0, 0, 0, 0, 0, 0}},
};

MemMassImageBuilder SimulatorRecords() {
  MemMassImageBuilder b(0);
  for (int d = 0; d < kDays; ++d) {
    for (int m = 1; m <= 4; ++m) b.QuarterHours(m, kFirstDay + d, SeedOf(m, d));
    for (const Interruption& i : kInterruptions) {
      if (DateOnly(i.start) != kFirstDay + d + 1) continue;
      b.Start(i.start);
      if (i.ssuDate != 0) b.SsuDate(i.ssuDate).SsuOctets(i.ssuWire);
      b.End(i.end);
    }
  }
  return b;
}

ByteString SimulatorImage() { return SimulatorRecords().Image(); }

class RegistrarStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    sim.Map().SetInfo(0, 42);
    sim.Map().SetInstant(0, 42, 500, ClockBytes{24, 5, 17, 10, 3, 0}, ClockBytes{24, 5, 17, 10, 0, 0},
                         ClockBytes{24, 5, 17, 9, 59, 50});
    sim.Map().SetMassMemory(0, SimulatorImage());
    sim.Publish();

    const char* hadData = std::getenv("XDG_DATA_HOME");
    oldData = hadData != nullptr ? hadData : "";
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ASSERT_TRUE(SetupSystemFolders((dir / "program").string()));
    path = DataFolder() + "000042.mdb";
    ASSERT_TRUE(DatabaseCreate(path, GetVexorDatabaseSchema(false)).ok());
    {
      auto db = DaoDatabase::Open(path);
      auto rs = db->OpenRecordset("Configurações gerais");
      ASSERT_TRUE(rs->AddNew().ok());
      for (const auto& [field, value] :
           std::vector<std::pair<const char*, DaoValue>>{{"Id", "000042-2"},
                                                         {"Habilitado", true},
                                                         {"Endereço Modbus", 3},
                                                         {"Baud", 19200},
                                                         {"Conexão", 0},
                                                         {"Porta", 12},
                                                         {"Timeout", 5000},
                                                         {"Sincronismo - interrupções", 45000.0}})
        ASSERT_TRUE(rs->SetField(field, value).ok()) << field;
      ASSERT_TRUE(rs->Update().ok());
    }
    SetSerialPortPath(12, sim.A());
    ASSERT_TRUE(unit.LoadSettings("000042-2", "", 0)) << unit.LoadSettingsStatus().description();
  }
  void TearDown() override {
    SetSerialPortPath(12, {});
    ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
  }

  // One pass of the unit through the serial transport.
  bool Poll() {
    xConnection conn;
    conn.AddClient(unit, false, true);
    const bool done = test::RunUntil([&] { return conn.xConnComm(0).ClientCount() == 0; }, 60000);
    conn.Terminate();
    return done;
  }

  void ExpectSimulatorRecords();

  test::TempDir dir;
  test::RegistrarSim sim{dir.path(), 3};
  std::string oldData, path;
  Unit_Vexor unit;
};

TEST_F(RegistrarStorage, PolledRegistrarLeavesTheSimulatorsRecordsInItsDatabase) {
  ASSERT_TRUE(Poll());
  ASSERT_TRUE(unit.MassMemoryStored());
  ExpectSimulatorRecords();
}

// A database that refuses the download keeps nothing of it, says so in the
// log, and the next pass reads and stores it whole.
TEST_F(RegistrarStorage, AFailedStoreIsLoggedAndTheNextPassStoresEverything) {
  {
    auto db = DaoDatabase::Open(path);
    ASSERT_TRUE(db->RenameTable("Medidor 3 - sincronismos", "fora").ok());
  }
  ASSERT_TRUE(Poll());
  EXPECT_FALSE(unit.MassMemoryStored());
  {
    auto db = DaoDatabase::Open(path);
    EXPECT_EQ(*db->RecordCount("Medidor 1 - medições"), 0);
    ASSERT_TRUE(db->RenameTable("fora", "Medidor 3 - sincronismos").ok());
  }
  std::ifstream log(DataFolder() + "Log.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("000042-2: memória de massa não gravada"), std::string::npos) << text;

  ASSERT_TRUE(Poll());
  EXPECT_TRUE(unit.MassMemoryStored());
  ExpectSimulatorRecords();
}

// A database that refuses the download keeps nothing of it, but the unit
// keeps the image: while the file refuses it, a pass only checks the device
// (no download again), and the pass after the file takes it again stores the
// image kept without reading the memory again.
TEST_F(RegistrarStorage, AnImageTheFileRefusedIsKeptAndTheMemoryNotReadAgain) {
  {
    auto db = DaoDatabase::Open(path);
    ASSERT_TRUE(db->RenameTable("Medidor 3 - sincronismos", "fora").ok());
  }
  ASSERT_TRUE(Poll());
  const std::size_t downloaded = sim.Requests().size();
  EXPECT_GT(downloaded, 20u) << "the first pass reads the memory";
  ASSERT_TRUE(Poll());
  ASSERT_TRUE(Poll());
  EXPECT_LE(sim.Requests().size() - downloaded, 4u) << "two passes read the information and instantaneous blocks only";
  EXPECT_FALSE(unit.MassMemoryStored());
  EXPECT_EQ(unit.ConnStats().Errors, 3) << "each pass that could not store counts its failure";
  {
    auto db = DaoDatabase::Open(path);
    ASSERT_TRUE(db->RenameTable("fora", "Medidor 3 - sincronismos").ok());
  }
  const std::size_t before = sim.Requests().size();
  ASSERT_TRUE(Poll());
  EXPECT_LE(sim.Requests().size() - before, 2u);
  EXPECT_TRUE(unit.MassMemoryStored());
  ExpectSimulatorRecords();
}

// The file damaged after a clean stop, where a store meets it: meter 1's
// marks page and a page of its oldest rows zeroed. The pass whose store
// meets it repairs the file as the start's check does, owes the server's
// copy back, reads the whole memory again and stores it: every row the
// device holds is back in the file, and the file is off the damage note.
// Meter 1's unit, which shares the file, is repaired with it and restores too.
TEST_F(RegistrarStorage, AFileDamagedAfterACleanStopIsRepairedInThePassThatMetIt) {
  ASSERT_TRUE(Poll());
  ASSERT_TRUE(unit.MassMemoryStored());
  {
    auto db = DaoDatabase::Open(path);
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Id", DaoValue("000042-1")).ok());
    ASSERT_TRUE(rs->SetField("Identificação", DaoValue("Loja Gama")).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  std::vector<std::string> notices;
  SetRepairNoticeSink([&](const std::string& text, const std::function<void()>&) { notices.push_back(text); });
  struct SinkReset {
    ~SinkReset() { SetRepairNoticeSink({}); }
  } sinkReset;
  Unit_Vexor meter1;
  ASSERT_TRUE(meter1.LoadSettings("000042-1", "", 0)) << meter1.LoadSettingsStatus().description();
  SetLoadedUnitsProvider([&] { return std::vector<Unit_*>{&meter1, &unit}; });
  struct ProviderReset {
    ~ProviderReset() { SetLoadedUnitsProvider({}); }
  } providerReset;
  const auto sql = [&](const std::string& q) {
    return test::RunCommand("/usr/bin/sqlite3 '" + path + "' \"" + q + "\"");
  };
  ASSERT_NO_FATAL_FAILURE(test::ZeroTablePage(path, "Medidor 1 - sincronismos"));
  ASSERT_NO_FATAL_FAILURE(test::ZeroTablePage(path, "Medidor 1 - medições", test::ZeroedPage::FirstLeaf));
  // The server asks the whole memory again: its store meets the damage.
  unit.MemMassFullReading(true);
  ASSERT_TRUE(Poll());

  EXPECT_EQ(unit.ConnStoreFailure(), "");
  EXPECT_FALSE(unit.MemMassFullReading()) << "the reading again ran in the same pass";
  const test::CommandOutput integrity = sql("PRAGMA integrity_check");
  EXPECT_EQ(integrity.Text, "ok\n");
  ExpectSimulatorRecords();
  {
    auto db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    const DaoResult<FileRestore> restore = ReadFileRestore(*db);
    ASSERT_TRUE(restore.ok()) << restore.status().description();
    EXPECT_TRUE(restore->Pending);
    EXPECT_EQ(restore->Cause, RestoreCause::Repair);
    EXPECT_FALSE(restore->ReadAgain) << "the memory was stored whole again";
  }
  EXPECT_TRUE(unit.WebSessionState().Restore.Active) << "the session restores before it sends";
  EXPECT_FALSE(meter1.RepairOwed());
  EXPECT_TRUE(meter1.WebSessionState().Restore.Active);
  EXPECT_FALSE(TakeDamagedFilesNote(DataFolder())) << "off the note once repaired";
  // Said on screen once, by the name the user gave the meter that lost rows.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind("O banco de dados \"" + path + "\" estava danificado e foi reparado", 0), 0u)
      << notices[0];
  EXPECT_NE(notices[0].find(UnitNamedText(meter1.UnitType(), "000042-1", "Loja Gama") + ": tabela"), std::string::npos)
      << notices[0];
  EXPECT_NE(notices[0].find("\"Medidor 1 - medições\""), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("O que o servidor guarda desta unidade volta ao arquivo antes de qualquer envio."),
            std::string::npos)
      << notices[0];
  std::ifstream log(DataFolder() + "Log.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("000042-2: O banco de dados \"" + path + "\" estava danificado e foi reparado."),
            std::string::npos)
      << text;
}

// The file no longer a database while the unit polls (its first page zeroed,
// or random bytes in its place), and a new day in the device: the pass whose
// store meets it sets it aside and makes it again, owing the server all it
// held, reads the whole memory again and stores it in that same pass. The
// notice says it once in plain words; the file keeps it to be told until a
// person answered the notice.
TEST_F(RegistrarStorage, AFileNoLongerADatabaseIsMadeAgainInThePassThatMetIt) {
  ASSERT_TRUE(Poll());
  ASSERT_TRUE(unit.MassMemoryStored());
  std::vector<std::string> notices;
  std::vector<std::function<void()>> seen;
  SetRepairNoticeSink([&](const std::string& text, const std::function<void()>& answered) {
    notices.push_back(text);
    seen.push_back(answered);
  });
  struct SinkReset {
    ~SinkReset() { SetRepairNoticeSink({}); }
  } sinkReset;
  int days = kDays;
  for (const bool randomBytes : {false, true}) {
    SCOPED_TRACE(randomBytes ? "random bytes" : "first page zeroed");
    notices.clear();
    seen.clear();
    // The device goes on recording: a new day to store.
    ++days;
    MemMassImageBuilder b(0);
    for (int d = 0; d < days; ++d)
      for (int m = 1; m <= 4; ++m) b.QuarterHours(m, kFirstDay + d, SeedOf(m, d));
    sim.Map().SetMassMemory(0, b.Image());
    sim.Map().SetInstant(0, 42, 500 - days, ClockBytes{24, 5, 17, 10, 3, 0}, ClockBytes{24, 5, 17, 10, 0, 0},
                         ClockBytes{24, 5, 17, 9, 59, 50});
    sim.Publish();
    if (randomBytes) {
      ASSERT_NO_FATAL_FAILURE(test::ReplaceWithRandomBytes(path, 100 * 1024));
    } else {
      ASSERT_NO_FATAL_FAILURE(test::ZeroFirstPage(path));
    }
    ASSERT_TRUE(Poll());
    const std::string backup = DataFolder() + "000042 bak (" + std::to_string(randomBytes ? 2 : 1) + ").mdb";
    std::ifstream logFile(DataFolder() + "Log.txt");
    const std::string logText((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(std::filesystem::exists(backup)) << logText;
    EXPECT_EQ(unit.ConnStoreFailure(), "");
    EXPECT_FALSE(unit.MemMassFullReading()) << "the reading again ran in the same pass";
    {
      auto db = DaoDatabase::Open(path, {.verify = true});
      ASSERT_TRUE(db.ok()) << db.status().description();
      for (int m = 1; m <= 4; ++m)
        EXPECT_EQ(*db->RecordCount("Medidor " + std::to_string(m) + " - medições"), days * 96) << m;
      const DaoResult<FileRestore> restore = ReadFileRestore(*db);
      ASSERT_TRUE(restore.ok()) << restore.status().description();
      EXPECT_TRUE(restore->Pending);
      EXPECT_TRUE(restore->GeneralLost);
      EXPECT_FALSE(restore->ReadAgain) << "the memory was stored whole again";
      EXPECT_FALSE(restore->RepairUntold.empty()) << "told only once a person answered the notice";
    }
    EXPECT_TRUE(unit.WebSessionState().Restore.Active) << "the session restores before it sends";
    EXPECT_FALSE(unit.RepairOwed());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("O arquivo \"" + path +
                                   "\" estava danificado e foi feito de novo; as leituras voltam do registrador e do "
                                   "servidor.",
                               0),
              0u)
        << notices[0];
    EXPECT_EQ(notices[0].find("Corrija"), std::string::npos) << notices[0];
    ASSERT_TRUE(seen[0]);
    seen[0]();
    auto db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    EXPECT_TRUE(ReadFileRestore(*db)->RepairUntold.empty());
  }
}

// The unit file held by another program (a shell in a transaction): each
// pass's store is refused at once and counts one error, the connection page
// says why, the log has one line when it begins and one when it ends, and
// the pass after the release stores everything.
TEST_F(RegistrarStorage, AFileHeldByAnotherProgramIsCountedShownAndLoggedOnce) {
  test::FileHeldByAnotherProgram shell(path);
  if (!shell.Held()) VEXOR_SKIP_WITHOUT_PEER() << test::FileHeldByAnotherProgram::kShell << " is missing";
  for (int pass = 0; pass < 2; ++pass) ASSERT_TRUE(Poll());
  const double errors = unit.ConnStats().Errors;
  const std::string shown = unit.ConnStoreFailure();
  shell.Release();
  EXPECT_FALSE(unit.MassMemoryStored());
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(shown, "memória de massa não gravada 2 vezes seguidas: o arquivo está em uso por outro programa");

  ASSERT_TRUE(Poll());
  EXPECT_TRUE(unit.MassMemoryStored());
  EXPECT_EQ(unit.ConnStoreFailure(), "");
  ExpectSimulatorRecords();
  std::ifstream log(DataFolder() + "Log.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);)
    if (line.find("000042-2: ") != std::string::npos) lines.push_back(line.substr(line.find("000042-2: ")));
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind("000042-2: memória de massa não gravada (erro 3218: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("000042-2: dados gravados de novo após 2 falhas seguidas", 0), 0u) << lines[1];
}

// A memory whose records all decode to nothing (day markers of month 13) is
// not a stored download: no data-stored event, and the whole reading asked
// for is still pending.
TEST_F(RegistrarStorage, RecordsThatDecodeToNothingAreNotADownload) {
  MemMassImageBuilder b(0);
  for (int day = 1; day <= 3; ++day) {
    b.Raw(Bytes({0x80, 0, 24, 13, day, 0, 0, 0}));
    for (int q = 1; q <= 96; ++q) b.Interval(1, 15 * q, {1, 2, 3, 4, 5, 6});
  }
  sim.Map().SetMassMemory(0, b.Image());
  sim.Publish();
  std::vector<std::int32_t> codes;
  EventHandler listener([&](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code == ObjectEventCode::DataStored || code == ObjectEventCode::RecordsStored) codes.push_back(code);
  });
  unit.EventHandlerAdd(listener, EventGroupData);
  unit.MemMassFullReading(true);
  ASSERT_TRUE(Poll());
  EXPECT_TRUE(codes.empty());
  EXPECT_FALSE(unit.MassMemoryStored());
  EXPECT_TRUE(unit.MemMassFullReading());
  std::ifstream log(DataFolder() + "Log.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("000042-2: memória de massa não gravada"), std::string::npos) << text;
}

// Meter 1 of the registrar is configured too, so its unit takes the
// instantaneous block (one meter's octets): meter 2's unit takes its closed
// intervals from the memory and never stores or shows meter 1's as its own.
TEST_F(RegistrarStorage, AClosedIntervalOfMeterTwoComesFromTheMemoryNotFromTheBlock) {
  {
    auto db = DaoDatabase::Open(path);
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField("Id", DaoValue("000042-1")).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  ASSERT_TRUE(unit.LoadSettings("000042-2", "", 0)) << unit.LoadSettingsStatus().description();
  ASSERT_TRUE(Poll());
  ASSERT_TRUE(unit.MassMemoryStored());
  const double closed = DateTimeSerial(2024, 5, 17, 10, 15, 0);
  const Octets meter2{0, 48, 0, 112, 0, 53};
  sim.Map().SetMassMemory(0, SimulatorRecords()
                                 .Day(DateSerial(2024, 5, 17))
                                 .Interval(1, 615, {9, 9, 9, 9, 9, 9})
                                 .Interval(2, 615, meter2)
                                 .Image());
  sim.Map().SetInstant(0, 42, 499, ClockBytes{24, 5, 17, 10, 18, 0}, ClockBytes{24, 5, 17, 10, 15, 0},
                       ClockBytes{24, 5, 17, 10, 15, 0});
  sim.Publish();
  ASSERT_TRUE(Poll());

  const std::array<std::int32_t, 9> want{0, 48, 0, 112, 0, 53, 0, 138, 0};
  auto db = DaoDatabase::Open(path);
  auto rs = db->OpenRecordset("Medidor 2 - medições");
  ASSERT_TRUE(rs->SetIndex("primarykey").ok());
  ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {DaoValue(closed)}).ok());
  ASSERT_FALSE(rs->NoMatch());
  for (int o = 0; o < 9; ++o)
    EXPECT_EQ(rs->Field("Octeto " + std::to_string(o + 1))->AsInt32(), want[static_cast<std::size_t>(o)]) << o;
  EXPECT_TRUE(SameSecond(unit.MemMassEndDate(), closed));
  const TimeReference shown = unit.MasterTimeReference();
  EXPECT_TRUE(SameSecond(shown.IntervalDate, closed));
  EXPECT_EQ(shown.IntervalOctets, want);
  EXPECT_EQ(shown.UnitClock, DateTimeSerial(2024, 5, 17, 10, 18, 0));
}

void RegistrarStorage::ExpectSimulatorRecords() {
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  for (int m = 1; m <= 4; ++m) {
    SCOPED_TRACE(m);
    auto rs = db->OpenRecordset("Medidor " + std::to_string(m) + " - medições");
    ASSERT_TRUE(rs.ok());
    ASSERT_EQ(*rs->RecordCount(), kDays * 96);
    for (int d = 0; d < kDays; ++d) {
      for (int q = 1; q <= 96; ++q, (void)rs->MoveNext()) {
        ASSERT_FALSE(rs->Eof());
        EXPECT_TRUE(SameSecond(rs->Field("Data")->AsDate(), AddSeconds(kFirstDay + d, q * 15 * 60)));
        const Octets w = WireOf(m, SeedOf(m, d), q);
        const std::uint8_t stored[6] = {w[1], w[0], w[3], w[2], w[5], w[4]};
        std::uint8_t x = 0;
        EXPECT_EQ(rs->Field("Octeto 1")->AsInt32(), 0);
        for (int o = 0; o < 6; ++o) {
          EXPECT_EQ(rs->Field("Octeto " + std::to_string(o + 2))->AsInt32(), stored[o]);
          x ^= stored[o];
        }
        EXPECT_EQ(rs->Field("Octeto 8")->AsInt32(), 255 ^ x);
        EXPECT_EQ(rs->Field("Octeto 9")->AsInt32(), 0);
      }
    }
    EXPECT_EQ(*db->RecordCount("Medidor " + std::to_string(m) + " - sincronismos"), kDays);
  }

  auto intr = db->OpenRecordset("Interrupções");
  ASSERT_EQ(*intr->RecordCount(), 2);
  for (const Interruption& i : kInterruptions) {
    EXPECT_TRUE(SameSecond(intr->Field("Início")->AsDate(), i.start));
    EXPECT_TRUE(SameSecond(intr->Field("Término")->AsDate(), i.end));
    EXPECT_TRUE(SameSecond(intr->Field("SSU - Data")->AsDate(), i.ssuDate == 0 ? 36524.0 : i.ssuDate));
    const Octets& w = i.ssuWire;
    const std::uint8_t stored[6] = {w[1], w[0], w[3], w[2], w[5], w[4]};
    for (int o = 0; o < 6; ++o) EXPECT_EQ(intr->Field("SSU - Octeto " + std::to_string(o + 2))->AsInt32(), stored[o]);
    (void)intr->MoveNext();
  }
  EXPECT_EQ(*db->RecordCount("Interrupções - sincronismos"), 1);
  auto settings = db->OpenRecordset("Configurações gerais");
  EXPECT_EQ(settings->Field("Sincronismo - interrupções")->AsDate(), 0);
  EXPECT_EQ(unit.LocalSyncDates()[3], 0);
  intr->Close();
  settings->Close();

  // The marks are those a rebuild from the stored rows gives.
  std::vector<std::map<std::int32_t, std::int32_t>> before;
  const auto marks = [&](const std::string& table) {
    std::map<std::int32_t, std::int32_t> out;
    auto rs = db->OpenRecordset(table);
    for (; !rs->Eof(); (void)rs->MoveNext()) out[rs->Field(0)->AsInt32()] = rs->Field(1)->AsInt32();
    return out;
  };
  const std::vector<std::string> markTables{"Medidor 1 - sincronismos", "Medidor 4 - sincronismos",
                                            "Interrupções - sincronismos"};
  for (const auto& t : markTables) before.push_back(marks(t));
  db->Close();
  ASSERT_TRUE(DatabaseSynchronize(path, GetVexorDatabaseSchema(false)).ok());
  db = DaoDatabase::Open(path);
  for (std::size_t k = 0; k < markTables.size(); ++k) EXPECT_EQ(marks(markTables[k]), before[k]) << markTables[k];
}

TEST(RegistrarUnitMembers, MapsReadAllAndConnectionWriteBack) {
  Unit_Vexor unit;
  EXPECT_FALSE(unit.MemMassFullReading());
  unit.MemMassReadAll();
  EXPECT_TRUE(unit.MemMassFullReading());
  // No database yet: the write fails and says so.
  EXPECT_FALSE(unit.MemMassUpdateConnSettings().ok());
}

}  // namespace
}  // namespace vexor
