// The restore from the server a unit file owes after a loss, as the file keeps it.
#include "units/framework/ServerRestore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "common/DaySerial.h"
#include "support/CommandOutput.h"
#include "support/TempDir.h"
#include "support/UnitFileCut.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/UnitSettingsSchema.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor {
namespace {

// Each unit of a file restores its own copy; a new loss starts every unit
// again and adds what it took to what an earlier one took.
TEST(ServerRestore, EachUnitOfTheFileRestoresOnceAndANewLossStartsThemAgain) {
  test::TempDir dir;
  DaoResult<DaoDatabase> db = DaoDatabase::Create((dir.path() / "u.mdb").string());
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(*ReadFileRestore(*db), FileRestore{});
  EXPECT_FALSE(*ServerRestorePending(*db, "123456-1"));

  ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::Repair, {"Medidor 1 - configurações"}).ok());
  ASSERT_TRUE(SetReadAgainPending(*db, true).ok());
  for (const char* id : {"123456-1", "123456-2"}) EXPECT_TRUE(*ServerRestorePending(*db, id)) << id;

  const RestoreCounts back{.Days = 3, .Months = 1, .DatedSettings = 2};
  ASSERT_TRUE(EndServerRestore(*db, "123456-1", back, 46000.5).ok());
  EXPECT_FALSE(*ServerRestorePending(*db, "123456-1"));
  EXPECT_TRUE(*ServerRestorePending(*db, "123456-2")) << "the other meter's copy is its own";
  const UnitRestore done = *ReadUnitRestore(*db, "123456-1");
  EXPECT_TRUE(done.Done);
  EXPECT_EQ(done.Restored, back);
  EXPECT_FALSE(done.Told);
  ASSERT_TRUE(MarkRestoreTold(*db, "123456-1").ok());
  EXPECT_TRUE(ReadUnitRestore(*db, "123456-1")->Told);

  ASSERT_TRUE(NoteRestoreNotRun(*db, "123456-2", "sem permissão de leitura no servidor").ok());
  EXPECT_EQ(ReadUnitRestore(*db, "123456-2")->NotRun, "sem permissão de leitura no servidor");
  EXPECT_TRUE(*ServerRestorePending(*db, "123456-2"));

  // A second loss before the first was restored everywhere: both tables
  // named, the first cause kept, the read-again request kept, every unit again.
  ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::UpgradeLoss, {"Faturamentos"}, true).ok());
  const FileRestore file = *ReadFileRestore(*db);
  EXPECT_TRUE(file.Pending);
  EXPECT_EQ(file.Cause, RestoreCause::Repair);
  EXPECT_EQ(file.Lost, (std::vector<std::string>{"Medidor 1 - configurações", "Faturamentos"}));
  EXPECT_TRUE(file.GeneralLost);
  EXPECT_TRUE(file.ReadAgain);
  EXPECT_TRUE(*ServerRestorePending(*db, "123456-1"));

  ASSERT_TRUE(SetReadAgainPending(*db, false).ok());
  EXPECT_FALSE(ReadFileRestore(*db)->ReadAgain);
  EXPECT_TRUE(ReadFileRestore(*db)->Pending) << "the reading again ends alone";
}

// A file of the layout that held periods after a repair instead: the held
// periods become a restore owed (its read-again request, the row of an
// empty table name, kept), the old table goes, and a second pass finds
// nothing to convert.
TEST(ServerRestore, HeldPeriodsOfAnOlderFileBecomeARestoreOwed) {
  for (const bool readAgain : {false, true}) {
    SCOPED_TRACE(readAgain ? "with a read-again request" : "periods only");
    test::TempDir dir;
    DaoResult<DaoDatabase> db = DaoDatabase::Create((dir.path() / "u.mdb").string());
    ASSERT_TRUE(db.ok());
    EXPECT_FALSE(*ConvertHeldPeriods(*db)) << "a file without the table converts nothing";
    DaoTableDef held;
    held.name = "Sincronismos retidos";
    held.fields = {DaoFieldDef("Tabela", DaoType::Text, 64), DaoFieldDef("Período", DaoType::Long),
                   DaoFieldDef("Antes", DaoType::Long), DaoFieldDef("Depois", DaoType::Long)};
    held.keyFieldCount = 2;
    ASSERT_TRUE(db->CreateTable(held).ok());
    {
      DaoResult<DaoRecordset> rs = db->OpenRecordset("Sincronismos retidos");
      ASSERT_TRUE(rs.ok());
      std::vector<std::pair<std::string, std::int32_t>> rows{{"Medidor 1 - medições", 45000}};
      if (readAgain) rows.emplace_back("", 0);
      for (const auto& [table, period] : rows) {
        ASSERT_TRUE(rs->AddNew().ok());
        ASSERT_TRUE(rs->SetField("Tabela", DaoValue(table)).ok());
        ASSERT_TRUE(rs->SetField("Período", DaoValue(period)).ok());
        ASSERT_TRUE(rs->Update().ok());
      }
    }
    ASSERT_TRUE(*ConvertHeldPeriods(*db));
    EXPECT_FALSE(db->FindTable("Sincronismos retidos").ok());
    const FileRestore file = *ReadFileRestore(*db);
    EXPECT_TRUE(file.Pending);
    EXPECT_EQ(file.Cause, RestoreCause::Repair);
    EXPECT_EQ(file.ReadAgain, readAgain);
    EXPECT_TRUE(*ServerRestorePending(*db, "123456-1"));
    EXPECT_FALSE(*ConvertHeldPeriods(*db));
  }
}

// What the user typed at a Salvar since the loss is kept per unit until a
// loss takes the general settings again; a table made before it had the
// field reads as no statement and takes one.
TEST(ServerRestore, GeneralSettingsStatedAtASalvarLastUntilTheyAreLostAgain) {
  test::TempDir dir;
  const std::string path = (dir.path() / "u.mdb").string();
  DaoResult<DaoDatabase> db = DaoDatabase::Create(path);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(StateGeneralSettings(*db, "123456-1", {"Identificação"}).ok());
  EXPECT_TRUE(ReadFileRestore(*db)->GeneralStated.empty()) << "nothing owed, nothing to keep";

  ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::Repair, {"Configurações gerais"}, true).ok());
  ASSERT_TRUE(db->DeleteField("Restauração do servidor", "Configurações gerais digitadas").ok());
  EXPECT_TRUE(ReadFileRestore(*db)->GeneralStated.empty());
  ASSERT_TRUE(StateGeneralSettings(*db, "123456-1", {"Identificação", "Porta"}).ok());
  ASSERT_TRUE(StateGeneralSettings(*db, "123456-1", {"Porta", "Empresa"}).ok());
  ASSERT_TRUE(StateGeneralSettings(*db, "123456-2", {"Baud"}).ok());
  EXPECT_EQ(GeneralStatedColumns(*ReadFileRestore(*db), "123456-1"),
            (std::vector<std::string>{"Identificação", "Porta", "Empresa"}));
  EXPECT_EQ(GeneralStatedColumns(*ReadFileRestore(*db), "123456-2"), std::vector<std::string>{"Baud"});

  ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::Repair, {"Medições"}).ok());
  EXPECT_EQ(GeneralStatedColumns(*ReadFileRestore(*db), "123456-1").size(), 3u) << "a loss of rows keeps them";
  ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::Repair, {"Configurações gerais"}, true).ok());
  EXPECT_TRUE(ReadFileRestore(*db)->GeneralStated.empty()) << "the row that held them is gone";
}

// Where the state comes from: a file created new, a repair's rebuild, an
// upgrade that lost something; and an ordinary upgrade carries it unchanged.
// A unit file's layout: its general settings with their sync dates, days and their marks.
DatabaseSchema UnitSchema() {
  DatabaseTableSchema general = MakeTable("Configurações gerais", {{"Id", SchemaType::Text, 50}});
  AddSyncFields(general, {"Sincronismo - medições", "Início de sincronização - medições"}, SyncDates::ResetOnRebuild);
  return {general, MakeTable("Medições", {{"Data", SchemaType::Date}, {"Valor", SchemaType::Long}}),
          MakeMarkTable("Medições - sincronismos", "Medições", kSyncDays)};
}

TEST(ServerRestore, ANewFileARepairAndALossyUpgradeOweItAndAnUpgradeCarriesIt) {
  test::TempDir dir;
  const DatabaseSchema schema = UnitSchema();
  ASSERT_TRUE(KeepsServerCopy(schema));
  EXPECT_FALSE(KeepsServerCopy(GetSettingsDatabaseSchema())) << "only unit files owe the server";

  const std::string created = (dir.path() / "000001.mdb").string();
  ASSERT_TRUE(DatabaseOpenOrCreate(created, schema, false).Ok);
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(created);
    ASSERT_TRUE(db.ok());
    const FileRestore f = *ReadFileRestore(*db);
    EXPECT_TRUE(f.Pending);
    EXPECT_EQ(f.Cause, RestoreCause::NewFile);
    EXPECT_TRUE(*ServerRestorePending(*db, "000001-1"));
    ASSERT_TRUE(DaoRunInTransaction(*db, [](DaoDatabase& d) {
                  return EndServerRestore(d, "000001-1", {.Days = 4}, 46000);
                }).ok());
  }

  // The repair's rebuild owes it in its own transaction, with the tables named.
  ASSERT_TRUE(DatabaseSynchronizeAfterRepair(created, schema, {}, {"Medidor 1 - configurações"}).ok());
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(created);
    ASSERT_TRUE(db.ok());
    const FileRestore f = *ReadFileRestore(*db);
    EXPECT_EQ(f.Cause, RestoreCause::Repair);
    EXPECT_EQ(f.Lost, std::vector<std::string>{"Medidor 1 - configurações"});
    EXPECT_TRUE(f.ReadAgain);
    EXPECT_TRUE(*ServerRestorePending(*db, "000001-1"));
    ASSERT_TRUE(DaoRunInTransaction(*db, [](DaoDatabase& d) {
                  return EndServerRestore(d, "000001-2", {.Months = 1}, 46001);
                }).ok());
  }

  // An upgrade of the layout (one field of the schema's first table renamed
  // makes the file outdated) carries the state as it was.
  DatabaseSchema newer = schema;
  newer[1].FieldNames.back() += " novo";
  const DatabaseOpenResult up = DatabaseOpenOrCreate(created, newer, true);
  ASSERT_TRUE(up.Ok) << up.Message;
  ASSERT_FALSE(up.UpgradeBackup.empty());
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(created);
    ASSERT_TRUE(db.ok());
    const FileRestore f = *ReadFileRestore(*db);
    EXPECT_TRUE(f.Pending);
    EXPECT_EQ(f.Cause, RestoreCause::Repair);
    EXPECT_EQ(f.Lost, std::vector<std::string>{"Medidor 1 - configurações"});
    EXPECT_TRUE(*ServerRestorePending(*db, "000001-1"));
    EXPECT_FALSE(*ServerRestorePending(*db, "000001-2"));
    EXPECT_EQ(ReadUnitRestore(*db, "000001-2")->Restored.Months, 1);
  }

  // An ordinary upgrade of a file that owes nothing leaves it owing nothing.
  const std::string sound = (dir.path() / "000002.mdb").string();
  ASSERT_TRUE(DatabaseCreate(sound, schema).ok());
  ASSERT_TRUE(DatabaseOpenOrCreate(sound, newer, true).Ok);
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(sound);
    ASSERT_TRUE(db.ok());
    EXPECT_FALSE(ReadFileRestore(*db)->Pending);
  }
}

// A repair's loss not yet told stays in the file until the loader tells it:
// through a later loss, into an upgrade's new file, and in a table made
// before the file kept it.
TEST(ServerRestore, ARepairsUntoldLossStaysUntilItIsTold) {
  test::TempDir dir;
  const std::string path = (dir.path() / "000003.mdb").string();
  const std::string line = "O banco de dados \"000003.mdb\" estava danificado e foi reparado.";
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Create(path);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::Repair, {"Faturamentos"}).ok());
  }
  ASSERT_TRUE(test::RunCommand("/usr/bin/sqlite3 '" + path +
                               "' 'ALTER TABLE \"Restauração do servidor\" DROP COLUMN \"Reparo não informado\"'")
                  .Ok());
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(ReadFileRestore(*db)->RepairUntold, "") << "an older table reads as told";
  ASSERT_TRUE(DaoRunInTransaction(*db, [&](DaoDatabase& d) { return NoteRepairUntold(d, line); }).ok());
  EXPECT_EQ(ReadFileRestore(*db)->RepairUntold, line);
  ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::UpgradeLoss, {"Medições"}).ok());
  EXPECT_EQ(ReadFileRestore(*db)->RepairUntold, line) << "a later loss keeps it";

  const std::string upgraded = (dir.path() / "000004.mdb").string();
  {
    DaoResult<DaoDatabase> to = DaoDatabase::Create(upgraded);
    ASSERT_TRUE(to.ok());
    ASSERT_TRUE(DaoRunInTransaction(*to, [&](DaoDatabase& d) { return CopyServerRestore(path, d); }).ok());
    EXPECT_EQ(ReadFileRestore(*to)->RepairUntold, line);
  }

  ASSERT_TRUE(DaoRunInTransaction(*db, [](DaoDatabase& d) { return EndRepairUntold(d); }).ok());
  const FileRestore told = *ReadFileRestore(*db);
  EXPECT_EQ(told.RepairUntold, "");
  EXPECT_TRUE(told.Pending) << "the restore is still owed";
}

// A rebuild that fails after a repair (here a day past what one mark may
// pack) rolls back, but the file owes the restore all the same, marked in a
// transaction of its own; the failure is still returned.
TEST(ServerRestore, ARepairWhoseRebuildFailsStillOwesIt) {
  test::TempDir dir;
  const DatabaseSchema schema = UnitSchema();
  const std::string path = (dir.path() / "000002.mdb").string();
  ASSERT_TRUE(DatabaseCreate(path, schema).ok());
  ASSERT_TRUE(test::RunCommand("/usr/bin/sqlite3 '" + path +
                               "' \"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                               "INSERT INTO \\\"Medições\\\"(\\\"Data\\\", \\\"Valor\\\") "
                               "SELECT 46000.1 + i / 1000000.0, i FROM n\"")
                  .Ok());
  EXPECT_FALSE(DatabaseSynchronizeAfterRepair(path, schema, {}, {"Configurações gerais"}, true).ok());
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(*db->RecordCount("Medições - sincronismos"), 0) << "the rebuild rolled back";
  const FileRestore f = *ReadFileRestore(*db);
  EXPECT_TRUE(f.Pending);
  EXPECT_EQ(f.Cause, RestoreCause::Repair);
  EXPECT_EQ(f.Lost, std::vector<std::string>{"Configurações gerais"});
  EXPECT_TRUE(f.GeneralLost);
  EXPECT_TRUE(f.ReadAgain);
  EXPECT_TRUE(*ServerRestorePending(*db, "000002-1"));
}

// A value this file never writes in its record (crafted, or left by a
// damage) never reads as "nothing owed": the file owes the restore and the
// record is named among what was lost; a later loss writes it anew.
TEST(ServerRestore, ARecordThatDoesNotReadAsWrittenOwesTheRestoreAndSaysSo) {
  test::TempDir dir;
  const std::string restore = "\\\"Restauração do servidor\\\"";
  struct Case {
    const char* name;
    const char* sql;  // on a file whose unit 000001-1 restored everything
    bool fileOwes;    // the file's row itself does not read
  } cases[] = {
      {"a text in the file's flag", "UPDATE @ SET \\\"Pendente\\\" = 'sim' WHERE \\\"Id\\\" = ''", true},
      {"a flag of 2", "UPDATE @ SET \\\"Ler novamente\\\" = 2 WHERE \\\"Id\\\" = ''", true},
      {"an unknown cause", "UPDATE @ SET \\\"Motivo\\\" = 9 WHERE \\\"Id\\\" = ''", true},
      {"a table of another layout, a row without a key",
       "DROP TABLE @; CREATE TABLE @(\\\"Id\\\" TEXT PRIMARY KEY, \\\"Pendente\\\" TEXT); INSERT INTO @ VALUES (NULL, '0')",
       true},
      {"a count past 2^32", "UPDATE @ SET \\\"Dias\\\" = 4294967301 WHERE \\\"Id\\\" = '000001-1'", false},
      {"a date that is a text", "UPDATE @ SET \\\"Concluída em\\\" = 'ontem' WHERE \\\"Id\\\" = '000001-1'", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path() / ("f" + std::to_string(n++) + ".mdb")).string();
    {
      DaoResult<DaoDatabase> db = DaoDatabase::Create(path);
      ASSERT_TRUE(db.ok());
      ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::Repair, {"Medições"}).ok());
      ASSERT_TRUE(EndServerRestore(*db, "000001-1", {.Days = 5}, 46000).ok());
      ASSERT_FALSE(*ServerRestorePending(*db, "000001-1"));
    }
    std::string sql = c.sql;
    for (std::size_t at; (at = sql.find('@')) != std::string::npos;) sql.replace(at, 1, restore);
    ASSERT_TRUE(test::RunCommand("/usr/bin/sqlite3 '" + path + "' \"" + sql + "\"").Ok());
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    EXPECT_TRUE(*ServerRestorePending(*db, "000001-1"));
    const FileRestore f = *ReadFileRestore(*db);
    EXPECT_TRUE(f.Pending);
    if (c.fileOwes) {
      EXPECT_EQ(f.Lost, (std::vector<std::string>{"Medições", kServerRestoreTable}));
    } else {
      EXPECT_EQ(ReadUnitRestore(*db, "000001-1")->NotRun, "o registro da restauração no arquivo está ilegível");
    }
    // Read with the file's state, each unit's is what it reads alone.
    std::vector<UnitRestore> units;
    DaoResult<FileRestore> together = ReadFileRestore(*db, {"000001-1", "000001-2", ""}, units);
    ASSERT_TRUE(together.ok());
    EXPECT_EQ(*together, f);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0], *ReadUnitRestore(*db, "000001-1"));
    EXPECT_EQ(units[1], *ReadUnitRestore(*db, "000001-2"));
    EXPECT_EQ(units[2], UnitRestore{});
    // The next loss writes the record anew, the earlier tables kept.
    ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::Repair, {"Faturamentos"}).ok());
    EXPECT_EQ(ReadFileRestore(*db)->Lost, (std::vector<std::string>{"Medições", "Faturamentos"}));
    ASSERT_TRUE(EndServerRestore(*db, "000001-1", {}, 46001).ok());
    EXPECT_FALSE(*ServerRestorePending(*db, "000001-1"));
  }
}

// A view made under the record's name is no record saying nothing is owed:
// the file owes the restore and names the record, and a later mark, which
// could not make its table beside the view, writes the record anew.
TEST(ServerRestore, AViewUnderTheRecordsNameOwesTheRestoreAndLaterMarksStillWork) {
  test::TempDir dir;
  const std::string path = (dir.path() / "000001.mdb").string();
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Create(path);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::Repair, {"Medições"}).ok());
    ASSERT_TRUE(EndServerRestore(*db, "000001-1", {.Days = 5}, 46000).ok());
  }
  ASSERT_TRUE(test::RunCommand("/usr/bin/sqlite3 '" + path +
                               "' 'DROP TABLE \"Restauração do servidor\"; CREATE VIEW \"Restauração do servidor\" "
                               "AS SELECT 1 AS x'")
                  .Ok());
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  const FileRestore f = *ReadFileRestore(*db);
  EXPECT_TRUE(f.Pending);
  EXPECT_EQ(f.Lost, (std::vector<std::string>{"Medições", kServerRestoreTable}));
  EXPECT_TRUE(*ServerRestorePending(*db, "000001-1"));
  ASSERT_TRUE(
      DaoRunInTransaction(*db, [](DaoDatabase& d) { return NoteRestoreNotRun(d, "000001-1", "sem servidor"); }).ok());
  EXPECT_TRUE(db->FindTable(kServerRestoreTable).ok()) << "the record is a table again";
  EXPECT_TRUE(*ServerRestorePending(*db, "000001-1")) << "still owed once written anew";
  EXPECT_EQ(ReadUnitRestore(*db, "000001-1")->NotRun, "sem servidor");
  ASSERT_TRUE(DaoRunInTransaction(*db, [](DaoDatabase& d) { return EndServerRestore(d, "000001-1", {}, 46001); }).ok());
  EXPECT_FALSE(*ServerRestorePending(*db, "000001-1"));
}

// A second damage that takes the record's page, before the first loss was
// restored: the repair names what it lost, and the first loss's tables are
// still named, from the record's second copy.
TEST(ServerRestore, ASecondDamageThatTakesTheRecordKeepsTheFirstLossNamed) {
  test::TempDir dir;
  const DatabaseSchema schema = UnitSchema();
  const std::string path = (dir.path() / "000003.mdb").string();
  ASSERT_TRUE(DatabaseCreate(path, schema).ok());
  ASSERT_TRUE(DatabaseSynchronizeAfterRepair(path, schema, {}, {"Configurações gerais"}, true).ok());

  ASSERT_NO_FATAL_FAILURE(test::ZeroTablePage(path, kServerRestoreTable));
  ASSERT_NO_FATAL_FAILURE(test::ZeroTablePage(path, "Medições - sincronismos"));
  const DatabaseOpenResult repaired = DatabaseOpenOrCreate(path, schema, true);
  ASSERT_TRUE(repaired.Ok) << repaired.Message;
  std::vector<std::string> lost;
  AddTablesLost(repaired, lost);
  ASSERT_FALSE(lost.empty());
  ASSERT_TRUE(DatabaseSynchronizeAfterRepair(path, schema, {}, lost, GeneralSettingsLost(lost)).ok());

  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  const FileRestore f = *ReadFileRestore(*db);
  EXPECT_TRUE(f.Pending);
  EXPECT_EQ(f.Cause, RestoreCause::Repair);
  EXPECT_TRUE(f.GeneralLost) << "the first loss took the general settings";
  EXPECT_NE(std::find(f.Lost.begin(), f.Lost.end(), "Configurações gerais"), f.Lost.end());
  EXPECT_NE(std::find(f.Lost.begin(), f.Lost.end(), "Medições - sincronismos"), f.Lost.end());
  EXPECT_EQ(std::find(f.Lost.begin(), f.Lost.end(), kServerRestoreTable), f.Lost.end())
      << "the record's copy kept what the first loss took";
  EXPECT_TRUE(*ServerRestorePending(*db, "000003-1"));
}

// What a loss took of the readings is kept in the file: a reader of the
// file, at any later load, waits only while the restore is owed and can run.
TEST(ServerRestore, TheReadingsALossTookStayInTheFileAndAreAwaitedOnlyWhileTheRestoreCanRun) {
  test::TempDir dir;
  const std::string path = (dir.path() / "u.mdb").string();
  DaoResult<DaoDatabase> db = DaoDatabase::Create(path);
  ASSERT_TRUE(db.ok());
  const std::string id = "00000012";
  // A file created new owes the server nothing a reader waits for.
  ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::NewFile).ok());
  EXPECT_EQ(*ReadReadingsLoss(*db, id, {}), ReadingsLoss{});

  const double before = Now();
  ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::Repair, {"Medições"}).ok());
  ReadingsLoss loss = *ReadReadingsLoss(path, id, {});
  ASSERT_EQ(loss.Lost.size(), 1u) << "a repair whose periods are not known took everything up to it";
  EXPECT_EQ(loss.Lost[0].Start, 0);
  EXPECT_GE(loss.Lost[0].End, before);
  EXPECT_LE(loss.Lost[0].End, Now());
  EXPECT_EQ(loss.Lost[0].Cause, RestoreCause::Repair);
  EXPECT_TRUE(loss.Awaited);

  struct Case {
    RestoreRunSettings run;
    const char* why;
  };
  const Case cases[] = {
      {{false, true, false}, "o servidor está desabilitado"},
      {{true, false, false}, "a unidade não sincroniza"},
      {{true, true, true}, "sem permissão de leitura"},
  };
  for (const Case& c : cases) {
    const ReadingsLoss off = *ReadReadingsLoss(path, id, c.run);
    EXPECT_FALSE(off.Awaited) << c.why;
    EXPECT_EQ(off.WhyNot, c.why);
    EXPECT_EQ(off.Lost, loss.Lost) << "still lost, named";
  }

  // Periods known join what was lost; the restore done leaves them named, awaited no more.
  ASSERT_TRUE(MarkServerRestore(*db, RestoreCause::UpgradeLoss, {}, false, LostReadings{false, {{45000, 45002}}}).ok());
  // The day the unit's restore brought back is its own again; the rest stays lost.
  ASSERT_TRUE(EndServerRestore(*db, id, {}, Now(), {45001}).ok());
  loss = *ReadReadingsLoss(*db, id, {});
  EXPECT_FALSE(loss.Awaited);
  const auto lostAt = [](const ReadingsLoss& l, double t) {
    return std::any_of(l.Lost.begin(), l.Lost.end(), [t](const LostSpan& s) { return s.Start <= t && t < s.End; });
  };
  EXPECT_FALSE(lostAt(loss, 45001.5));
  EXPECT_TRUE(lostAt(loss, 45000.5));
  EXPECT_TRUE(lostAt(loss, 45002.5));
  EXPECT_TRUE(std::any_of(loss.Lost.begin(), loss.Lost.end(), [](const LostSpan& s) {
    return s.Start == 45000 && s.End == 45001 && s.Cause == RestoreCause::UpgradeLoss;
  }));
  const ReadingsLoss second = *ReadReadingsLoss(*db, "00000013", {});
  EXPECT_TRUE(second.Awaited) << "another unit of the file still restores";
  EXPECT_TRUE(lostAt(second, 45001.5)) << "its own copy of the day has not come back";

  // A file made again (a repair that lost every table and the general
  // settings) owes everything it held, as the restore's own copy says.
  test::TempDir other;
  const std::string again = (other.path() / "v.mdb").string();
  ASSERT_TRUE(DaoDatabase::Create(again).ok());
  ASSERT_TRUE(MarkServerRestore(again, RestoreCause::Repair, {}, true).ok());
  loss = *ReadReadingsLoss(again, id, {});
  ASSERT_EQ(loss.Lost.size(), 1u);
  EXPECT_EQ(loss.Lost[0].Start, 0);
  EXPECT_EQ(loss.Lost[0].Cause, RestoreCause::Repair);
  EXPECT_TRUE(loss.Awaited);
}

// A reader that waits for the restore says too when no session of the unit
// has reached the server since the loss, as the unit's row keeps it.
TEST(ServerRestore, AReaderKnowsFromTheFileWhetherTheServerWasReachedSinceTheLoss) {
  test::TempDir dir;
  const std::string path = (dir.path() / "u.mdb").string();
  const std::string id = "00000012";
  ASSERT_TRUE(DaoDatabase::Create(path).ok());
  ASSERT_TRUE(MarkServerRestore(path, RestoreCause::Repair, {"Medições"}).ok());
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  const double lostAt = ReadReadingsLoss(*db, id, {})->Lost.at(0).At;
  struct Case {
    const char* name;
    double reached;  // 0: never
    RestoreRunSettings run;
    bool awaited, unreached;
  };
  const Case cases[] = {
      {"never reached", 0, {}, true, true},
      {"reached before the loss", lostAt - 1, {}, true, true},
      {"reached since", lostAt, {}, true, false},
      {"the server switched off", 0, {false, true, false}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reached != 0) {
      ASSERT_TRUE(NoteServerReached(*db, id, c.reached).ok());
    }
    const ReadingsLoss loss = *ReadReadingsLoss(*db, id, c.run);
    EXPECT_EQ(loss.Awaited, c.awaited);
    EXPECT_EQ(loss.Unreached, c.unreached);
    EXPECT_TRUE(*ServerRestorePending(*db, id)) << "noting it ends nothing";
  }
  EXPECT_TRUE(ReadReadingsLoss(*db, "00000013", {})->Unreached) << "another unit of the file keeps its own";
}

// Whether the server lets the unit read is kept in its row, so that a
// reader decides the same after a restart: refused, the lost days are not
// waited for and the reason is named; not known or allowed again, they are.
TEST(ServerRestore, AReadPermissionTheFileSaysIsRefusedKeepsNoReaderWaiting) {
  test::TempDir dir;
  const std::string path = (dir.path() / "u.mdb").string();
  const std::string id = "00000012";
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Create(path);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(NoteReadDenied(*db, id, true).ok());
    EXPECT_FALSE(db->FindTable(kServerRestoreTable).ok()) << "a file that owes nothing gets no record for it";
  }
  ASSERT_TRUE(MarkServerRestore(path, RestoreCause::Repair, {"Medições"}).ok());
  struct Case {
    const char* name;
    std::optional<bool> denied;  // none: never noted
    RestoreRunSettings run;
    bool awaited;
    const char* why;
  };
  const Case cases[] = {
      {"never learned", std::nullopt, {}, true, ""},
      {"refused", true, {}, false, "sem permissão de leitura"},
      {"refused, the server switched off too", true, {false, true, false}, false, "o servidor está desabilitado"},
      {"allowed again", false, {}, true, ""},
      {"refused once more", true, {}, false, "sem permissão de leitura"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.denied) {
      DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
      ASSERT_TRUE(db.ok());
      ASSERT_TRUE(DaoRunInTransaction(*db, [&](DaoDatabase& d) { return NoteReadDenied(d, id, *c.denied); }).ok());
    }
    // Read as a restart reads it, from the file alone.
    const ReadingsLoss loss = *ReadReadingsLoss(path, id, c.run);
    EXPECT_EQ(loss.Awaited, c.awaited);
    EXPECT_EQ(loss.WhyNot, c.why);
    EXPECT_FALSE(loss.Lost.empty()) << "what was lost stays named";
    EXPECT_TRUE(ReadReadingsLoss(path, "00000013", {})->Awaited) << "another unit of the file keeps its own";
  }
}

TEST(ServerRestore, WhatCameBackIsSaidInWords) {
  struct Case {
    RestoreCounts counts;
    const char* text;
  };
  for (const Case& c :
       {Case{{}, "nada a recuperar do servidor"},
        Case{{.Days = 1, .Months = 2}, "recuperados do servidor: 1 dia, 2 meses"},
        Case{{.Days = 7, .DatedSettings = 1, .Bills = 3, .GeneralSettings = 1},
             "recuperados do servidor: 7 dias, 1 configuração datada, 3 faturas, 1 configuração geral"}})
    EXPECT_EQ(RestoredText(c.counts), c.text);
}

}  // namespace
}  // namespace vexor
