// Database files: kinds round trip, table and field changes, transactions,
// compaction and the detection of damaged files.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "common/WorkerThreads.h"
#include "platform/DaoConnection.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoLocks.h"
#include "support/EngineWords.h"
#include "support/HeldFile.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;

// Builds the wide table used by the round-trip test. The first twelve fields keep the
// constructor's settings for required, zero length and default; the two added after them set such
// properties explicitly, so that both forms have to survive reopening.
DaoTableDef AllKinds() {
  DaoTableDef def;
  def.name = "Medições";
  def.fields = {{"Data", DaoType::Date},       {"Ligado", DaoType::Boolean},
                {"Byte", DaoType::Byte},       {"Inteiro", DaoType::Integer},
                {"Longo", DaoType::Long},      {"Moeda", DaoType::Currency},
                {"Simples", DaoType::Single},  {"Duplo", DaoType::Double},
                {"Bin", DaoType::Binary, 16},  {"Identificação", DaoType::Text, 50},
                {"Blob", DaoType::LongBinary}, {"Notas", DaoType::Memo}};
  DaoFieldDef strict("Código", DaoType::Text, 8);
  strict.allowZeroLength = false;
  strict.required = true;
  // The apostrophe in the default shows up a default that is put into SQL text without being
  // escaped.
  strict.defaultValue = DaoValue("x'y");
  def.fields.push_back(strict);
  DaoFieldDef loose("Contagem", DaoType::Long);
  loose.required = false;
  // An empty DaoValue is assigned on purpose: the definition read back has to equal a field whose
  // default holds no value.
  loose.defaultValue = DaoValue();
  def.fields.push_back(loose);
  return def;
}

class DaoDatabaseTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
  // function that returns one. After a failure the test goes on with a default-constructed
  // DaoDatabase, so later failures may only be consequences of the first.
  DaoDatabase Create(const std::string& path) {
    auto db = DaoDatabase::Create(path);
    EXPECT_TRUE(db.ok()) << db.status().description();
    return db.ok() ? std::move(*db) : DaoDatabase();
  }

  // Adds one row, setting fields by position from 0; fields beyond the end of row are not set. A
  // failed ASSERT leaves only this helper, not the test that called it. The recordset is local and
  // is gone on return, which matters because an open one blocks changes to the table's layout.
  static void Put(DaoDatabase& db, const char* table, const std::vector<DaoValue>& row) {
    auto rs = db.OpenRecordset(table);
    ASSERT_TRUE(rs.ok()) << rs.status().description();
    ASSERT_TRUE(rs->AddNew().ok());
    for (std::size_t i = 0; i < row.size(); ++i) ASSERT_TRUE(rs->SetField(static_cast<int>(i), row[i]).ok());
    DaoStatus s = rs->Update();
    ASSERT_TRUE(s.ok()) << s.description();
  }

  // A failed count becomes -1, which no expected row count can equal, so the error shows up as a
  // mismatch.
  static long long Count(DaoDatabase& db, const char* table) { return db.RecordCount(table).value_or(-1); }

  // Databases opened in a test body are locals and are destroyed before this fixture member, so
  // their connections are closed by the time the directory object goes.
  test::TempDir dir_;
};

// Writes the definitions through one connection and reads them through another, so what is
// compared has come from the file and not from the memory of the connection that made it.
TEST_F(DaoDatabaseTest, KindsSizesAndPropertiesSurviveReopening) {
  const std::string path = Path("Configurações.mdb");
  const DaoTableDef def = AllKinds();
  {
    DaoDatabase db = Create(path);
    ASSERT_TRUE(db.CreateTable(def).ok());
    // The trailing 2 makes both fields the key; it differs from the count of 1 expected for the
    // other table, so a count that was not stored would be noticed.
    DaoTableDef two{"Log de conexão", {{"Id", DaoType::Text, 50}, {"Resultado", DaoType::Text, 50}}, 2};
    ASSERT_TRUE(db.CreateTable(two).ok());
  }
  auto db = DaoDatabase::Open(path, {.verify = true});
  ASSERT_TRUE(db.ok()) << db.status().description();
  EXPECT_EQ(*db->TableNames(), (std::vector<std::string>{"Medições", "Log de conexão"}));
  // The lookup ignores case for accented letters too, which SQLite's built-in NOCASE comparison
  // does not do, as it folds ASCII only. The definition returned carries the stored spelling, not
  // the one asked for.
  auto back = db->TableDef("MEDIÇÕES");
  ASSERT_TRUE(back.ok()) << back.status().description();
  EXPECT_EQ(back->name, "Medições");
  // AllKinds leaves the key count alone, so 1 is what a definition gets by default.
  EXPECT_EQ(back->keyFieldCount, 1);
  ASSERT_EQ(back->fields.size(), def.fields.size());
  for (std::size_t i = 0; i < def.fields.size(); ++i) {
    SCOPED_TRACE(def.fields[i].name);
    // Whole definitions are compared, so size, required, zero length and default count as well as
    // name and type.
    EXPECT_EQ(back->fields[i], def.fields[i]);
  }
  EXPECT_EQ(db->TableDef("Log de conexão")->keyFieldCount, 2);
  // Values of every kind come back as stored.
  const std::vector<DaoValue> row = {43905.5,
                                     true,
                                     200,
                                     -2,
                                     300,
                                     15000LL,
                                     1.5,
                                     0.1,
                                     DaoValue::FromBytes(std::string("\0\1\2", 3)),
                                     "Medidor 1",
                                     DaoValue::FromBytes(std::string(1000, '\xff')),
                                     "0123",
                                     "abc",
                                     7};
  Put(*db, "Medições", row);
  // A recordset just opened stands on its first row, so the fields are read without a move.
  auto rs = db->OpenRecordset("medições");
  ASSERT_TRUE(rs.ok());
  for (std::size_t i = 0; i < row.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(*rs->Field(static_cast<int>(i)), row[i]);
  }
}

// Each refused definition must leave nothing behind: the cases reuse the name T, and a table left
// over from one of them could turn the next error into a different one.
TEST_F(DaoDatabaseTest, CreateRefusesBadDefinitions) {
  DaoDatabase db = Create(Path("a.mdb"));
  struct C {
    DaoTableDef def;
    int error;
  } cases[] = {
      {{"T", {{"A", DaoType::Text, 0}}, 1}, kDaoErrInvalidFieldDef},
      {{"T", {{"A", DaoType::Text, 256}}, 1}, kDaoErrInvalidFieldDef},
      {{"T", {{"A", DaoType::Long}, {"a", DaoType::Long}}, 1}, kDaoErrDuplicateField},
      {{"T", {{"A", DaoType::Long}}, 2}, kDaoErrInvalidArgument},
      {{"T", {}, 0}, kDaoErrInvalidFieldDef},
      {{"", {{"A", DaoType::Long}}, 1}, kDaoErrInvalidArgument},
      {{"sqlite_x", {{"A", DaoType::Long}}, 1}, kDaoErrInvalidArgument},
  };
  // Text sizes 0 and 256 are both refused. A and a count as the same field, and a key of 2 fields
  // cannot come from a table with 1. The sqlite_ prefix is reserved by SQLite for its own tables.
  for (const auto& c : cases) EXPECT_EQ(db.CreateTable(c.def).number(), c.error);
  DaoFieldDef badDefault("B", DaoType::Byte);
  // 300 does not fit a byte, and this is reported when the table is created rather than when a row
  // first takes the default.
  badDefault.defaultValue = 300;
  EXPECT_EQ(db.CreateTable({"T", {{"A", DaoType::Long}, badDefault}, 1}).number(), kDaoErrOverflow);
  // Quotes in names are carried, never interpreted.
  ASSERT_TRUE(db.CreateTable({"T\"; DROP TABLE x; --", {{"A'\"", DaoType::Long}}, 1}).ok());
  // Differs from the table just made only in case, so the clash is found even for a name full of
  // SQL punctuation.
  EXPECT_EQ(db.CreateTable({"t\"; drop table X; --", {{"A", DaoType::Long}}, 1}).number(), kDaoErrTableExists);
  // Create never opens or overwrites an existing file; here the file is also still open in db.
  EXPECT_EQ(DaoDatabase::Create(Path("a.mdb")).status().number(), kDaoErrDatabaseExists);
  EXPECT_EQ(db.TableDef("none").status().number(), kDaoErrTableNotFound);
}

// Follows one table through renames, added fields and deletions with a row already in it. The
// steps depend on each other: later names and field positions are the result of earlier calls.
TEST_F(DaoDatabaseTest, RenameAppendAndDeleteFieldsAndTables) {
  DaoDatabase db = Create(Path("a.mdb"));
  ASSERT_TRUE(db.CreateTable({"Medição", {{"Data", DaoType::Date}, {"P", DaoType::Single}}, 1}).ok());
  ASSERT_TRUE(db.CreateTable({"Outra", {{"Id", DaoType::Text, 5}}, 1}).ok());
  Put(db, "Medição", {40000.0, 2.5});

  ASSERT_TRUE(db.RenameTable("Medição", "Medições").ok());
  // The renamed table keeps its place in the list, ahead of the one created after it.
  EXPECT_EQ(*db.TableNames(), (std::vector<std::string>{"Medições", "Outra"}));
  // A clash with another table is found whatever the case, yet the next call may change the case
  // of a table's own name. The check therefore has to leave out the table being renamed.
  EXPECT_EQ(db.RenameTable("Medições", "OUTRA").number(), kDaoErrTableExists);
  ASSERT_TRUE(db.RenameTable("outra", "OUTRA").ok());  // only the case changes
  EXPECT_EQ(*db.FindTable("outra"), "OUTRA");

  DaoFieldDef q("Q", DaoType::Integer);
  // The row stored earlier has no value for Q, so it must show this default once the field is
  // added.
  q.defaultValue = 7;
  ASSERT_TRUE(db.AppendField("Medições", q).ok());
  ASSERT_TRUE(db.AppendField("Medições", {"Nome", DaoType::Text, 10}).ok());
  EXPECT_EQ(db.AppendField("Medições", {"q", DaoType::Long}).number(), kDaoErrDuplicateField);
  ASSERT_TRUE(db.RenameField("Medições", "P", "Potência").ok());
  ASSERT_TRUE(db.RenameField("Medições", "nome", "NOME").ok());
  // A rename onto another field is refused, while the line before it, which changes only the case
  // of the field itself, is allowed.
  EXPECT_EQ(db.RenameField("Medições", "Q", "Data").number(), kDaoErrDuplicateField);
  // Data is the first field and the key count is 1, so it belongs to the key and cannot be
  // deleted.
  EXPECT_EQ(db.DeleteField("Medições", "Data").number(), kDaoErrIndexedField);
  EXPECT_EQ(db.DeleteField("Medições", "X").number(), kDaoErrItemNotFound);
  ASSERT_TRUE(db.DeleteField("Medições", "Potência").ok());

  auto def = db.TableDef("Medições");
  // Data and P, plus Q and Nome, less the deleted Potência (once P), leaves 3 fields in their
  // original order.
  ASSERT_EQ(def->fields.size(), 3u);
  EXPECT_EQ(def->fields[0].name, "Data");
  EXPECT_EQ(def->fields[1].name, "Q");
  EXPECT_EQ(def->fields[1].type, DaoType::Integer);
  EXPECT_EQ(def->fields[2].name, "NOME");
  auto rs = db.OpenRecordset("Medições");
  EXPECT_EQ(rs->Field("Q")->AsInt64(), 7);  // existing rows take the default
  // The field is now called NOME; field lookup on a recordset ignores case as well.
  EXPECT_EQ(rs->Field("Nome")->AsText(), "");
  // The layout cannot change under an open recordset.
  EXPECT_EQ(db.AppendField("Medições", {"Z", DaoType::Long}).number(), kDaoErrTableInUse);
  EXPECT_EQ(db.DeleteTable("medições").number(), kDaoErrTableInUse);
  // Closing the recordset is what frees the table: the same deletion, refused a moment ago, now
  // succeeds.
  rs->Close();
  ASSERT_TRUE(db.DeleteTable("medições").ok());
  EXPECT_EQ(*db.TableNames(), (std::vector<std::string>{"OUTRA"}));
}

// Files whose tables share a name hold each its own fields, however many
// files were read before.
TEST_F(DaoDatabaseTest, EachFileKeepsTheFieldsOfItsOwnTables) {
  // The layouts differ in the number of fields and in the type of K, so a definition carried over
  // from another file's T is noticed by its count or by its types.
  const std::vector<std::vector<DaoFieldDef>> layouts{
      {{"K", DaoType::Long}, {"A", DaoType::Text, 10}},
      {{"K", DaoType::Long}, {"A", DaoType::Text, 10}, {"B", DaoType::Double}},
      {{"K", DaoType::Text, 6}, {"A", DaoType::Text, 10}},
  };
  // The first pass makes each file and reads it at once; the second reads them all again after the
  // others have been read, when anything remembered under the table name alone would be that of
  // the last file.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < layouts.size(); ++i) {
      const std::string path = Path(("f" + std::to_string(i) + ".mdb").c_str());
      if (pass == 0) {
        // The connection that makes the table ends with this block, so the definition below is
        // read through a new one.
        DaoDatabase made = Create(path);
        ASSERT_TRUE(made.CreateTable({"T", layouts[i], 1}).ok());
      }
      auto db = DaoDatabase::Open(path);
      ASSERT_TRUE(db.ok());
      auto def = db->TableDef("T");
      ASSERT_TRUE(def.ok());
      ASSERT_EQ(def->fields.size(), layouts[i].size()) << path;
      for (std::size_t f = 0; f < layouts[i].size(); ++f) {
        EXPECT_EQ(def->fields[f].name, layouts[i][f].name) << path;
        EXPECT_EQ(def->fields[f].type, layouts[i][f].type) << path;
      }
    }
  }
}

// Definitions read once stay right whoever changes the schema: this
// connection (a change rolled back included) or another one on the file.
TEST_F(DaoDatabaseTest, DefinitionsFollowEveryChangeOfTheSchema) {
  // Two connections stay open on one file throughout. What db has read about the schema must be
  // dropped both when it changes the schema itself and when other does, without db being told.
  DaoDatabase db = Create(Path("a.mdb"));
  ASSERT_TRUE(db.CreateTable({"T", {{"K", DaoType::Long}}, 1}).ok());
  auto other = DaoDatabase::Open(Path("a.mdb"));
  ASSERT_TRUE(other.ok());
  // Reads the field names through db. A failed read gives an empty list, which equals none of the
  // expected ones.
  auto fields = [&db]() {
    std::vector<std::string> names;
    if (auto def = db.TableDef("t"))
      for (const DaoFieldDef& f : def->fields) names.push_back(f.name);
    return names;
  };
  using Names = std::vector<std::string>;
  // One change and the field names db must report after it. The steps run in order on the same
  // table, so each expected list builds on the last: K, then K A, then K A B, then K C B after the
  // rename.
  struct Step {
    const char* what;
    std::function<DaoStatus()> change;
    Names expected;
  };
  const std::vector<Step> steps{
      {"read first", [] { return DaoStatus::Ok(); }, {"K"}},
      {"own field",
       [&] {
         return db.AppendField("T", {"A", DaoType::Long});
       },
       {"K", "A"}},
      {"other's field",
       [&] {
         return other->AppendField("T", {"B", DaoType::Long});
       },
       {"K", "A", "B"}},
      {"other's rename", [&] { return other->RenameField("T", "A", "C"); }, {"K", "C", "B"}},
      {"own field rolled back",
       [&] {
         if (DaoStatus s = db.BeginTrans(); !s) return s;
         if (DaoStatus s = db.AppendField("T", {"D", DaoType::Long}); !s) return s;
         // Reading inside the transaction is essential: it makes db learn of D, which the rollback
         // then has to make it forget. Without this read a stale definition could not arise.
         if (fields() != Names{"K", "C", "B", "D"}) return DaoStatus(kDaoErrEngine, "not seen inside");
         return db.Rollback();
       },
       {"K", "C", "B"}},
      {"own field of a released savepoint, its transaction rolled back",
       [&] {
         // Two begins open a transaction and a savepoint within it. The commit below ends only the
         // inner level, so E is still provisional and goes with the outer rollback.
         for (int i = 0; i < 2; ++i)
           if (DaoStatus s = db.BeginTrans(); !s) return s;
         if (DaoStatus s = db.AppendField("T", {"E", DaoType::Long}); !s) return s;
         if (DaoStatus s = db.CommitTrans(); !s) return s;
         if (fields() != Names{"K", "C", "B", "E"}) return DaoStatus(kDaoErrEngine, "not seen inside");
         return db.Rollback();
       },
       {"K", "C", "B"}},
      {"a read rolled back",
       [&] {
         // Nothing is changed here; reading a definition and then rolling back must leave later
         // reads right as well.
         if (DaoStatus s = db.BeginTrans(); !s) return s;
         (void)fields();
         return db.Rollback();
       },
       {"K", "C", "B"}},
      {"other's delete", [&] { return other->DeleteField("T", "C"); }, {"K", "B"}},
  };
  for (const Step& step : steps) {
    DaoStatus s = step.change();
    ASSERT_TRUE(s.ok()) << step.what << ": " << s.description();
    EXPECT_EQ(fields(), step.expected) << step.what;
    // Declared inside the loop so that it closes before the next step; left open, it would make
    // db's next change of the layout fail with kDaoErrTableInUse.
    auto rs = db.OpenRecordset("T");
    ASSERT_TRUE(rs.ok()) << step.what;
    EXPECT_EQ(rs->FieldCount(), static_cast<int>(step.expected.size())) << step.what;
  }
  // A table made in a transaction rolled back is gone from the list read inside it.
  ASSERT_TRUE(db.BeginTrans().ok());
  ASSERT_TRUE(db.CreateTable({"V", {{"K", DaoType::Long}}, 1}).ok());
  // Looks the table up before the rollback so that db has seen a list containing V, which must not
  // outlive the transaction.
  ASSERT_TRUE(db.FindTable("v").ok());
  ASSERT_TRUE(db.Rollback().ok());
  EXPECT_EQ(db.FindTable("V").status().number(), kDaoErrTableNotFound);
  EXPECT_EQ(db.TableDef("V").status().number(), kDaoErrTableNotFound);
  // A table another connection makes is found, one it drops is gone.
  ASSERT_TRUE(other->CreateTable({"U", {{"K", DaoType::Long}}, 1}).ok());
  EXPECT_TRUE(db.TableDef("U").ok());
  EXPECT_TRUE(db.OpenRecordset("U").ok());
  // The recordset opened on U above was a temporary and is already closed, so it does not stand in
  // the way of this deletion.
  ASSERT_TRUE(other->DeleteTable("U").ok());
  EXPECT_EQ(db.TableDef("U").status().number(), kDaoErrTableNotFound);
}

// Covers nesting, a recordset that lives through a rollback, calls without a transaction, and
// closing with one open. The counts follow the rows: 1 is kept, 2 goes with the inner rollback, 3
// is committed at both levels, which leaves 2 rows.
TEST_F(DaoDatabaseTest, TransactionsCommitRollBackAndNest) {
  DaoDatabase db = Create(Path("a.mdb"));
  ASSERT_TRUE(db.CreateTable({"T", {{"K", DaoType::Long}}, 1}).ok());
  ASSERT_TRUE(db.BeginTrans().ok());
  Put(db, "T", {1});
  ASSERT_TRUE(db.BeginTrans().ok());
  Put(db, "T", {2});
  ASSERT_TRUE(db.Rollback().ok());  // only the inner one
  // The inner rollback takes the depth from 2 to 1; the outer transaction and its row 1 are still
  // pending.
  EXPECT_EQ(db.TransactionDepth(), 1);
  ASSERT_TRUE(db.BeginTrans().ok());
  Put(db, "T", {3});
  ASSERT_TRUE(db.CommitTrans().ok());
  ASSERT_TRUE(db.CommitTrans().ok());
  EXPECT_EQ(Count(db, "T"), 2);

  // Opened before the transaction and used after its rollback, so its view of the rows must follow
  // the undo: 1 comes back, 9 disappears, and the walk finds 1, 3 and then the end.
  auto rs = db.OpenRecordset("T");
  ASSERT_TRUE(db.BeginTrans().ok());
  ASSERT_TRUE(rs->Seek("=", {1}).ok());
  ASSERT_TRUE(rs->Delete().ok());
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetField("K", 9).ok());
  ASSERT_TRUE(rs->Update().ok());
  ASSERT_TRUE(db.Rollback().ok());
  ASSERT_TRUE(rs->MoveFirst().ok());
  EXPECT_EQ(rs->Field(0)->AsInt64(), 1);
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_EQ(rs->Field(0)->AsInt64(), 3);
  ASSERT_TRUE(rs->MoveNext().ok());
  EXPECT_TRUE(rs->Eof());
  // The depth is back at 0, so a commit or rollback has nothing to end and is refused as an
  // invalid argument.
  EXPECT_EQ(db.CommitTrans().number(), kDaoErrInvalidArgument);
  EXPECT_EQ(db.Rollback().number(), kDaoErrInvalidArgument);

  // Closing with a transaction open keeps none of it.
  ASSERT_TRUE(db.BeginTrans().ok());
  Put(db, "T", {4});
  rs->Close();
  db.Close();
  auto again = DaoDatabase::Open(Path("a.mdb"));
  // Row 4 was never committed, so the count is still the 2 rows left by the nested transactions.
  EXPECT_EQ(Count(*again, "T"), 2);
}

// Another program holding the write lock for a moment (a shell in a
// transaction, a backup): a transaction that reads before it writes waits
// for it where its caller let the operation wait, on a worker or on the
// calling thread alike; anywhere else it is refused at once, so that a store
// that keeps its rows for its next pass never stalls what runs beside it.
TEST_F(DaoDatabaseTest, OnlyAnOperationLetWaitWaitsForALockHeldBriefly) {
  const std::string path = Path("held.mdb");
  {
    DaoDatabase db = Create(path);
    ASSERT_TRUE(db.CreateTable({"T", {{"K", DaoType::Long}}, 1}).ok());
    Put(db, "T", {1});
  }
  // Runs one whole operation on its own connection: begin, read row 1, then write. The chain of
  // checks on s stops at the first failure and returns that status unchanged, so a lock refused at
  // any step reaches the caller. After a failure the connection goes away with its transaction
  // uncommitted.
  const auto addRow = [&](int key) {
    auto db = DaoDatabase::Open(path);
    if (!db) return db.status();
    DaoStatus s = db->BeginTrans();
    auto rs = db->OpenKeyed("T");
    if (s) s = rs.ok() ? rs->Seek("=", {1}) : rs.status();
    if (s) s = rs->AddNew();
    if (s) s = rs->SetField(0, key);
    if (s) s = rs->Update();
    if (s) s = db->CommitTrans();
    return s;
  };
  // Row 1 is the one Seek looks for, so new keys start at 2. The key advances only after a
  // success, since a refused attempt stores nothing and its number can be used again.
  int key = 2;
  for (const bool onWorker : {false, true}) {
    for (const bool letWait : {false, true}) {
      SCOPED_TRACE(std::string(onWorker ? "worker" : "calling thread") + (letWait ? ", let wait" : ""));
      // Signals that the other thread has taken its lock. Without it addRow could run first and
      // succeed in the rounds where a refusal is expected.
      std::promise<void> holding;
      std::thread other([&] {
        sqlite3* h = nullptr;
        sqlite3_open(path.c_str(), &h);
        // IMMEDIATE takes the write lock at the start instead of at the first write. Row 100 is
        // rolled back, so it never appears in the final count.
        sqlite3_exec(h, "BEGIN IMMEDIATE; INSERT INTO T VALUES (100)", nullptr, nullptr, nullptr);
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(h);
      });
      holding.get_future().wait();
      DaoStatus s;
      const auto add = [&] {
        // Created inside add so that it exists on the thread that runs the operation, the worker's
        // or this one, and lasts until addRow has returned. Left empty, the operation runs without
        // leave to wait.
        std::optional<DaoLockWait> mayWait;
        if (letWait) mayWait.emplace();
        s = addRow(key);
      };
      if (onWorker) {
        // s is read below without any other synchronisation, so this call has to return only after
        // the worker has finished.
        RunOnWorkerThreads(1,
                           [&](std::size_t) {
                             add();
                             return true;
                           },
                           {});
      } else {
        add();
      }
      // Joined before the next round so that its lock is gone, and because the thread refers to
      // the promise, which is local to this round.
      other.join();
      if (letWait) {
        EXPECT_TRUE(s.ok()) << s.description();
        ++key;
      } else {
        EXPECT_EQ(s.number(), kDaoErrLocked) << s.description();
      }
    }
  }
  auto db = DaoDatabase::Open(path);
  // Of the four rounds the two allowed to wait add a row each, keys 2 and 3; with row 1 that makes
  // 3.
  EXPECT_EQ(Count(*db, "T"), 3);
}

// A refused lock tells whose it is: another process's write lock (a shell in a
// transaction), not this program's own connection holding it, nor a file
// nobody holds any more.
TEST_F(DaoDatabaseTest, AnotherProcessHoldingTheFileIsToldFromThisProgramsOwnLock) {
  const std::string path = Path("holder.mdb");
  {
    DaoDatabase db = Create(path);
    ASSERT_TRUE(db.CreateTable({"T", {{"K", DaoType::Long}}, 1}).ok());
  }
  EXPECT_FALSE(DaoHeldByOtherProcess(path));
  {
    auto own = DaoDatabase::Open(path);
    ASSERT_TRUE(own.ok());
    // Beginning already takes the write lock, although nothing has been written yet. That is why
    // the second connection can still open the file and is refused only when it begins a
    // transaction itself.
    ASSERT_TRUE(own->BeginTrans().ok());
    auto refused = DaoDatabase::Open(path);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused->BeginTrans().number(), kDaoErrLocked);
    // Asked while own still holds the lock: a lock held within this process must not be reported
    // as another program's.
    EXPECT_FALSE(DaoHeldByOtherProcess(path));
    ASSERT_TRUE(own->Rollback().ok());
  }
  {
    test::FileHeldByAnotherProgram shell(path);
    // Without the outside program the lock cannot be staged, so the rest of the test is skipped
    // rather than failed.
    if (!shell.Held()) VEXOR_SKIP_WITHOUT_PEER() << test::FileHeldByAnotherProgram::kShell << " is missing";
    auto db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(db->BeginTrans().number(), kDaoErrLocked);
    EXPECT_TRUE(DaoHeldByOtherProcess(path));
    shell.Release();
    EXPECT_FALSE(DaoHeldByOtherProcess(path));
    // The connection refused before succeeds once the lock is released; it does not need to be
    // reopened.
    EXPECT_TRUE(db->BeginTrans().ok());
  }
}

// On a disk filled to the last byte the log cannot grow and the engine says
// only "disk I/O error"; the user must still read that the disk is full.
TEST_F(DaoDatabaseTest, AWriteOnAFullDiskSaysTheDiskIsFull) {
  const fs::path disk = dir_ / "disk";
  fs::create_directory(disk);
  // Mounting needs privileges that many test environments lack, hence the skip. The small file
  // system can be filled quickly and keeps the real disk out of it.
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  // Unmounts on every way out of the test, failed assertions included. It is declared before db,
  // so db is destroyed and its files are closed first, and the temporary directory is left until
  // after the unmount.
  struct Unmount {
    fs::path at;
    ~Unmount() { umount(at.c_str()); }
  } unmount{disk};
  const std::string path = (disk / "full.mdb").string();
  {
    DaoDatabase db = Create(path);
    ASSERT_TRUE(db.CreateTable({"T", {{"K", DaoType::Long}, {"V", DaoType::Memo}}, 1}).ok());
  }
  {
    // Written after the database exists, so that only later growth meets the full disk. The loop
    // ends when the stream reports a failed write.
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  auto db = DaoDatabase::Open(path);
  // Opening may already fail on a full disk, so its status goes through the same check as that of
  // a write.
  DaoStatus s = db.ok() ? DaoStatus::Ok() : db.status();
  // Stops at the first failure. The bound keeps a missing error from looping for ever, yet 2000
  // rows of 1000 bytes are 2,000,000 bytes, more than the whole 1 MB disk, so they cannot all fit.
  for (int k = 0; s.ok() && k < 2000; ++k) {
    auto rs = db->OpenRecordset("T");
    s = rs.ok() ? rs->AddNew() : rs.status();
    if (s) s = rs->SetField(0, k);
    if (s) s = rs->SetField(1, std::string(1000, 'v'));
    if (s) s = rs->Update();
  }
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.number(), kDaoErrDiskFull) << s.description();
}

// Every database opened for writing logs ahead with a sync per commit; the
// log holds what was committed while the writer stays open, is bounded after
// a large transaction, and goes with the last connection.
TEST_F(DaoDatabaseTest, WritersLogAheadWithEveryCommitSyncedAndTheLogGoesOnClose) {
  const std::string path = Path("k.mdb");
  // SQLite keeps its write-ahead log and the shared index to it beside the database, under the
  // same name with these endings.
  const fs::path log = path + "-wal", shm = path + "-shm";
  {
    DaoDatabase created = Create(path);
    auto settings = created.JournalSettings();
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings->mode, "wal");
    // 2 is SQLite's FULL level, which in write-ahead mode syncs the log at each commit.
    EXPECT_EQ(settings->synchronous, 2);
    ASSERT_TRUE(created.CreateTable({"T", {{"K", DaoType::Long}}, 1}).ok());
  }
  // The connection that made the file was the only one, so its close moved the log into the
  // database and removed it.
  EXPECT_FALSE(fs::exists(log));
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok()) << db.status().description();
  auto settings = db->JournalSettings();
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->mode, "wal");
  EXPECT_EQ(settings->synchronous, 2);
  ASSERT_TRUE(db->BeginTrans().ok());
  Put(*db, "T", {1});
  ASSERT_TRUE(db->CommitTrans().ok());
  ASSERT_TRUE(db->BeginTrans().ok());
  Put(*db, "T", {2});
  ASSERT_TRUE(db->Rollback().ok());
  EXPECT_GT(fs::file_size(log), 0u);
  // A transaction rewriting megabytes of stored pages logs them all.
  ASSERT_TRUE(db->CreateTable({"Big", {{"K", DaoType::Long}, {"M", DaoType::Memo}}, 1}).ok());
  ASSERT_TRUE(db->BeginTrans().ok());
  // 60 rows of 100,000 characters are about 6 MB in a single transaction, enough to push the log
  // past its limit, as the check after the commit confirms.
  for (int k = 0; k < 60; ++k) Put(*db, "Big", {k, std::string(100000, 'a')});
  ASSERT_TRUE(db->CommitTrans().ok());
  ASSERT_GT(static_cast<long long>(fs::file_size(log)), kLogSizeLimit);
  {
    auto other = DaoDatabase::Open(path, {.verify = true});
    ASSERT_TRUE(other.ok()) << other.status().description();
    // Sees row 1 only: it was committed by db, which is still open, while row 2 was rolled back.
    EXPECT_EQ(Count(*other, "T"), 1);
    Put(*other, "T", {3});
  }
  // The log may exceed the limit just after a large transaction; the bound is expected to hold
  // again once these later commits have gone through. The rows are then 1, 3 and 4.
  Put(*db, "T", {4});
  EXPECT_LE(static_cast<long long>(fs::file_size(log)), kLogSizeLimit);
  EXPECT_EQ(Count(*db, "T"), 3);
  // Read-only connections read through the log and leave the mode alone.
  auto reader = DaoDatabase::Open(path, {.readOnly = true});
  ASSERT_TRUE(reader.ok()) << reader.status().description();
  EXPECT_EQ(Count(*reader, "T"), 3);
  // The reader closes first so that db is the last connection, the one whose close must leave
  // neither the log nor its index behind.
  reader->Close();
  db->Close();
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(shm));
  auto again = DaoDatabase::Open(path);
  EXPECT_EQ(Count(*again, "T"), 3);
}

// A connection holding its file alone logs ahead without shared memory,
// keeps every other connection out, and is refused while another has the
// file open; what it commits is in the file once it closes.
TEST_F(DaoDatabaseTest, AConnectionAloneMakesNoSharedMemoryAndIsRefusedBesideAnother) {
  const std::string path = Path("alone.mdb");
  const fs::path log = path + "-wal", shm = path + "-shm";
  {
    DaoDatabase created = Create(path);
    ASSERT_TRUE(created.CreateTable({"T", {{"K", DaoType::Long}}, 1}).ok());
  }
  {
    auto alone = DaoDatabase::Open(path, {.exclusive = true});
    ASSERT_TRUE(alone.ok()) << alone.status().description();
    Put(*alone, "T", {1});
    EXPECT_EQ(alone->JournalSettings()->mode, "wal");
    EXPECT_EQ(alone->JournalSettings()->synchronous, 2);
    // SQLite needs the shared index only to coordinate several connections, so its absence shows
    // that the file is held by one alone.
    EXPECT_FALSE(fs::exists(shm));
    auto second = DaoDatabase::Open(path, {.exclusive = true});
    // A second exclusive connection is refused even inside the same program, while the first is
    // still open.
    EXPECT_EQ(second.status().number(), kDaoErrLocked);
  }
  EXPECT_FALSE(fs::exists(log));
  // Row 1 was committed to the log; with both side files gone, the count read below can only come
  // from the database itself.
  EXPECT_FALSE(fs::exists(shm));
  auto ordinary = DaoDatabase::Open(path);
  ASSERT_TRUE(ordinary.ok());
  EXPECT_EQ(Count(*ordinary, "T"), 1);
  auto refused = DaoDatabase::Open(path, {.exclusive = true});
  EXPECT_EQ(refused.status().number(), kDaoErrLocked);
  // The refused attempt must leave the connection that was there first able to read.
  EXPECT_EQ(Count(*ordinary, "T"), 1);
}

// A short reader holds the file alone only while no other connection has it
// open; beside one it shares the file and sees what the other commits.
TEST_F(DaoDatabaseTest, AShortReaderHoldsTheFileAloneOnlyWhenItIsFree) {
  const std::string path = Path("reader.mdb");
  const fs::path shm = path + "-shm";
  {
    DaoDatabase created = Create(path);
    ASSERT_TRUE(created.CreateTable({"T", {{"K", DaoType::Long}}, 1}).ok());
    Put(created, "T", {1});
  }
  {
    auto reader = DaoDatabase::Open(path, {.aloneWhenFree = true});
    ASSERT_TRUE(reader.ok()) << reader.status().description();
    EXPECT_EQ(Count(*reader, "T"), 1);
    // No shared index appears although the reader is still open, the sign that it found the file
    // free and took it alone.
    EXPECT_FALSE(fs::exists(shm));
  }
  auto unit = DaoDatabase::Open(path);
  ASSERT_TRUE(unit.ok());
  auto reader = DaoDatabase::Open(path, {.aloneWhenFree = true});
  ASSERT_TRUE(reader.ok()) << reader.status().description();
  // With unit open the same option falls back to sharing instead of failing, as .exclusive would.
  EXPECT_TRUE(fs::exists(shm));
  Put(*unit, "T", {2});
  // The reader was opened before row 2 was written, so it sees the commit without being reopened.
  EXPECT_EQ(Count(*reader, "T"), 2);
}

// A batch's commits skip the sync until its outermost end, which syncs once
// and puts single commits back to a sync each; a connection closed inside a
// batch keeps what the batch committed.
TEST_F(DaoDatabaseTest, ABatchSyncsOnceAtItsEnd) {
  const std::string path = Path("b.mdb");
  {
    DaoDatabase db = Create(path);
    ASSERT_TRUE(db.CreateTable({"T", {{"K", DaoType::Long}}, 1}).ok());
  }
  auto db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  // Reads the sync level from the connection itself, so the checks see what is in force and not
  // what a batch believes it has set.
  const auto sync = [&] { return db->JournalSettings().value_or(DaoJournalSettings{}).synchronous; };
  {
    DaoBatch outer(*db);
    // 1 is SQLite's NORMAL level, at which commits in write-ahead mode are not synced one by one.
    EXPECT_EQ(sync(), 1);
    {
      DaoBatch inner(*db);
      for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(DaoRunInTransaction(*db, [&](DaoDatabase& d) {
                      Put(d, "T", {k});
                      return DaoStatus::Ok();
                    }).ok());
      // Ending the inner batch must not restore the level, because the outer one is still running;
      // the next check finds it still at 1.
      EXPECT_TRUE(inner.Finish().ok());
    }
    EXPECT_EQ(sync(), 1);
    EXPECT_TRUE(outer.Finish().ok());
    // Finishing twice is allowed and reports success again.
    EXPECT_TRUE(outer.Finish().ok());
  }
  EXPECT_EQ(sync(), 2);
  {
    DaoBatch early(*db);
    Put(*db, "T", {10});
    // Closed on purpose while the batch is running; finishing it afterwards must cope with a
    // database that is no longer open.
    db->Close();
    EXPECT_TRUE(early.Finish().ok());
  }
  auto again = DaoDatabase::Open(path);
  ASSERT_TRUE(again.ok());
  // Keys 0, 1 and 2 from the inner batch and 10 from the one cut short make 4 rows.
  EXPECT_EQ(Count(*again, "T"), 4);
  EXPECT_EQ(again->JournalSettings()->synchronous, 2);
}

TEST_F(DaoDatabaseTest, CompactionCopiesEverythingIntoANewFile) {
  const std::string src = Path("a.mdb"), dst = Path("b.mdb");
  {
    DaoDatabase db = Create(src);
    // Created in an order that is not alphabetical, so the list read from the copy shows whether
    // the order of creation was kept.
    for (const char* t : {"Z", "A", "M"})
      ASSERT_TRUE(db.CreateTable({t, {{"K", DaoType::Long}, {"T", DaoType::Text, 9}}, 1}).ok());
    ASSERT_TRUE(db.BeginTrans().ok());
    // All 500 rows share one transaction, since committing them singly would mean a sync for each.
    for (int k = 0; k < 500; ++k) Put(db, "A", {k, "x"});
    ASSERT_TRUE(db.CommitTrans().ok());
  }
  ASSERT_TRUE(DaoCompactDatabase(src, dst).ok());
  // The target now exists, so the same call is refused; compaction does not overwrite a file.
  EXPECT_EQ(DaoCompactDatabase(src, dst).number(), kDaoErrDatabaseExists);
  auto db = DaoDatabase::Open(dst, {.verify = true});
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(*db->TableNames(), (std::vector<std::string>{"Z", "A", "M"}));
  EXPECT_EQ(Count(*db, "A"), 500);
  EXPECT_EQ(db->TableDef("A")->fields[1].size, 9);
  EXPECT_EQ(DaoCompactDatabase(Path("none.mdb"), Path("c.mdb")).number(), kDaoErrFileNotFound);
  // A missing source must be noticed before the target is made, or an empty file would be left
  // behind.
  EXPECT_FALSE(fs::exists(Path("c.mdb")));
}

// Makes one good file, derives damaged variants from its bytes and expects the same kind of error
// for each. The good file is opened at the end to show that the errors come from the damage and
// not from the checking.
TEST_F(DaoDatabaseTest, DamagedFilesAreUnrecognisedFormat) {
  const std::string good = Path("good.mdb");
  {
    DaoDatabase db = Create(good);
    ASSERT_TRUE(db.CreateTable({"T", {{"K", DaoType::Long}, {"T", DaoType::Memo}}, 1}).ok());
    ASSERT_TRUE(db.BeginTrans().ok());
    // 2000 rows with 200 characters each come to at least 400,000 bytes, so the middle of the file
    // lies far from its header and the 4096 bytes overwritten there fit well before the end.
    for (int k = 0; k < 2000; ++k) Put(db, "T", {k, std::string(200, 'a')});
    ASSERT_TRUE(db.CommitTrans().ok());
  }
  // Measured after the block has closed the database, when the log has been moved into the file;
  // earlier, the file could still lack most of its pages.
  const auto size = fs::file_size(good);
  // The stream is a temporary, so the file is flushed and closed at the end of that statement,
  // before its path is returned.
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  };
  std::string content;
  {
    std::ifstream in(good, std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string garbage(8192, '\0');
  // A fixed arithmetic pattern keeps the run repeatable. It begins with 0 and 138, unlike the text
  // that opens every SQLite file.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7919 % 251);
  std::string scribbled = content;
  // Only the middle is overwritten; the header and the file's length stay as they were.
  for (std::size_t i = size / 2; i < size / 2 + 4096; ++i) scribbled[i] = static_cast<char>(i * 31);
  // Verification is asked for only where the header still looks right; the others have to be
  // recognised by a plain open. That includes the empty file, which SQLite by itself would accept
  // as a new database, and the one cut to 100 bytes, the length of SQLite's header.
  struct C {
    std::string path;
    bool verify;
  } cases[] = {
      {write("garbage.mdb", garbage), false},
      {write("empty.mdb", ""), false},
      {write("truncated.mdb", content.substr(0, size / 2)), false},
      {write("header-only.mdb", content.substr(0, 100)), false},
      {write("scribbled.mdb", scribbled), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto db = DaoDatabase::Open(c.path, {.verify = c.verify});
    EXPECT_TRUE(db.status().IsUnrecognisedFormat()) << db.status().number() << " " << db.status().description();
  }
  // Compaction reports a damaged source with the same error number and does not treat it as a
  // missing file.
  EXPECT_EQ(DaoCompactDatabase(Path("garbage.mdb"), Path("out.mdb")).number(), kDaoErrUnrecognisedFormat);
  EXPECT_EQ(DaoDatabase::Open(Path("missing.mdb")).status().number(), kDaoErrFileNotFound);
  // A directory is refused because of its name, which is told apart from both a missing file and a
  // damaged one.
  EXPECT_EQ(DaoDatabase::Open(dir_.path().string()).status().number(), kDaoErrRefusedName);
  EXPECT_TRUE(DaoDatabase::Open(good, {.verify = true}).ok());
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

// The engine's results are told in the user's language: its own English
// message gives way to ours, keeping only the names it carries; one read
// from a connection other than the one that failed ("not an error") too.
TEST(DaoErrors, TheEnginesResultIsToldInPortuguese) {
  // One engine result: its code, the message that came with it, the error number expected, and a
  // piece of the Portuguese text that must appear.
  struct Case {
    int rc;
    const char* engine;
    int number;
    const char* told;
  };
  // The number follows the code, while the text may also draw on the message. Three cases share
  // SQLITE_ERROR and kDaoErrEngine but are told differently, and names such as Medições, T and Ep+
  // must be carried over unchanged. Where the message is "not an error", the code alone has to
  // supply the text.
  const Case cases[] = {
      {SQLITE_NOTADB, "not an error", kDaoErrUnrecognisedFormat, "o arquivo não é um banco de dados"},
      {SQLITE_CORRUPT, "database disk image is malformed", kDaoErrUnrecognisedFormat, "está danificada"},
      {SQLITE_READONLY, "not an error", kDaoErrCannotOpen, "só pode ser lido"},
      {SQLITE_BUSY, "database is locked", kDaoErrLocked, "está bloqueado"},
      {SQLITE_IOERR_WRITE, "disk I/O error", kDaoErrDiskIo, "falha de gravação"},
      {SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: T.K", kDaoErrDuplicateKey, "valor repetido em T.K"},
      {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: T.V", kDaoErrNullInRequired,
       "valor obrigatório ausente em T.V"},
      {SQLITE_ERROR, "no such table: Medições", kDaoErrEngine, "a tabela não existe: Medições"},
      {SQLITE_ERROR, "table T has no column named Ep+", kDaoErrEngine, "a tabela T não tem o campo Ep+"},
      {SQLITE_ERROR, "SQL logic error", kDaoErrEngine, "erro de SQL"},
      {SQLITE_DONE, "no more rows available", kDaoErrEngine, "não informou a causa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    // Called with plain values and no open database, so results that are hard to provoke can be
    // checked too.
    const DaoStatus s = DaoConnection::ErrorFor(c.rc, c.engine, "/dados/u.mdb");
    EXPECT_EQ(s.number(), c.number);
    EXPECT_NE(s.description().find(c.told), std::string::npos) << s.description();
    // The search for the expected piece would still pass if the engine's English were simply added
    // to it; this check catches that.
    EXPECT_EQ(test::EngineWordsIn(s.description()), "") << s.description();
  }
}

}  // namespace
}  // namespace vexor
