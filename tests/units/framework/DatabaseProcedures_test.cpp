// Create, check, open-or-create (upgrade), repair and the rebuild of marks,
// on real database files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/DaySerial.h"
#include "facility/modFacility.h"
#include "platform/DaoDatabase.h"
#include "support/OtherWriter.h"
#include "support/TempDir.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/ServerHeldPeriods.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SessionDatabase.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modSyncMarks.h"
#include "units/modbus/modUnit_ABB_M1M30.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;
using T = SchemaType;

const std::int32_t kTypesWithSchema[] = {-3, 0, 4, 5, 10, 20, 30, 32, 50, 61, 62, 70, 81, 90, 100, 200, 201, 202};

DatabaseTableSchema& TableOf(DatabaseSchema& s, const std::string& name) {
  for (auto& t : s)
    if (t.TableName == name) return t;
  ADD_FAILURE() << "no table " << name;
  return s.front();
}

std::vector<std::string> LeftoverWorkFiles(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().front() == '~') out.push_back(e.path().filename().string());
  return out;
}

DaoDatabase OpenDb(const std::string& path) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  EXPECT_TRUE(db.ok()) << db.status().description();
  return std::move(*db);
}

void AddRow(DaoDatabase& db, const std::string& table, const std::vector<std::pair<std::string, DaoValue>>& values) {
  DaoResult<DaoRecordset> rs = db.OpenRecordset(table);
  ASSERT_TRUE(rs.ok()) << rs.status().description();
  ASSERT_TRUE(rs->AddNew().ok());
  for (const auto& [name, v] : values) ASSERT_TRUE(rs->SetField(name, v).ok()) << name;
  DaoStatus s = rs->Update();
  ASSERT_TRUE(s.ok()) << s.description();
}

// Adds count rows to the "Log de conexão" of the settings database at path.
void AddLogRows(const std::string& path, int count) {
  DaoDatabase db = OpenDb(path);
  ASSERT_TRUE(db.BeginTrans().ok());
  DaoResult<DaoRecordset> rs = db.OpenRecordset("Log de conexão");
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(rs->AddNew().ok());
    ASSERT_TRUE(rs->SetField(0, DaoValue(DateSerial(2020, 1, 1) + i)).ok());
    ASSERT_TRUE(rs->SetField("Resultado", DaoValue(std::string(40, 'r'))).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  rs->Close();
  ASSERT_TRUE(db.CommitTrans().ok());
}

// A settings database whose "Log de conexão" holds count rows.
void FillLogTable(const std::string& path, int count) {
  ASSERT_TRUE(DatabaseCreate(path, GetSettingsDatabaseSchema()).ok());
  AddLogRows(path, count);
}

// Points the file's first free-list page at a page that does not exist: the
// integrity check fails, the live rows stay readable.
bool BreakFreeList(const std::string& path) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char h[40];
  if (!f.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  const unsigned pageSize = (h[16] << 8 | h[17]) == 1 ? 65536u : unsigned(h[16] << 8 | h[17]);
  const unsigned trunk = unsigned(h[32]) << 24 | unsigned(h[33]) << 16 | unsigned(h[34]) << 8 | h[35];
  if (trunk == 0) return false;
  f.seekp(static_cast<std::streamoff>(trunk - 1) * pageSize);
  const char bad[4] = {0x7F, char(0xFF), char(0xFF), char(0xF0)};
  return static_cast<bool>(f.write(bad, 4));
}

TEST(DatabaseProcedures, EveryFamilyRoundTrips) {
  test::TempDir dir;
  for (auto type : kTypesWithSchema) {
    SCOPED_TRACE(type);
    const DatabaseSchema schema = GetUnitDatabaseSchema(type);
    const std::string path = (dir / ("unit" + std::to_string(type) + ".mdb")).string();
    DatabaseOpenResult created = DatabaseOpenOrCreate(path, schema, true);
    EXPECT_TRUE(created.Ok);
    EXPECT_EQ(created.Message, "");
    EXPECT_TRUE(DatabaseCheckTables(path, schema).Matches);
    DatabaseOpenResult checked = DatabaseOpenOrCreate(path, schema, true);
    EXPECT_TRUE(checked.Ok);
    EXPECT_EQ(checked.Message, "");
    // Creation gives the fields their kinds, sizes and defaults.
    DaoDatabase db = OpenDb(path);
    DaoResult<DaoTableDef> def = db.TableDef(schema[0].TableName);
    ASSERT_TRUE(def.ok());
    EXPECT_EQ(def->keyFieldCount, 1);
    EXPECT_EQ(def->fields[0].size, schema[0].FieldSizes[0]);
  }
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());
}

TEST(DatabaseProcedures, SettingsAndFacilityRoundTrip) {
  test::TempDir dir;
  const std::string path = (dir / kSettingsDatabaseFileName).string();
  ASSERT_TRUE(DatabaseOpenOrCreate(path, GetSettingsDatabaseSchema(), false).Ok);
  EXPECT_TRUE(DatabaseCheckTables(path, GetSettingsDatabaseSchema()).Matches);
  DaoDatabase db = OpenDb(path);
  EXPECT_EQ(db.TableNames()->size(), 27u);
}

// Each kind of database, opened for writing as the program opens it, logs
// ahead with a sync per commit; the mode stays with the file, the log goes
// with the last connection.
TEST(DatabaseProcedures, EveryKindOfDatabaseLogsAheadWithAFullSync) {
  test::TempDir dir;
  const std::string unit = (dir / "ABB-M1M30-37.mdb").string();
  const std::string settings = (dir / kSettingsDatabaseFileName).string();
  const std::string facility = (dir / "Instalação 1.mdb").string();
  ASSERT_TRUE(DatabaseOpenOrCreate(unit, GetABBM1M30DatabaseSchema(), true).Ok);
  ASSERT_TRUE(DatabaseOpenOrCreate(settings, GetSettingsDatabaseSchema(), true).Ok);
  ASSERT_TRUE(DatabaseOpenOrCreate(facility, GetFacilityDatabaseSchema(), true).Ok);
  const auto expectLogging = [](const DaoDatabase& db) {
    DaoResult<DaoJournalSettings> j = db.JournalSettings();
    ASSERT_TRUE(j.ok()) << j.status().description();
    EXPECT_EQ(j->mode, "wal");
    EXPECT_EQ(j->synchronous, 2);
  };
  {
    SessionDatabase kept;
    DaoResult<DaoDatabase*> db = kept.Get(unit);
    ASSERT_TRUE(db.ok());
    SCOPED_TRACE("unit");
    expectLogging(**db);
  }
  {
    DatabaseRepairResult opened = DatabaseRepair(settings);
    ASSERT_TRUE(opened.Ok);
    SCOPED_TRACE("settings");
    expectLogging(opened.Database);
  }
  {
    DaoDatabase db = OpenDb(facility);
    SCOPED_TRACE("facility");
    expectLogging(db);
  }
  for (const std::string& path : {unit, settings, facility}) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    char header[20] = {};
    ASSERT_TRUE(in.read(header, sizeof header));
    EXPECT_EQ(header[18], 2);  // read and written through a log
    EXPECT_FALSE(fs::exists(path + "-wal"));
    EXPECT_FALSE(fs::exists(path + "-shm"));
  }
}

// Rows a unit committed on its kept connection just before its outdated file
// is moved aside are in that file (the backup), none is lost with a log left
// behind, and the kept connection no longer writes to the moved file.
TEST(DatabaseProcedures, AnUpgradeMovesAsideEveryRowCommittedJustBefore) {
  test::TempDir dir;
  const std::string path = (dir / "ABB-M1M30-37.mdb").string();
  DatabaseSchema old = GetABBM1M30DatabaseSchema();
  old.pop_back();
  ASSERT_TRUE(DatabaseCreate(path, old).ok());
  SessionDatabase kept;
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(kept.InTransaction(path,
                                   [&](DaoDatabase& db) {
                                     AddRow(db, "Medições", {{"Data", DaoValue(DateSerial(2024, 1, 1) + i / 96.0)}});
                                     return DaoStatus::Ok();
                                   })
                    .ok());
  }
  ASSERT_TRUE(fs::exists(path + "-wal"));
  const DatabaseOpenResult r = DatabaseOpenOrCreate(path, GetABBM1M30DatabaseSchema(), true, {}, "37");
  ASSERT_TRUE(r.Ok) << r.Message;
  ASSERT_FALSE(r.UpgradeBackup.empty());
  for (const std::string& file : {path, r.UpgradeBackup}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(fs::exists(file + "-wal"));
    EXPECT_FALSE(fs::exists(file + "-shm"));
    DaoResult<DaoDatabase> db = DaoDatabase::Open(file, {.verify = true, .readOnly = true});
    ASSERT_TRUE(db.ok()) << db.status().description();
    EXPECT_EQ(db->RecordCount("Medições").value_or(-1), 30);
  }
  // The kept connection follows the new file.
  DaoResult<DaoDatabase*> db = kept.Get(path);
  ASSERT_TRUE(db.ok());
  EXPECT_EQ((*db)->RecordCount("Medições").value_or(-1), 30);
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());
}

// Another program writes a row into the outdated file while the upgrade
// copies it, past the point the copy read: the upgrade refuses rather than
// leave that row in the backup alone, and the file keeps every row.
TEST(DatabaseProcedures, AnUpgradeRefusesAFileWrittenDuringItsCopy) {
  test::TempDir dir;
  const std::string path = (dir / "ABB-M1M30-37.mdb").string();
  DatabaseSchema old = GetABBM1M30DatabaseSchema();
  old.pop_back();
  ASSERT_TRUE(DatabaseCreate(path, old).ok());
  {
    DaoDatabase db = OpenDb(path);
    for (int i = 0; i < 30; ++i) AddRow(db, "Medições", {{"Data", DaoValue(DateSerial(2024, 1, 1) + i / 96.0)}});
  }
  test::OtherWriter writer(path, "", "INSERT INTO \"Medições\" (\"Data\") VALUES (50000.5)");
  ASSERT_TRUE(writer.Ready());
  int lines = 0;
  int wrote = -1;
  const DatabaseOpenResult r = DatabaseOpenOrCreate(path, GetABBM1M30DatabaseSchema(), true, [&](const std::string&) {
    // The second line is drawn after the first row was read.
    if (++lines == 2 && writer.Go()) wrote = writer.Wait();
  });
  ASSERT_EQ(wrote, 0);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Message.find("foi alterado por outro programa"), std::string::npos) << r.Message;
  EXPECT_FALSE(fs::exists(dir / "ABB-M1M30-37 bak (1).mdb"));
  EXPECT_EQ(OpenDb(path).RecordCount("Medições").value_or(-1), 31);
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());
}

// A new database takes its name only complete, with the rows written as it
// was made, and is then an ordinary one (logged, every commit synced); rows
// that cannot be written leave neither it nor its work file behind.
TEST(DatabaseProcedures, ANewDatabaseTakesItsNameWithItsFirstRows) {
  test::TempDir dir;
  const std::string path = (dir / "ABB-M1M30-37.mdb").string();
  const DatabaseSchema schema = GetABBM1M30DatabaseSchema();
  bool seenAtPath = true;
  ASSERT_TRUE(DatabaseCreate(path, schema, [&](DaoDatabase& db) {
                seenAtPath = fs::exists(path);
                AddRow(db, "Configurações gerais", {{"Id", DaoValue("00000037")}});
                return DaoStatus::Ok();
              }).ok());
  EXPECT_FALSE(seenAtPath);
  {
    DaoDatabase db = OpenDb(path);
    EXPECT_EQ(db.RecordCount("Configurações gerais").value_or(-1), 1);
    EXPECT_EQ(db.JournalSettings()->synchronous, 2);
  }
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());

  const std::string refused = (dir / "ABB-M1M30-38.mdb").string();
  EXPECT_FALSE(DatabaseCreate(refused, schema, [](DaoDatabase&) { return DaoStatus(kDaoErrDiskIo, "disco"); }).ok());
  EXPECT_FALSE(fs::exists(refused));
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());
}

// New files start as a copy of an empty file of their schema, kept from the
// first: created in turn, and on several threads at once, each file holds
// its own schema's tables and its own rows, never another's.
TEST(DatabaseProcedures, NewDatabasesOfSeveralSchemasEachHoldTheirOwnTablesAndRows) {
  test::TempDir dir;
  const std::pair<std::int32_t, const char*> kinds[] = {{0, "000001"}, {62, "00000062"}, {4, "000004"}};
  for (int round = 0; round < 2; ++round) {
    std::vector<std::thread> threads;
    for (const auto& kind : kinds) {
      threads.emplace_back([&dir, round, type = kind.first, id = kind.second] {
        const std::string path = (dir / (std::to_string(round) + "-" + id + ".mdb")).string();
        EXPECT_TRUE(DatabaseCreate(path, GetUnitDatabaseSchema(type), [&](DaoDatabase& db) {
                      AddRow(db, "Configurações gerais", {{"Id", DaoValue(std::string(id))}});
                      return DaoStatus::Ok();
                    }).ok());
      });
    }
    for (std::thread& t : threads) t.join();
  }
  for (int round = 0; round < 2; ++round) {
    for (const auto& [type, id] : kinds) {
      const std::string path = (dir / (std::to_string(round) + "-" + id + ".mdb")).string();
      const DatabaseSchema schema = GetUnitDatabaseSchema(type);
      EXPECT_TRUE(DatabaseCheckTables(path, schema).Matches) << path;
      DaoDatabase db = OpenDb(path);
      EXPECT_EQ(db.TableNames()->size(), schema.size()) << path;
      DaoResult<DaoRecordset> rs = db.OpenRecordset("Configurações gerais");
      ASSERT_TRUE(rs.ok());
      ASSERT_EQ(rs->RecordCount().value_or(-1), 1) << path;
      EXPECT_EQ(rs->Field("Id")->AsText(), id);
      EXPECT_EQ(db.JournalSettings()->mode, "wal");
    }
  }
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());
}

// A file layer over the engine's own that, while armed, fails every write
// beyond the first page of a work file's database (the pages a checkpoint
// folds in from the log), as a full disk or an I/O error would.
class FailingWrites {
 public:
  FailingWrites() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.zName = "fails-writes";
    vfs_.pAppData = this;
    vfs_.xOpen = &Open;
    EXPECT_EQ(sqlite3_vfs_register(&vfs_, 1), SQLITE_OK);
  }
  ~FailingWrites() { sqlite3_vfs_unregister(&vfs_); }
  FailingWrites(const FailingWrites&) = delete;
  FailingWrites& operator=(const FailingWrites&) = delete;
  std::atomic<bool> armed{false};
  std::atomic<int> failed{0};

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    FailingWrites* owner;
    bool work;
  };
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    auto* self = static_cast<FailingWrites*>(vfs->pAppData);
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->owner = self;
    file->work = (flags & SQLITE_OPEN_MAIN_DB) && name && std::string(name).find(".tmp") != std::string::npos;
    const int rc = self->real_->xOpen(self->real_, name, file->real, flags, out);
    file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
    return rc;
  }
  static int Write(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
    auto* file = reinterpret_cast<File*>(f);
    if (file->work && at >= 4096 && file->owner->armed) {
      ++file->owner->failed;
      return SQLITE_IOERR_WRITE;
    }
    return file->real->pMethods->xWrite(file->real, data, n, at);
  }
  static const sqlite3_io_methods kMethods;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
};

const sqlite3_io_methods FailingWrites::kMethods = {
    3,
    [](sqlite3_file* f) {
      const int rc = Real(f)->pMethods->xClose(Real(f));
      f->pMethods = nullptr;
      return rc;
    },
    [](sqlite3_file* f, void* d, int n, sqlite3_int64 at) { return Real(f)->pMethods->xRead(Real(f), d, n, at); },
    &FailingWrites::Write,
    [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); },
    [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
    [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
    [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
    [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
      return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
      return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    },
    [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
    [](sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); },
    [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return Real(f)->pMethods->xFetch(Real(f), at, n, out); },
    [](sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); },
};

// The empty file of a layout, made once and kept, fails as its log is folded
// in (a full disk, an I/O error): the create says so and keeps nothing, so
// the next create of the layout makes the image afresh and its file holds
// every table; no work file, log or shared memory is left behind.
TEST(DatabaseProcedures, AnImageThatDidNotCloseWholeIsNotKept) {
  test::TempDir dir;
  DatabaseSchema schema = GetABBM1M30DatabaseSchema();
  // A layout no other test made an image of in this process.
  schema.front().FieldNames.push_back("Imagem que falhou");
  schema.front().FieldTypes.push_back(static_cast<std::int32_t>(DaoType::Long));
  schema.front().FieldSizes.push_back(0);
  FailingWrites disk;
  const std::string first = (dir / "1.mdb").string(), second = (dir / "2.mdb").string();
  disk.armed = true;
  const DaoStatus failed = DatabaseCreate(first, schema);
  disk.armed = false;
  EXPECT_GT(disk.failed, 0);
  EXPECT_FALSE(failed.ok());
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());

  const DaoStatus made = DatabaseCreate(second, schema);
  ASSERT_TRUE(made.ok()) << made.description();
  EXPECT_TRUE(DatabaseCheckTables(second, schema).Matches);
  EXPECT_EQ(OpenDb(second).TableNames()->size(), schema.size());
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());
}

// The work file's name beside it is longer than a file name may be: the
// failure is reported instead of looking for a free name for ever.
TEST(DatabaseProcedures, AWorkFileNameTheFolderCannotTakeIsAFailure) {
  test::TempDir dir;
  const std::string path = (dir / (std::string(250, 'a') + ".mdb")).string();
  EXPECT_FALSE(DatabaseCreate(path, GetSettingsDatabaseSchema()).ok());
  EXPECT_FALSE(fs::exists(path));
}

TEST(DatabaseProcedures, UnitTypesWithoutTablesAreSkipped) {
  test::TempDir dir;
  const std::string path = (dir / "ABB-PCD-1.mdb").string();
  DatabaseOpenResult r = DatabaseOpenOrCreate(path, GetUnitDatabaseSchema(60), true);
  EXPECT_TRUE(r.Ok);
  EXPECT_NE(r.Message.find("ignorado"), std::string::npos);
  EXPECT_FALSE(fs::exists(path));
}

TEST(DatabaseProcedures, OutdatedLayoutsAreReplacedAndBackedUp) {
  struct Change {
    const char* what;
    void (*apply)(DatabaseSchema&);
  };
  const Change changes[] = {
      {"reordered", [](DatabaseSchema& s) { std::swap(s[2].FieldNames[1], s[2].FieldNames[2]); }},
      {"type changed", [](DatabaseSchema& s) { s[2].FieldTypes[1] = T::Double; }},
      {"field missing",
       [](DatabaseSchema& s) {
         s[0].FieldNames.pop_back();
         s[0].FieldTypes.pop_back();
         s[0].FieldSizes.pop_back();
       }},
      {"table missing", [](DatabaseSchema& s) { s.pop_back(); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = (dir / "ABB-M1M30-37.mdb").string();
    DatabaseSchema old = GetABBM1M30DatabaseSchema();
    c.apply(old);
    ASSERT_TRUE(DatabaseCreate(path, old).ok());
    // An earlier backup takes number 1, so this one gets 2.
    std::ofstream(dir / "ABB-M1M30-37 bak (1).mdb") << "x";
    const DatabaseOpenResult r = DatabaseOpenOrCreate(path, GetABBM1M30DatabaseSchema(), true, {}, "37");
    EXPECT_TRUE(r.Ok);
    const std::string backup = (dir / "ABB-M1M30-37 bak (2).mdb").string();
    EXPECT_EQ(r.Message, "O banco de dados \"" + path + "\" estava desatualizado. Ele foi salvo com o nome \"" +
                             backup + "\". Um novo banco de dados foi criado.");
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_TRUE(DatabaseCheckTables(path, GetABBM1M30DatabaseSchema()).Matches);
    EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());
  }
}

TEST(DatabaseProcedures, UpgradeOfEmptyTablesDrawsStartAndEndLines) {
  test::TempDir dir;
  const std::string path = (dir / "Instalação-000045.mdb").string();
  DatabaseSchema old = GetFacilityDatabaseSchema();
  old[3].FieldTypes[2] = T::Long;
  ASSERT_TRUE(DatabaseCreate(path, old).ok());
  std::vector<std::string> lines;
  ASSERT_TRUE(DatabaseOpenOrCreate(path, GetFacilityDatabaseSchema(), true, [&](const std::string& l) {
                lines.push_back(l);
              }).Ok);
  const std::vector<std::string> expected = {"Atualizando o banco de dados \"Instalação-000045.mdb\" ...",
                                             "Atualizando o banco de dados \"Instalação-000045.mdb\" (100%)",
                                             "Sincronizando o banco de dados \"Instalação-000045.mdb\" ...",
                                             "Sincronizando o banco de dados \"Instalação-000045.mdb\" (100%)"};
  EXPECT_EQ(lines, expected);
}

TEST(DatabaseProcedures, AcceptedDifferencesLeaveTheFileAlone) {
  test::TempDir dir;
  const std::string path = (dir / "ABB-M1M30-1.mdb").string();
  DatabaseSchema old = GetABBM1M30DatabaseSchema();
  AddField(old[0], "Campo extra", T::Long);  // trailing extra field
  old[0].FieldSizes[4] = 60;                 // a Text size alone
  TableOf(old, "Medições").TableName = "Medição";
  ASSERT_TRUE(DatabaseCreate(path, old).ok());
  const DatabaseOpenResult r = DatabaseOpenOrCreate(path, GetABBM1M30DatabaseSchema(), true);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Message, "");
  EXPECT_FALSE(fs::exists(dir / "ABB-M1M30-1 bak (1).mdb"));
  DaoDatabase db = OpenDb(path);
  EXPECT_TRUE(db.TableDef("Medições").ok());
  EXPECT_EQ(db.TableDef("Configurações gerais")->fields.size(), 55u);
}

TEST(DatabaseProcedures, UpgradeCopyKeepsEveryRowAndValue) {
  test::TempDir dir;
  const std::string path = (dir / "ABB-M1M30-37.mdb").string();
  // An older layout: totals as Long, no "Sincronismo" in the bills, an extra old field.
  DatabaseSchema old = GetABBM1M30DatabaseSchema();
  DatabaseTableSchema& m = TableOf(old, "Medições");
  for (int i = 1; i <= 4; ++i) m.FieldTypes[i] = T::Long;
  DatabaseTableSchema& bills = TableOf(old, "Faturamentos");
  bills.FieldNames.pop_back();
  bills.FieldTypes.pop_back();
  bills.FieldSizes.pop_back();
  AddField(bills, "Antigo", T::Text, 10);
  ASSERT_TRUE(DatabaseCreate(path, old).ok());
  {
    DaoDatabase db = OpenDb(path);
    AddRow(db, "Configurações gerais",
           {{"Id", DaoValue("37")},
            {"Identificação", DaoValue("Bloco A")},
            {"Baud", DaoValue(9600)},
            {"Sincronismo - medições", DaoValue(45000.5)}});
    ASSERT_TRUE(db.BeginTrans().ok());
    for (int q = 1; q <= 300; ++q)
      AddRow(db, "Medições",
             {{"Data", DaoValue(DateTimeSerial(2021, 5, 2, 0, 0, 0) + q / 96.0)},
              {"Tot Ep+", DaoValue(1000 + q)},
              {"Tot Eq-", DaoValue(-q)}});
    ASSERT_TRUE(db.CommitTrans().ok());
    AddRow(
        db, "Faturamentos",
        {{"Data", DaoValue(DateSerial(2021, 5, 1))}, {"Faturamento", DaoValue("<a>1</a>")}, {"Antigo", DaoValue("x")}});
  }
  const DatabaseOpenResult r = DatabaseOpenOrCreate(path, GetABBM1M30DatabaseSchema(), true, {}, "37");
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(r.Message.find("Dados não copiados"), std::string::npos);

  DaoDatabase db = OpenDb(path);
  DaoResult<DaoRecordset> s = db.OpenRecordset("Configurações gerais");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s->RecordCount(), 1);
  EXPECT_EQ(s->Field("Identificação")->AsText(), "Bloco A");
  EXPECT_EQ(s->Field("Baud")->AsInt32(), 9600);
  EXPECT_EQ(s->Field("Sincronismo - medições")->AsDouble(), 0.0) << "marks rebuilt, dates reset";

  DaoResult<DaoRecordset> rows = db.OpenRecordset("Medições");
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(*rows->RecordCount(), 300);
  int q = 0;
  while (!rows->Eof()) {
    ++q;
    EXPECT_TRUE(SameSecond(rows->Field(0)->AsDate(), DateTimeSerial(2021, 5, 2, 0, 0, 0) + q / 96.0));
    EXPECT_EQ(rows->Field("Tot Ep+")->AsDouble(), 1000 + q);
    EXPECT_EQ(rows->Field("Tot Eq-")->AsDouble(), -q);
    EXPECT_EQ(rows->Field("Tot Ep-")->AsDouble(), 0);
    ASSERT_TRUE(rows->MoveNext().ok());
  }
  EXPECT_EQ(q, 300);
  EXPECT_EQ(*db.RecordCount("Medições - sincronismos"), 4);
  // A copy that kept everything owes the server nothing: it may send at once.
  EXPECT_EQ(*ReadFileRestore(db), FileRestore{});
  DaoResult<DaoRecordset> b = db.OpenRecordset("Faturamentos");
  EXPECT_EQ(b->Field("Faturamento")->AsText(), "<a>1</a>");
  EXPECT_EQ(b->Field("Sincronismo")->AsInt32(), 0);
}

TEST(DatabaseProcedures, UpgradeCountsWhatTheNewLayoutRefuses) {
  test::TempDir dir;
  const std::string path = (dir / "ABB-M1M30-5.mdb").string();
  DatabaseSchema old = GetABBM1M30DatabaseSchema();
  old[0].FieldSizes[4] = 200;                              // "Identificação" shrinks back to 100
  TableOf(old, "Log de conexão").FieldTypes[0] = T::Text;  // a key that becomes a Date
  TableOf(old, "Log de conexão").FieldSizes[0] = 20;
  old[0].FieldTypes[2] = T::Double;  // "Índice" becomes Long
  ASSERT_TRUE(DatabaseCreate(path, old).ok());
  {
    DaoDatabase db = OpenDb(path);
    AddRow(db, "Configurações gerais",
           {{"Id", DaoValue("5")}, {"Identificação", DaoValue(std::string(150, 'a'))}, {"Índice", DaoValue(1e12)}});
    AddRow(db, "Log de conexão", {{"Data", DaoValue("ontem")}});
    AddRow(db, "Log de conexão", {{"Data", DaoValue("hoje")}});
  }
  const DatabaseOpenResult r = DatabaseOpenOrCreate(path, GetABBM1M30DatabaseSchema(), true, {}, "5");
  ASSERT_TRUE(r.Ok) << r.Message;
  // Both text keys are refused by the Date key; the second row then collides.
  EXPECT_NE(r.Message.find("4 valores recusados, 1 registros descartados"), std::string::npos) << r.Message;
  EXPECT_TRUE(fs::exists(dir / "ABB-M1M30-5 bak (1).mdb")) << "the old file stays";
  DaoDatabase db = OpenDb(path);
  DaoResult<DaoRecordset> s = db.OpenRecordset("Configurações gerais");
  EXPECT_EQ(s->Field("Id")->AsText(), "5");
  EXPECT_EQ(s->Field("Identificação")->AsText(), "");
  // What the copy refused may be what the server still holds: it comes back
  // before anything is sent.
  const FileRestore owed = *ReadFileRestore(db);
  EXPECT_TRUE(owed.Pending);
  EXPECT_EQ(owed.Cause, RestoreCause::UpgradeLoss);
  EXPECT_FALSE(owed.GeneralLost);
}

TEST(DatabaseProcedures, MissingGeneralSettingsGetTheDefaultRowWithTheGivenId) {
  test::TempDir dir;
  const std::string path = (dir / "123456.mdb").string();
  DatabaseSchema old = GetUnitDatabaseSchema(0);
  old.erase(old.begin());
  ASSERT_TRUE(DatabaseCreate(path, old).ok());
  ASSERT_TRUE(DatabaseOpenOrCreate(path, GetUnitDatabaseSchema(0), true, {}, "123456-1").Ok);
  DaoDatabase db = OpenDb(path);
  DaoResult<DaoRecordset> s = db.OpenRecordset("Configurações gerais");
  ASSERT_EQ(*s->RecordCount(), 1);
  EXPECT_EQ(s->Field("Id")->AsText(), "123456-1");
  EXPECT_TRUE(s->Field("Habilitado")->AsBool());
  EXPECT_EQ(s->Field("Identificação")->AsText(), "Unidade desconhecida");
  EXPECT_EQ(s->Field("Conexão")->AsInt32(), 2);
  EXPECT_TRUE(s->Field("Auto-sincronismo - configurações")->AsBool());
  EXPECT_TRUE(s->Field("Auto-sincronismo - dados")->AsBool());
  // Other tables whose key is text get no invented row.
  EXPECT_EQ(*db.RecordCount("Medidor 1 - medições"), 0);
}

TEST(DatabaseProcedures, FailedUpgradeLeavesTheOldFileInPlace) {
  test::TempDir dir;
  const std::string path = (dir / "Circutor-CVM96-9.mdb").string();
  DatabaseSchema old = GetUnitDatabaseSchema(10);
  old[0].FieldTypes[1] = T::Double;  // outdated
  // Give "Medições" a mark table so that the rebuild packs it; one day of
  // 600 wide rows passes the 512,000-byte limit of a period.
  DatabaseSchema current = GetUnitDatabaseSchema(10);
  current.push_back(MakeMarkTable("Medições - sincronismos", "Medições", kSyncDays));
  old.push_back(current.back());
  ASSERT_TRUE(DatabaseCreate(path, old).ok());
  {
    DaoDatabase db = OpenDb(path);
    ASSERT_TRUE(db.BeginTrans().ok());
    DaoResult<DaoRecordset> rs = db.OpenRecordset("Medições");
    for (int i = 0; i < 600; ++i) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField(0, DaoValue(DateTimeSerial(2021, 5, 2, 1, 0, i))).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    rs->Close();
    ASSERT_TRUE(db.CommitTrans().ok());
  }
  const auto before = fs::file_size(path);
  const DatabaseOpenResult r = DatabaseOpenOrCreate(path, current, true);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Message.find("Não foi possível"), std::string::npos);
  EXPECT_EQ(fs::file_size(path), before);
  EXPECT_FALSE(fs::exists(dir / "Circutor-CVM96-9 bak (1).mdb"));
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());
  EXPECT_FALSE(DatabaseCheckTables(path, current).Matches);
}

TEST(DatabaseProcedures, AFileThatCannotBeOpenedIsLeftInPlace) {
  test::TempDir dir;
  const fs::path path = dir / "Configurações.mdb";
  fs::create_directory(path);  // exists, but no database can be opened there
  const DatabaseOpenResult r = DatabaseOpenOrCreate(path.string(), GetSettingsDatabaseSchema(), true);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Message.find("Não foi possível abrir o banco de dados"), std::string::npos) << r.Message;
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_FALSE(fs::exists(dir / "Configurações bak (1).mdb"));
}

TEST(DatabaseProcedures, ALockedFileIsNeitherSalvagedNorReplaced) {
  test::TempDir dir;
  const std::string path = (dir / "Configurações.mdb").string();
  FillLogTable(path, 50);
  std::string before;
  {
    std::ifstream in(path, std::ios::binary);
    before.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Another process holds the engine's exclusive lock on the file.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000;  // the engine's lock bytes
    lock.l_len = 512;
    if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0 || write(ready[1], "x", 1) != 1) _exit(1);
    for (;;) pause();
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const DatabaseOpenResult r = DatabaseOpenOrCreate(path, GetSettingsDatabaseSchema(), true);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Message.find("Não foi possível abrir o banco de dados"), std::string::npos) << r.Message;
  EXPECT_FALSE(fs::exists(dir / "Configurações bak (1).mdb"));
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == before);
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());
}

TEST(DatabaseProcedures, DamagedFileUnderFullCheckBecomesTheBackup) {
  test::TempDir dir;
  const std::string path = (dir / "Kron-MultK-77.mdb").string();
  std::ofstream(path, std::ios::binary) << std::string(5000, '\x5A');
  const DatabaseOpenResult r = DatabaseOpenOrCreate(path, GetUnitDatabaseSchema(32), true, {}, "77");
  EXPECT_TRUE(r.Ok) << r.Message;
  EXPECT_TRUE(fs::exists(dir / "Kron-MultK-77 bak (1).mdb"));
  EXPECT_TRUE(DatabaseCheckTables(path, GetUnitDatabaseSchema(32)).Matches);
}

TEST(DatabaseProcedures, RepairOpensSoundFilesAndEndsOnlyWhenImpossible) {
  test::TempDir dir;
  const std::string sound = (dir / "a.mdb").string();
  ASSERT_TRUE(DatabaseCreate(sound, GetSettingsDatabaseSchema()).ok());
  DatabaseRepairResult ok = DatabaseRepair(sound);
  EXPECT_TRUE(ok.Ok);
  EXPECT_TRUE(ok.Database.IsOpen());

  const std::string garbage = (dir / "b.mdb").string();
  std::ofstream(garbage, std::ios::binary) << std::string(4096, '\x7F');
  DatabaseRepairResult bad = DatabaseRepair(garbage);
  EXPECT_FALSE(bad.Ok);
  const std::string backup = (dir / "b bak (1).mdb").string();
  EXPECT_EQ(bad.FatalMessage, "Erro fatal! Não foi possível reparar o banco de dados \"" + garbage +
                                  "\". Ele foi salvo com o nome \"" + backup + "\".\r\n\r\nO Sistema será encerrado.");
  EXPECT_TRUE(fs::exists(backup));

  // Damage that compaction mends: a broken free-page list, the rows intact.
  const std::string mendable = (dir / "c.mdb").string();
  FillLogTable(mendable, 3000);
  {
    DaoDatabase db = OpenDb(mendable);
    DaoResult<DaoRecordset> rs = db.OpenRecordset("Log de conexão");
    ASSERT_TRUE(db.BeginTrans().ok());
    for (int i = 0; i < 2000; ++i) {
      ASSERT_TRUE(rs->Delete().ok());
      ASSERT_TRUE(rs->MoveNext().ok());
    }
    rs->Close();
    ASSERT_TRUE(db.CommitTrans().ok());
  }
  ASSERT_TRUE(BreakFreeList(mendable));
  ASSERT_FALSE(DaoDatabase::Open(mendable, {.verify = true}).ok());
  DatabaseRepairResult mended = DatabaseRepair(mendable);
  ASSERT_TRUE(mended.Ok) << mended.FatalMessage;
  EXPECT_EQ(*mended.Database.RecordCount("Log de conexão"), 1000);
  EXPECT_EQ(mended.Message, "O banco de dados \"" + mendable +
                                "\" estava danificado e foi reparado. Ele foi salvo com o nome \"" +
                                (dir / "c bak (1).mdb").string() + "\".");
}

// Rows of a file cut short are salvaged; only those on the lost pages are missing.
void ExpectSalvagedLog(DaoDatabase& db) {
  DaoResult<DaoRecordset> rs = db.OpenRecordset("Log de conexão");
  ASSERT_TRUE(rs.ok());
  const long long n = *rs->RecordCount();
  EXPECT_GT(n, 1000);
  EXPECT_LT(n, 3000);
  while (!rs->Eof()) {
    const double day = rs->Field(0)->AsDate() - DateSerial(2020, 1, 1);
    EXPECT_EQ(day, std::floor(day));
    EXPECT_EQ(rs->Field("Resultado")->AsText(), std::string(40, 'r'));
    ASSERT_TRUE(rs->MoveNext().ok());
  }
}

TEST(DatabaseProcedures, TruncatedFileIsRepairedAndKeptAsBackup) {
  test::TempDir dir;
  const std::string truncated = (dir / "d.mdb").string();
  FillLogTable(truncated, 3000);
  fs::resize_file(truncated, fs::file_size(truncated) * 2 / 3);
  const auto cutSize = fs::file_size(truncated);
  fs::copy_file(truncated, dir / "e.mdb");

  DatabaseRepairResult cut = DatabaseRepair(truncated);
  ASSERT_TRUE(cut.Ok) << cut.FatalMessage;
  ExpectSalvagedLog(cut.Database);
  const std::string backup = (dir / "d bak (1).mdb").string();
  EXPECT_EQ(fs::file_size(backup), cutSize) << "the damaged original, untouched";
  EXPECT_EQ(cut.Message.rfind("O banco de dados \"" + truncated +
                                  "\" estava danificado e foi reparado. Ele foi salvo com o nome \"" + backup +
                                  "\". Dados não recuperados: ",
                              0),
            0u)
      << cut.Message;
  EXPECT_TRUE(DatabaseCheckTables(truncated, GetSettingsDatabaseSchema()).Matches);

  // What was lost is in no readable file: the backup is the cut file.
  EXPECT_EQ(cut.Message.find("permanecem no backup"), std::string::npos) << cut.Message;
  EXPECT_NE(cut.Message.find("o backup é o arquivo danificado, como estava"), std::string::npos) << cut.Message;

  // Under a full check the same file is repaired, not replaced by an empty one.
  const std::string checked = (dir / "e.mdb").string();
  const DatabaseOpenResult r = DatabaseOpenOrCreate(checked, GetSettingsDatabaseSchema(), true);
  EXPECT_TRUE(r.Ok);
  EXPECT_NE(r.Message.find("estava danificado e foi reparado"), std::string::npos) << r.Message;
  EXPECT_TRUE(fs::exists(dir / "e bak (1).mdb"));
  DaoDatabase db = OpenDb(checked);
  ExpectSalvagedLog(db);
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());
}

// A file of an older layout, cut short: the repaired copy is brought to the
// current layout and takes the file's place once, so the one damage leaves
// one backup (the cut file as it was) and one log line that says so.
TEST(DatabaseProcedures, ADamagedOutdatedFileLeavesOneBackup) {
  test::TempDir dir;
  const std::string path = (dir / "f.mdb").string();
  const DatabaseSchema current = GetSettingsDatabaseSchema();
  DatabaseSchema old = current;
  // A field under the name an older version gave it.
  DatabaseTableSchema& older = *(old.end() - (old.back().TableName == "Log de conexão" ? 2 : 1));
  older.FieldNames.back() += " (antigo)";
  ASSERT_TRUE(DatabaseCreate(path, old).ok());
  ASSERT_NO_FATAL_FAILURE(AddLogRows(path, 3000));
  fs::resize_file(path, fs::file_size(path) * 2 / 3);
  const auto cutSize = fs::file_size(path);

  DatabaseOpenResult r = DatabaseOpenOrCreate(path, current, true);
  ASSERT_TRUE(r.Ok) << r.Message;
  const std::string backup = (dir / "f bak (1).mdb").string();
  EXPECT_EQ(fs::file_size(backup), cutSize) << "the cut file, as it was";
  EXPECT_FALSE(fs::exists(dir / "f bak (2).mdb")) << r.Message;
  EXPECT_EQ(r.Message.rfind("O banco de dados \"" + path +
                                "\" estava danificado e foi reparado. Ele foi salvo com o nome \"" + backup +
                                "\". Dados não recuperados: ",
                            0),
            0u)
      << r.Message;
  EXPECT_NE(r.Message.find("O conteúdo reparado estava desatualizado"), std::string::npos) << r.Message;
  EXPECT_EQ(r.Message.find("estava desatualizado. Ele foi salvo"), std::string::npos) << r.Message;
  EXPECT_EQ(r.UpgradeBackup, backup);
  EXPECT_TRUE(DatabaseCheckTables(path, current).Matches);
  DaoDatabase db = OpenDb(path);
  ExpectSalvagedLog(db);

  // Old data is converted from what the repair kept: the backup is the cut
  // file, which the engine refuses. The copy goes with the result.
  ASSERT_TRUE(r.OldContent);
  EXPECT_NE(*r.OldContent, backup);
  {
    DaoResult<DaoDatabase> kept = DaoDatabase::Open(*r.OldContent, {.verify = true, .readOnly = true});
    ASSERT_TRUE(kept.ok()) << kept.status().description();
    ExpectSalvagedLog(*kept);
    EXPECT_TRUE(kept->FindTable(older.TableName).ok());
  }
  const std::string kept = *r.OldContent;
  r.OldContent.reset();
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());
}

// A file cut short whose repair lost whole tables, their definitions with
// them: they are made again empty, so the repaired file is whole in its
// layout and not taken for an outdated one. One backup, one line naming them.
TEST(DatabaseProcedures, TablesARepairLostWholeAreMadeAgainEmpty) {
  test::TempDir dir;
  const std::string path = (dir / "g.mdb").string();
  const DatabaseSchema current = GetSettingsDatabaseSchema();
  DatabaseSchema cut = current;
  const std::vector<std::string> lost = {cut[1].TableName, cut[2].TableName};
  cut.erase(cut.begin() + 1, cut.begin() + 3);
  ASSERT_TRUE(DatabaseCreate(path, cut).ok());
  ASSERT_NO_FATAL_FAILURE(AddLogRows(path, 3000));
  fs::resize_file(path, fs::file_size(path) * 2 / 3);
  const auto cutSize = fs::file_size(path);

  const DatabaseOpenResult r = DatabaseOpenOrCreate(path, current, true);
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(fs::file_size(dir / "g bak (1).mdb"), cutSize);
  EXPECT_FALSE(fs::exists(dir / "g bak (2).mdb"));
  EXPECT_EQ(r.Message.find("desatualizado"), std::string::npos) << r.Message;
  for (const std::string& t : lost)
    EXPECT_NE(r.Message.find(", tabela \"" + t + "\" perdida por inteiro (recriada vazia)"), std::string::npos)
        << r.Message;
  EXPECT_NE(r.Message.find("eles não estão em nenhum arquivo legível"), std::string::npos) << r.Message;
  EXPECT_TRUE(r.RepairLoss.LostData());
  EXPECT_TRUE(r.UpgradeBackup.empty());
  EXPECT_FALSE(r.OldContent);
  EXPECT_TRUE(DatabaseCheckTables(path, current).Matches);
  DaoDatabase db = OpenDb(path);
  for (const std::string& t : lost) EXPECT_EQ(*db.RecordCount(t), 0) << t;
  ExpectSalvagedLog(db);
  EXPECT_TRUE(LeftoverWorkFiles(dir.path()).empty());
}

TEST(DatabaseProcedures, AnEngineTooOldIsFatal) {
  EXPECT_EQ(DatabaseEngineFatalMessage(3034000),
            "Erro fatal! Versão incorreta do DAO.\r\n\r\nO Sistema será encerrado.");
  EXPECT_EQ(DatabaseEngineFatalMessage(kDaoMinimumEngineVersion), "");
  EXPECT_EQ(DatabaseEngineFatalMessage(DaoEngineVersion()), "") << "the engine the program is built with";
}

TEST(DatabaseProcedures, SynchronizeRebuildsMarksAndResetsDates) {
  test::TempDir dir;
  const std::string path = (dir / "ABB-M1M30-3.mdb").string();
  const DatabaseSchema schema = GetABBM1M30DatabaseSchema();
  ASSERT_TRUE(DatabaseCreate(path, schema).ok());
  const double may2 = DateSerial(2021, 5, 2);
  {
    DaoDatabase db = OpenDb(path);
    AddRow(db, "Configurações gerais",
           {{"Id", DaoValue("3")},
            {"Sincronismo - faturamentos", DaoValue(44000.0)},
            {"Início de sincronização - medições", DaoValue(44001.0)}});
    ASSERT_TRUE(db.BeginTrans().ok());
    AddRow(db, "Medições", {{"Data", DaoValue(DateSerial(2000, 1, 1))}});               // deleted
    AddRow(db, "Medições", {{"Data", DaoValue(DateTimeSerial(1999, 5, 1, 3, 0, 0))}});  // deleted
    for (int q = 1; q <= 96; ++q)
      AddRow(db, "Medições", {{"Data", DaoValue(may2 + q / 96.0)}, {"Tot Ep+", DaoValue(q * 1.5)}});
    AddRow(db, "Medições", {{"Data", DaoValue(DateTimeSerial(2021, 5, 5, 0, 7, 29))}});
    AddRow(db, "Medições - sincronismos", {{"Dia", DaoValue(1)}, {"Sincronismo", DaoValue(1)}});
    ASSERT_TRUE(db.CommitTrans().ok());
  }
  std::vector<std::string> lines;
  ASSERT_TRUE(DatabaseSynchronize(path, schema, [&](const std::string& l) { lines.push_back(l); }).ok());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Sincronizando o banco de dados \"ABB-M1M30-3.mdb\" ...");
  EXPECT_EQ(lines.back(), "Sincronizando o banco de dados \"ABB-M1M30-3.mdb\" (100%)");

  DaoDatabase db = OpenDb(path);
  EXPECT_EQ(*db.RecordCount("Medições"), 97);
  DaoResult<DaoRecordset> s = db.OpenRecordset("Configurações gerais");
  EXPECT_EQ(s->Field("Sincronismo - faturamentos")->AsDouble(), 0.0);
  EXPECT_EQ(s->Field("Início de sincronização - medições")->AsDouble(), 0.0);

  // The expected mark of 2 May: its 96 rows packed as the drivers pack them.
  ByteString day;
  for (int q = 1; q <= 96; ++q) {
    AppendSyncPacking(day, T::Date, may2 + q / 96.0);
    AppendSyncPacking(day, T::Single, q * 1.5);
    for (int i = 0; i < 3; ++i) AppendSyncPacking(day, T::Single, 0);
  }
  DaoResult<DaoRecordset> marks = db.OpenRecordset("Medições - sincronismos");
  ASSERT_EQ(*marks->RecordCount(), 2);
  const std::int32_t dayNumber = static_cast<std::int32_t>(may2 - kSyncEpochSerial);
  EXPECT_EQ(marks->Field(0)->AsInt32(), dayNumber);
  EXPECT_EQ(marks->Field(1)->AsInt32(), SyncMarkOf(day));
  ASSERT_TRUE(marks->MoveNext().ok());
  EXPECT_EQ(marks->Field(0)->AsInt32(), dayNumber + 2) << "00:07:29 of 5 May is the mark of 4 May";
}

// A mark table of 5-minute data is rebuilt by its own window, not by 00:07:30.
TEST(DatabaseProcedures, SynchronizeRebuildsDaysByTheTablesWindow) {
  test::TempDir dir;
  const std::string path = (dir / "PM-ION-00000001.mdb").string();
  const DatabaseSchema schema = GetUnitDatabaseSchema(200);
  ASSERT_TRUE(DatabaseCreate(path, schema).ok());
  const double may2 = DateSerial(2021, 5, 2);
  {
    DaoDatabase db = OpenDb(path);
    ASSERT_TRUE(db.BeginTrans().ok());
    // 23:55, 00:00 (day before), 00:05 (next day).
    for (int n : {-1, 0, 1}) AddRow(db, "Medições", {{"Data", DaoValue(may2 + 1 + n / 288.0)}, {"Ep+", DaoValue(n)}});
    ASSERT_TRUE(db.CommitTrans().ok());
  }
  ASSERT_TRUE(DatabaseSynchronize(path, schema).ok());
  ByteString first, second;
  for (int n : {-1, 0, 1}) {
    ByteString& day = n < 1 ? first : second;
    AppendSyncPacking(day, T::Date, may2 + 1 + n / 288.0);
    AppendSyncPacking(day, T::Single, n);
    for (int i = 0; i < 9; ++i) AppendSyncPacking(day, T::Single, 0);
  }
  DaoDatabase db = OpenDb(path);
  DaoResult<DaoRecordset> marks = db.OpenRecordset("Medições - sincronismos");
  ASSERT_EQ(*marks->RecordCount(), 2);
  const std::int32_t dayNumber = static_cast<std::int32_t>(may2 - kSyncEpochSerial);
  EXPECT_EQ(marks->Field(0)->AsInt32(), dayNumber);
  EXPECT_EQ(marks->Field(1)->AsInt32(), SyncMarkOf(first));
  ASSERT_TRUE(marks->MoveNext().ok());
  EXPECT_EQ(marks->Field(0)->AsInt32(), dayNumber + 1);
  EXPECT_EQ(marks->Field(1)->AsInt32(), SyncMarkOf(second));
}

TEST(DatabaseProcedures, SynchronizeOfEmptyTablesEndsAtHundredPercent) {
  test::TempDir dir;
  const std::string path = (dir / "000123.mdb").string();
  ASSERT_TRUE(DatabaseCreate(path, GetUnitDatabaseSchema(0)).ok());
  std::vector<std::string> lines;
  ASSERT_TRUE(DatabaseSynchronize(
                  path, GetUnitDatabaseSchema(0), [&](const std::string& l) { lines.push_back(l); }, "Registrador")
                  .ok());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Sincronizando o banco de dados \"Registrador\" ...");
  EXPECT_EQ(lines[1], "Sincronizando o banco de dados \"Registrador\" (100%)");
}

// What the file holds of the server's copies outlives a rebuild of the marks
// and an upgrade of the layout: a day the server holds more of keeps the
// server's records as sent and its mark; a row the server sent under another
// day stays known as such; a day of the server's rows alone stays held under
// the mark the rebuild gives it while the unit's readings had not changed it,
// and is let go once they had.
TEST(DatabaseProcedures, HeldServerCopiesOutliveARebuildAndAnUpgrade) {
  for (const bool upgrade : {false, true}) {
    SCOPED_TRACE(upgrade ? "upgrade" : "rebuild");
    test::TempDir dir;
    const std::string path = (dir / "ABB-M1M30-37.mdb").string();
    DatabaseSchema old = GetABBM1M30DatabaseSchema();
    if (upgrade) old.pop_back();
    ASSERT_TRUE(DatabaseCreate(path, old).ok());
    const std::int32_t day = SyncDayNumber(DateSerial(2024, 1, 1) + 0.5);
    const std::vector<std::string> sent{std::string("\x01\x01\x18\x02\x00\x00\x07", 7),
                                        std::string("\x17\x01\x18\x02\x00\x00\x08", 7)};
    {
      DaoDatabase db = OpenDb(path);
      for (std::int32_t d = day; d < day + 3; ++d)
        AddRow(db, "Medições", {{"Data", DaoValue(kSyncEpochSerial + d + 2.0 / 24)}});
      // The unit's marks before: the second day as the server's row left it, the third changed since.
      AddRow(db, "Medições - sincronismos", {{"Dia", DaoValue(day + 1)}, {"Sincronismo", DaoValue(0x0101)}});
      AddRow(db, "Medições - sincronismos", {{"Dia", DaoValue(day + 2)}, {"Sincronismo", DaoValue(0x0202)}});
      ASSERT_TRUE(WriteServerHeld(db, "Medições - sincronismos", day, ServerHeldPeriod{day, 0x1111, false}).ok());
      ASSERT_TRUE(WriteServerHeld(db, "Medições - sincronismos", day + 1, ServerHeldPeriod{day + 1, 0x0101, true}).ok());
      ASSERT_TRUE(WriteServerHeld(db, "Medições - sincronismos", day + 2, ServerHeldPeriod{day + 2, 0x0999, true}).ok());
      // The server's copy of the first day as it sent it, a record of no date among them.
      ASSERT_TRUE(WriteServerRecords(db, "Medições - sincronismos", day, sent).ok());
      ASSERT_TRUE(AddElsewhere(db, "Medições - sincronismos", day + 1, {kSyncEpochSerial + day + 1 + 2.0 / 24}).ok());
    }
    if (upgrade) {
      const DatabaseOpenResult r = DatabaseOpenOrCreate(path, GetABBM1M30DatabaseSchema(), true, {}, "37");
      ASSERT_TRUE(r.Ok) << r.Message;
      ASSERT_FALSE(r.UpgradeBackup.empty());
    } else {
      ASSERT_TRUE(DatabaseSynchronize(path, GetABBM1M30DatabaseSchema()).ok());
    }
    DaoDatabase db = OpenDb(path);
    DaoResult<DaoRecordset> marks = db.OpenRecordset("Medições - sincronismos");
    ASSERT_TRUE(marks.ok());
    ASSERT_TRUE(marks->Seek(DaoSeek::Equal, {DaoValue(day + 1)}).ok());
    ASSERT_FALSE(marks->NoMatch());
    const std::int32_t rebuilt = marks->Field("Sincronismo")->AsInt32() & 0xFFFF;
    ASSERT_NE(rebuilt, 0x0101) << "the rebuild gave the day another mark";
    DaoResult<std::vector<ServerHeldPeriod>> held = ReadServerHeld(db, "Medições - sincronismos", 0);
    ASSERT_TRUE(held.ok());
    ASSERT_EQ(held->size(), upgrade ? 2u : 3u);
    EXPECT_EQ((*held)[0].Period, day);
    EXPECT_EQ((*held)[0].Mark, 0x1111) << "the server's mark";
    EXPECT_FALSE((*held)[0].Alone);
    EXPECT_TRUE((*held)[0].CopyKept);
    DaoResult<ServerCopy> copy = ReadServerCopy(db, "Medições - sincronismos", day);
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(copy->Records, sent) << "the server's records as it sent them";
    DaoResult<ServerCopy> other = ReadServerCopy(db, "Medições - sincronismos", day + 1);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other->Elsewhere, std::vector<double>{kSyncEpochSerial + day + 1 + 2.0 / 24});
    EXPECT_EQ((*held)[1].Period, day + 1);
    EXPECT_EQ((*held)[1].Mark, rebuilt);
    EXPECT_TRUE((*held)[1].Alone);
    if (!upgrade) {
      EXPECT_EQ((*held)[2].Mark, 0x0999) << "changed by the unit's readings: no longer held";
    }
  }
}

}  // namespace
}  // namespace vexor
