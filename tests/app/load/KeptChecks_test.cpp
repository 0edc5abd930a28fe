// The unit files' checks carried from a clean close to the next start: taken
// for the files left as they were, never for one changed behind the
// program's back, nor from a file that is not whole, nor after an unclean stop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/load/KeptUnitChecks.h"
#include "app/load/UnitCheckMemo.h"
#include "loader_fixture.h"
#include "support/OpenedFiles.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/cMeterUnitBase.h"
#include "units/modbus/meter_fixture.h"
#include "units/vexor/VexorSettingsReader.h"

namespace vexor::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

StoredRow Row(const std::string& table, std::int64_t n) {
  StoredRow row;
  row.Def.name = table;
  row.Def.fields = {DaoFieldDef("Id", DaoType::Text, 8), DaoFieldDef("Valor", DaoType::Double),
                    DaoFieldDef("Bytes", DaoType::LongBinary), DaoFieldDef("Nada", DaoType::Long)};
  row.Def.fields[3].defaultValue = DaoValue(7);
  row.Def.fields[3].required = true;
  row.Def.fields[0].allowZeroLength = false;
  row.Def.keyFieldCount = 2;
  row.Values = {DaoValue("00000001"), DaoValue(1.5 * static_cast<double>(n)),
                DaoValue::FromBytes(std::string("\0\1\2", 3)), DaoValue(n)};
  return row;
}

// One of everything a kept check holds, every field away from its default.
KeptCheckEntry FullEntry() {
  KeptCheckEntry e;
  e.path = "/dados/ABB-M1M30-00000001.mdb";
  e.mark = {11, 22, 4096, 1'700'000'000'123'456'789LL, 1'700'000'000'987'654'321LL, 0};
  KeptCheck& k = e.check;
  k.fullCheck = true;
  k.records = {{62, "00000001", "M", 3, e.path, "Medidor A"}, {0, "001234-1", "", 1, e.path, "Registrador"}};
  auto plain = std::make_shared<SettingsRowRead>();
  plain->DatabasePath = e.path;
  plain->Id = "00000001";
  plain->Row = Row("Configurações gerais", 1);
  auto meter = std::make_shared<MeterLoadRead>();
  meter->DatabasePath = e.path;
  meter->Id = "00000002";
  meter->Row = Row("Configurações gerais", 2);
  meter->Period.FirstDate = 45000.25;
  meter->Period.Last = Row("Medições", 3);
  meter->Period.WithPrevious = true;
  meter->Period.Previous = Row("Medições", 4);
  meter->Period.LastAccess = Row("Log de conexão", 5);
  auto vexorRead = std::make_shared<VexorLoadRead>();
  vexorRead->DatabasePath = e.path;
  vexorRead->Id = "001234-1";
  VexorSettingsRow row;
  row.AccessMode = 1;
  row.AccessTime = 0.5;
  row.Address = 2;
  row.Baudrate = 9600;
  row.ConnType = 3;
  row.Delay = 4;
  row.IpAddress = "10.0.0.1";
  row.PhoneNumber = "5511";
  row.Port = 502;
  row.SilentInterval = 5;
  row.Timeout = 6;
  row.Indice = 7;
  row.Enabled = true;
  row.Identification = "Registrador";
  row.Protocolo = 8;
  row.LeituraCompleta = true;
  row.CotaMinima = {1, 2, 3};
  row.CotaMaxima = {4, 5, 6};
  row.CasasDecimais = {1, 2, 3};
  row.Unidade = {4, 5, 6};
  row.AutoSincronismo = {true, false};
  row.Sincronismo = {1, 2, 3, 4, 5};
  row.InicioDeSincronizacao = {0, 6, 7, 8, 9};
  row.LowestMeter = 2;
  vexorRead->Row = row;
  vexorRead->Members = {{"001234-2", 2, 0.5, true}};
  vexorRead->StoredPeriod = std::array<double, 2>{45000, 45001};
  vexorRead->LastAccess = ConnLogRow{45001.5, 2, 3, "OK"};
  k.reads = {plain, meter, nullptr, vexorRead};
  k.restore.Pending = true;
  k.restore.Cause = RestoreCause::UpgradeLoss;
  k.restore.Lost = {"Medições"};
  k.restore.GeneralLost = true;
  k.restore.ReadAgain = true;
  k.restore.RepairUntold = "linha";
  k.restore.GeneralStated = {{"00000001", "Identificação"}};
  k.restore.LostDays = {{45000, 45002, 45003, RestoreCause::NewFile}};
  UnitRestore u;
  u.Done = true;
  u.Restored = {1, 2, 3, 4, 5};
  u.DoneAt = 45004;
  u.NotRun = "sem servidor";
  u.Told = true;
  u.ToldWhy = "porque";
  UnreadPeriods unread;
  unread.Kind = 2;
  unread.ReadFrom = 10;
  unread.Newest = UnreadPeriods::kNeverListed;
  unread.Unread = true;
  unread.RefusedKeys = {{12, "recusado"}};
  u.Unread = {unread};
  u.UnreadRead = true;
  u.DaysBack = {45000, 45001};
  u.ReachedAt = 45005;
  u.ReadDenied = true;
  k.unitRestores = {u, UnitRestore{}};
  k.autoSyncOff = {true, false, true};
  k.restoresRead = true;
  return e;
}

std::string Encoded(const KeptCheckEntry& e) { return EncodeKeptChecks({&e}); }

// Everything written comes back as it was, the reads of each kind as their
// own kind; written again, the file is the same to the byte.
TEST(KeptChecksFile, AFullySetCheckComesBackWhole) {
  const KeptCheckEntry e = FullEntry();
  const std::string bytes = Encoded(e);
  const std::optional<std::vector<KeptCheckEntry>> back = DecodeKeptChecks(bytes);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), 1u);
  const KeptCheckEntry& b = back->front();
  EXPECT_EQ(b.path, e.path);
  EXPECT_EQ(b.mark, e.mark);
  EXPECT_EQ(b.check.fullCheck, e.check.fullCheck);
  EXPECT_EQ(b.check.records, e.check.records);
  EXPECT_EQ(b.check.restore, e.check.restore);
  EXPECT_EQ(b.check.unitRestores, e.check.unitRestores);
  EXPECT_EQ(b.check.autoSyncOff, e.check.autoSyncOff);
  EXPECT_EQ(b.check.restoresRead, e.check.restoresRead);
  ASSERT_EQ(b.check.reads.size(), 4u);
  EXPECT_NE(dynamic_cast<const MeterLoadRead*>(b.check.reads[1].get()), nullptr);
  EXPECT_EQ(b.check.reads[2], nullptr);
  const auto* v = dynamic_cast<const VexorLoadRead*>(b.check.reads[3].get());
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->IsFor(e.path, "001234-1"));
  EXPECT_EQ(static_cast<const ConnSettings&>(*v->Row),
            static_cast<const ConnSettings&>(*static_cast<const VexorLoadRead&>(*e.check.reads[3]).Row));
  EXPECT_EQ(v->Row->InicioDeSincronizacao[4], 9);
  const auto* m = dynamic_cast<const MeterLoadRead*>(b.check.reads[1].get());
  EXPECT_EQ(m->Period.Previous->Values, Row("Medições", 4).Values);
  EXPECT_EQ(m->Period.LastAccess->Def.fields, Row("Log de conexão", 5).Def.fields);
  EXPECT_EQ(RowReader(*m->Row).Text("Id"), "00000001");
  EXPECT_TRUE(Encoded(b) == bytes) << "written again, the file differs";
}

// A read of a kind the file does not carry leaves its check out, not the others.
TEST(KeptChecksFile, ACheckWithAReadOfAnotherKindIsLeftOut) {
  struct OtherRead : UnitSettingsRead {};
  KeptCheckEntry other = FullEntry();
  other.path = "/dados/outro.mdb";
  other.check.reads.push_back(std::make_shared<OtherRead>());
  const KeptCheckEntry kept = FullEntry();
  const std::optional<std::vector<KeptCheckEntry>> back = DecodeKeptChecks(EncodeKeptChecks({&other, &kept}));
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ(back->front().path, kept.path);
}

// Anything but this program's own file, whole and of this layout, is no file.
TEST(KeptChecksFile, AFileNotWholeOrOfAnotherLayoutIsNone) {
  const std::string bytes = Encoded(FullEntry());
  const std::vector<std::pair<const char*, std::function<std::string()>>> cases = {
      {"empty", [] { return std::string(); }},
      {"cut", [&] { return bytes.substr(0, bytes.size() / 2); }},
      {"one byte short", [&] { return bytes.substr(0, bytes.size() - 1); }},
      {"one byte more", [&] { return bytes + '\0'; }},
      {"a byte changed",
       [&] {
         std::string b = bytes;
         b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x40);
         return b;
       }},
      {"another layout",
       [&] {
         std::string b = bytes;
         b[8] = static_cast<char>(b[8] + 1);
         return b;
       }},
      {"another program's", [&] { return "SQLite format 3" + bytes.substr(15); }},
  };
  for (const auto& [name, make] : cases) EXPECT_FALSE(DecodeKeptChecks(make()).has_value()) << name;
}

// Four meters checked by a first start, closed cleanly; each "restart" forgets
// what the process learnt and starts from the file alone.
class KeptChecksTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ListFourMeters());
    ForgetKeptUnitChecks();
    ASSERT_NO_FATAL_FAILURE(StartAndClose(true));
    ASSERT_TRUE(fs::exists(Cache()));
  }
  void TearDown() override {
    ForgetKeptUnitChecks();
    LoaderTest::TearDown();
  }

  std::string Cache() const { return Data() + kKeptChecksFileName; }
  std::string File(int k) const { return MeterDatabasePath("0000000" + std::to_string(k)); }
  static std::string Name(const std::string& path) { return fs::path(path).filename().string(); }

  // A new process's start after a stop (clean or not) and its clean close;
  // the unit files the start opened.
  std::set<std::string> StartAndClose(bool lastStopClean) {
    ForgetKeptUnitChecks();
    ArmKeptUnitChecks(Cache(), lastStopClean);
    std::set<std::string> units;
    {
      LoadedObjects objects;
      frmLoadSettings loader(objects, ScriptedShell());
      OpenedFiles opened(Data());
      bool logged = false;
      EXPECT_TRUE(loader.LoadDatabases(!lastStopClean, {}, logged));
      EXPECT_EQ(objects.UnitsCount(), 4) << LogText();
      units = opened.Databases();
      units.erase(kSettingsDatabaseFileName);
    }
    EXPECT_TRUE(SaveKeptUnitChecks(Cache()));
    return units;
  }
};

TEST_F(KeptChecksTest, ARestartAfterACleanCloseOpensNoUnitFile) {
  EXPECT_EQ(StartAndClose(true), std::set<std::string>{});
  // The close after it kept them all again.
  EXPECT_EQ(StartAndClose(true), std::set<std::string>{});
  struct stat st {};
  ASSERT_EQ(::stat(Cache().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Changed behind the program's back between the runs: its times moved back,
// its size grown, or a copy put in its place with the same times. Only that
// file is checked again.
TEST_F(KeptChecksTest, AFileChangedBetweenRunsIsCheckedAgain) {
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
      {"touched",
       [](const std::string& f) { fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(1)); }},
      {"grown",
       [](const std::string& f) {
         const fs::file_time_type t = fs::last_write_time(f);
         fs::resize_file(f, fs::file_size(f) + 4096);
         fs::last_write_time(f, t);
       }},
      {"replaced",
       [](const std::string& f) {
         const std::string copy = f + ".copia";
         fs::copy_file(f, copy);
         fs::last_write_time(copy, fs::last_write_time(f));
         fs::rename(copy, f);
       }},
  };
  int k = 1;
  for (const auto& [name, change] : changes) {
    change(File(k));
    EXPECT_EQ(StartAndClose(true), std::set<std::string>{Name(File(k))}) << name;
    // Checked as it is now, it is kept so for the next start.
    EXPECT_EQ(StartAndClose(true), std::set<std::string>{}) << name;
    ++k;
  }
}

// A cache missing, damaged or not a file of its own costs only the check
// every file has without it.
TEST_F(KeptChecksTest, AMissingOrDamagedCacheChecksEveryFile) {
  const std::set<std::string> all = {Name(File(1)), Name(File(2)), Name(File(3)), Name(File(4))};
  const std::string whole = ReadAll(Cache());
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"missing", [&] { fs::remove(Cache()); }},
      {"cut", [&] { WriteAll(Cache(), whole.substr(0, whole.size() - 10)); }},
      {"garbage", [&] { WriteAll(Cache(), std::string(whole.size(), 'x')); }},
      {"a link to a good one",
       [&] {
         WriteAll(Data() + "outro.dat", whole);
         fs::remove(Cache());
         fs::create_symlink(Data() + "outro.dat", Cache());
       }},
  };
  for (const auto& [name, damage] : cases) {
    ASSERT_NO_FATAL_FAILURE(StartAndClose(true));
    damage();
    EXPECT_EQ(StartAndClose(true), all) << name;
  }
}

// After an unclean stop the full check checks every file, and what the
// clean close before it kept is gone.
TEST_F(KeptChecksTest, AnUncleanStopChecksEveryFile) {
  const std::set<std::string> all = {Name(File(1)), Name(File(2)), Name(File(3)), Name(File(4))};
  ForgetKeptUnitChecks();
  ArmKeptUnitChecks(Cache(), false);
  EXPECT_FALSE(fs::exists(Cache()));
  ASSERT_NO_FATAL_FAILURE(StartAndClose(true));
  ASSERT_TRUE(fs::exists(Cache()));
  EXPECT_EQ(StartAndClose(false), all);
}

// The real units take from a kept check what they read from their files
// without it.
TEST_F(KeptChecksTest, TheUnitsLoadTheSameFromAKeptCheck) {
  const auto start = [&](bool withCache) {
    ForgetKeptUnitChecks();
    ArmKeptUnitChecks(withCache ? Cache() : Data() + "nenhum.dat", true);
    std::vector<std::string> seen;
    {
      LoadedObjects objects;
      frmLoadSettings loader(objects, RealShell());
      bool logged = false;
      EXPECT_TRUE(loader.LoadDatabases(false, {}, logged));
      for (Unit_* u : objects.UnitPointers())
        seen.push_back(u->Key() + "|" + u->Identification() + "|" + std::to_string(u->TabIndex()) + "|" +
                       std::to_string(u->MemMassStartDate()) + "|" + std::to_string(u->MemMassEndDate()) + "|" +
                       u->MemMassName());
      seen.push_back(LogText());
      for (auto& unit : objects.Units) unit->Terminate();
      objects.Units.clear();
    }
    EXPECT_TRUE(SaveKeptUnitChecks(Cache()));
    return seen;
  };
  const std::vector<std::string> without = start(false);
  ASSERT_EQ(without.size(), 5u);
  EXPECT_EQ(start(true), without);
}

}  // namespace
}  // namespace vexor::test
