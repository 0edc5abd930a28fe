// A database file of the system: a small layer with the names the settings
// and unit code use (tables, fields, "primarykey", recordsets with Seek),
// stored as an SQLite 3 file. It is the only place that speaks SQL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DaoFiles.h"  // a database file is moved only through these
#include "platform/DaoRecordset.h"
#include "platform/DaoStatus.h"
#include "platform/DaoTableDef.h"

namespace vexor {

class DaoConnection;
class DaoStatement;

// A row that DaoDatabase::ReadRows hands over: the fields asked for, by
// their place in the request, read straight from the engine.
class DaoRowView {
 public:
  bool IsNull(int field) const;
  // What DaoRecordset::FieldOrNull(...).AsDouble() gives for the same value.
  double Double(int field) const;
  DaoValue Value(int field) const;

 private:
  friend class DaoDatabase;
  struct Column {
    int at;             // in the statement; -1 for a field not read
    std::uint8_t kind;  // as a recordset reads the field
  };
  DaoRowView(const DaoStatement& st, const std::vector<Column>& columns) : st_(st), columns_(columns) {}
  const DaoStatement& st_;
  const std::vector<Column>& columns_;  // per field asked
};

// The most a database's log keeps of its size after a large transaction.
inline constexpr long long kLogSizeLimit = 4 << 20;

// A database opened for writing (and every new one) logs ahead: a commit
// appends its pages to the log beside the file ("name-wal", with
// "name-shm" shared between the connections) and syncs the log once, so
// every commit is durable; readers do not block the writer. The log is
// folded into the file at checkpoints and goes when the last connection
// closes; it stays within kLogSizeLimit. A file with its log is copied,
// renamed or replaced only through DaoReleaseFile (or DaoRenameFile,
// DaoCopyFile): the log holds committed rows and is found by name.
struct DaoOpenOptions {
  // Also run the engine's quick integrity check, so that a damaged file is
  // reported as kDaoErrUnrecognisedFormat before anything reads it.
  bool verify = false;
  bool readOnly = false;
  // For a pass over many files that nothing else has open (the first load):
  // the connection holds the file for itself and keeps the log's index in
  // its own memory, so no shared-memory file is made, mapped and removed
  // (which the engine does under one lock for the whole process, so that
  // ordinary opens on several threads wait for each other). Fails at once,
  // as locked, while any other connection has the file open, and locks it
  // against every other until it closes.
  bool exclusive = false;
  // For a short read of many files while other connections may be open (the
  // setup window's load, the start-up check): held alone, as above, when no
  // other connection has the file open, else opened as an ordinary one.
  bool aloneWhenFree = false;
};

// For a new file that no program path knows yet (it takes its name only when
// complete): its writes, checkpoints and close are not synced at all, and
// whoever made it syncs the closed file once (SyncFile) before naming it
// (DaoNameNewFile). A power loss before that sync loses only a file no one
// names. Held alone meanwhile: nothing else opens it.
struct DaoCreateOptions {
  bool unsynced = false;
  // The bytes of a closed database the new file starts as (an empty one of
  // the same tables, kept from an earlier create), so that its tables are
  // not made one statement at a time; empty: an empty file.
  std::string_view image;
};

// How a connection journals: "wal" (or the rollback journal's mode where
// the file system refuses a log) and the engine's synchronous level (2 FULL:
// every commit synced; 1 NORMAL: inside a batch; 0 OFF: a new unsynced file).
struct DaoJournalSettings {
  std::string mode;
  int synchronous = 0;
};

// An open database. Move-only; closed by Close() or the destructor (which
// rolls back a transaction still open). Recordsets share the connection and
// fail with kDaoErrObjectClosed once their database is closed.
//
// Every value is bound as a parameter and every identifier is quoted; table
// and field names are found without regard to case, as the old engine did.
class DaoDatabase {
 public:
  DaoDatabase();
  ~DaoDatabase();
  DaoDatabase(DaoDatabase&&) noexcept;
  DaoDatabase& operator=(DaoDatabase&&) noexcept;
  DaoDatabase(const DaoDatabase&) = delete;
  DaoDatabase& operator=(const DaoDatabase&) = delete;

  // Opens an existing file. A missing file gives kDaoErrFileNotFound; a file
  // that is not a database, is damaged or truncated gives
  // kDaoErrUnrecognisedFormat; a locked one kDaoErrLocked.
  static DaoResult<DaoDatabase> Open(const std::string& path, DaoOpenOptions options = {});
  // Creates a new, empty database; kDaoErrDatabaseExists when the file exists.
  static DaoResult<DaoDatabase> Create(const std::string& path, DaoCreateOptions options = {});
  // A new, empty database in this program's memory alone, gone when closed:
  // rows are worked out there before anything opens the file they go to.
  static DaoResult<DaoDatabase> CreateInMemory();

  bool IsOpen() const;
  const std::string& Name() const { return path_; }
  void Close();

  // Table names in the order the tables were created.
  DaoResult<std::vector<std::string>> TableNames() const;
  // The stored name of a table found without regard to case, or
  // kDaoErrTableNotFound.
  DaoResult<std::string> FindTable(std::string_view name) const;
  // Definition of a table as stored: field kinds, sizes, required, default,
  // allow-zero-length and key fields read back exactly as created.
  DaoResult<DaoTableDef> TableDef(std::string_view name) const;
  // The kind ("view", "index", "trigger") of what else than a table bears
  // the name as the engine compares names; empty when nothing does. Such an
  // object keeps a table of that name from being made.
  DaoResult<std::string> FindOther(std::string_view name) const;
  // Deletes what FindOther finds under the name.
  DaoStatus DeleteOther(std::string_view name);

  // Creates a table with its fields in order and, when keyFieldCount > 0,
  // the primary index "primarykey" over the leading fields.
  DaoStatus CreateTable(const DaoTableDef& def);
  DaoStatus DeleteTable(std::string_view name);
  DaoStatus RenameTable(std::string_view name, std::string_view newName);
  // Adds a field after the last one; existing rows take its default.
  DaoStatus AppendField(std::string_view table, const DaoFieldDef& field);
  // Key fields cannot be deleted (kDaoErrIndexedField).
  DaoStatus DeleteField(std::string_view table, std::string_view field);
  DaoStatus RenameField(std::string_view table, std::string_view field, std::string_view newName);

  // A table-type recordset over a table, in "primarykey" order, positioned on
  // the first row (or BOF and EOF when the table is empty).
  DaoResult<DaoRecordset> OpenRecordset(std::string_view table);
  // The same with its index set to "primarykey", ready to Seek by key.
  DaoResult<DaoRecordset> OpenKeyed(std::string_view table);
  // The rows of a table in key order from the first whose leading key field
  // compares with `from` as `comparison` says (Greater or GreaterEqual, the
  // key converted as Seek converts it), each handed to `row` until it
  // returns false: what a recordset's Seek and MoveNext walk would read,
  // without a recordset's bookkeeping and reading only `fields` (positions
  // in `def`, a table definition as TableDef gives it; -1 reads Null). For
  // long reading walks: `row` must not use this database.
  DaoStatus ReadRows(const DaoTableDef& def, const std::vector<int>& fields, DaoSeek comparison, const DaoValue& from,
                     const std::function<bool(const DaoRowView&)>& row);
  // The same over every row, whatever its key holds (a number or Null sorts
  // before any text).
  DaoStatus ReadAllRows(const DaoTableDef& def, const std::vector<int>& fields,
                        const std::function<bool(const DaoRowView&)>& row);
  // Rows of a table.
  DaoResult<long long> RecordCount(std::string_view table) const;

  // Transactions nest; Rollback undoes the innermost. Writes of many rows
  // belong in one transaction: each write outside one is made durable on
  // its own, which is slow.
  DaoStatus BeginTrans();
  DaoStatus CommitTrans();
  DaoStatus Rollback();
  int TransactionDepth() const;

  // The engine's integrity check; kDaoErrUnrecognisedFormat when it fails.
  DaoStatus QuickCheck() const;

  // Writes a compacted copy of this database to a new file (which must not
  // exist) and makes it durable.
  DaoStatus CompactInto(const std::string& destPath);

  DaoResult<DaoJournalSettings> JournalSettings() const;

 private:
  friend class DaoBatch;
  explicit DaoDatabase(std::shared_ptr<DaoConnection> conn, std::string path);
  // The rows whose leading key passes keyTest (" > ?" or " >= ?" on key;
  // every row when null), in key order.
  DaoStatus WalkRows(const DaoTableDef& def, const std::vector<int>& fields, const char* keyTest, const DaoValue* key,
                     const std::function<bool(const DaoRowView&)>& row);
  std::shared_ptr<DaoConnection> conn_;
  std::string path_;
};

// A transaction that rolls back unless committed, so an early return never
// leaves one open.
class DaoTransaction {
 public:
  explicit DaoTransaction(DaoDatabase& db) : db_(db) {}
  DaoTransaction(const DaoTransaction&) = delete;
  DaoTransaction& operator=(const DaoTransaction&) = delete;
  ~DaoTransaction() {
    if (open_) (void)db_.Rollback();
  }
  DaoStatus Begin() {
    DaoStatus s = db_.BeginTrans();
    open_ = s.ok();
    return s;
  }
  DaoStatus Commit() {
    open_ = false;
    return db_.CommitTrans();
  }

 private:
  DaoDatabase& db_;
  bool open_ = false;
};

// Runs work in one transaction on db: committed when work succeeds, rolled
// back when it or the begin fails.
inline DaoStatus DaoRunInTransaction(DaoDatabase& db, const std::function<DaoStatus(DaoDatabase&)>& work) {
  DaoTransaction tx(db);
  if (DaoStatus s = tx.Begin(); !s) return s;
  if (DaoStatus s = work(db); !s) return s;
  return tx.Commit();
}

// Bulk work committed in several transactions (a year of day replies, a
// mass-memory image): its commits are not synced one by one, and Finish (or
// the destructor, on an early return) makes all of them durable with one sync
// of the log, so what the work reports as stored survives a power loss.
// Batches nest; the outermost ends it. A power loss inside a batch may undo
// its latest commits, never damage the file.
class DaoBatch {
 public:
  explicit DaoBatch(DaoDatabase& db);
  ~DaoBatch();
  DaoBatch(const DaoBatch&) = delete;
  DaoBatch& operator=(const DaoBatch&) = delete;
  DaoStatus Finish();

 private:
  std::shared_ptr<DaoConnection> conn_;
};

// Compacts the database at srcPath into destPath, which must not exist.
// A source that cannot be read gives its error (kDaoErrUnrecognisedFormat
// for a damaged one); destPath is then left absent.
DaoStatus DaoCompactDatabase(const std::string& srcPath, const std::string& destPath);

// The engine's version number (3.40.1 is 3040001), and the oldest whose
// features the layer uses (compaction into a file, dropping fields).
int DaoEngineVersion();
inline constexpr int kDaoMinimumEngineVersion = 3035000;

// What a salvage could not bring over.
struct DaoSalvageReport {
  long long CopiedRows = 0;
  // Pages that could not be read (beyond the end of a truncated file, or not
  // a page of a table); the rows under them are lost.
  long long UnreadablePages = 0;
  // Rows whose bytes could not be decoded, and rows the new table refused.
  long long UnreadableRows = 0;
  long long RefusedRows = 0;
  // Tables (and indexes) that lost anything.
  std::vector<std::string> DamagedTables;

  bool LostData() const {
    return UnreadablePages > 0 || UnreadableRows > 0 || RefusedRows > 0 || !DamagedTables.empty();
  }
};

// Copies what can still be read of a damaged database into a new file
// destPath (which must not exist): the same tables, then their rows table by
// table and row by row straight from the file's pages, skipping pages that
// cannot be read. Works on files the engine refuses to open (truncated).
// Fails with kDaoErrUnrecognisedFormat when not even the file's header and
// table list can be read (garbage); destPath is then left absent.
DaoResult<DaoSalvageReport> DaoSalvageDatabase(const std::string& srcPath, const std::string& destPath);

}  // namespace vexor
