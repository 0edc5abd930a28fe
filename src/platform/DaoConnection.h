// Internal to the database layer: one SQLite connection shared by a database
// and its recordsets, with its statement cache and error mapping.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/DaoStatus.h"
#include "platform/DaoTableDef.h"
#include "platform/DaoValue.h"

namespace vexor {

class DaoStatement;
class DaoRecordset;

class DaoConnection : public std::enable_shared_from_this<DaoConnection> {
 public:
  DaoConnection(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  // Connections are entered in the program's one list of open files, so a
  // file about to be copied, renamed or replaced can have its log folded in
  // and every connection to it closed (DaoReleaseFile). Make them with this.
  static std::shared_ptr<DaoConnection> Enrolled(sqlite3* db, std::string path);
  // The open connections of the calling thread to the file at path (the
  // same file whatever name it was opened by). A connection is used, and
  // so closed, only by the thread that opened it.
  static std::vector<std::shared_ptr<DaoConnection>> OpenOn(const std::string& path);
  // Whether another thread of the program has the file open.
  static bool OpenOnOtherThreads(const std::string& path);
  // Whether any connection of the program has the file (dev, inode) open,
  // and how many that committed to it have closed (DaoMarkOf).
  static bool OpenAnywhere(dev_t device, ino_t inode, std::uint64_t& commits);
  ~DaoConnection();
  DaoConnection(const DaoConnection&) = delete;
  DaoConnection& operator=(const DaoConnection&) = delete;

  bool open() const { return db_ != nullptr; }
  sqlite3* db() const { return db_; }
  const std::string& path() const { return path_; }
  void Close();

  // A prepared statement for this SQL text, from the cache when one is free.
  DaoResult<std::unique_ptr<DaoStatement>> Prepare(const std::string& sql);
  // Called by DaoStatement when it is done with its handle.
  void Return(const std::string& sql, sqlite3_stmt* stmt);

  // Runs one statement to its end with the given parameters.
  DaoStatus Exec(const std::string& sql, const std::vector<DaoValue>& params = {});

  // Recordsets of this connection, so that their current rows can be
  // copied out of running statements before anything changes under them.
  void Register(DaoRecordset* rs) { recordsets_.push_back(rs); }
  void Unregister(DaoRecordset* rs);
  void Replace(DaoRecordset* from, DaoRecordset* to);
  // Call before any write: current rows stop pointing into the engine.
  void BeforeWrite();

  // Stops every running statement (needed before schema changes, rollback
  // and compaction) and makes recordsets query again on their next move.
  void ResetAll();
  // Rows changed: recordsets continue from their current key next time.
  void BumpGeneration() { ++generation_; }
  std::uint64_t generation() const { return generation_; }

  // The status for an SQLite result code, with the connection's message.
  DaoStatus Error(int rc) const;
  static DaoStatus ErrorFor(int rc, const std::string& detail, const std::string& path);

  // Table names, in creation order, cached until a schema change.
  DaoResult<std::vector<std::string>> Tables();
  // The same without a copy, valid until the next schema change; with each
  // table's statement as the file stores it (what its definition follows).
  DaoStatus LoadTables();
  const std::vector<std::string>& TableNamesLoaded() const { return tables_; }
  const std::string& TableSql(std::size_t i) const { return tableSql_[i]; }
  void SchemaChanged() {
    tablesValid_ = false;
    defs_.clear();
    ++schemaChanges_;
  }
  // Counts SchemaChanged: a rollback drops what was read of the schema only
  // when it moved since its transaction began (a read snapshot ending keeps
  // the definitions it read).
  std::uint64_t schemaChanges() const { return schemaChanges_; }
  // Table definitions as last read, by stored name: a run opens the same
  // tables many times, and reading a definition costs more than a row.
  // CheckSchema drops them, and the table list, when the file's schema
  // cookie moved (another connection changed the schema); ask it first.
  DaoStatus CheckSchema();
  const DaoTableDef* KeptTableDef(const std::string& stored) const {
    const auto it = defs_.find(stored);
    return it == defs_.end() ? nullptr : &it->second;
  }
  void KeepTableDef(const DaoTableDef& def) { defs_[def.name] = def; }

  // Recordsets open per table (folded name), so schema changes can refuse.
  // AddUser gives the table's count of row writes on this connection, which
  // lives as long as a recordset of the table is open.
  std::uint64_t* AddUser(const std::string& folded);
  void RemoveUser(const std::string& folded);
  bool InUse(const std::string& folded) const;
  // Bumped by ResetAll (transaction ends, rollbacks, schema changes): what a
  // recordset learnt of its table before may no longer hold.
  std::uint64_t resets() const { return resets_; }
  // Whether this connection holds the file's write lock: no other
  // connection can change a row until the transaction ends.
  bool Writing() const { return db_ && sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_WRITE; }

  int depth = 0;  // transaction nesting
  // schemaChanges() as each open level began, outermost first.
  std::vector<std::uint64_t> schemaChangesAtBegin;
  // Opened only to read (query_only): its transactions take no write lock.
  bool readOnly = false;
  // Batches open (DaoBatch): while any is, commits do not sync the log.
  int batches = 0;
  // Makes every commit so far durable with one sync of the log (what a
  // batch's commits skipped).
  DaoStatus SyncLog();

 private:
  friend class DaoStatement;
  std::thread::id thread_ = std::this_thread::get_id();
  // Set by the engine's commit hook: the file changed through this connection.
  bool committed_ = false;
  static int OnCommit(void* self);
  sqlite3* db_;
  std::string path_;
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>> pool_;
  std::unordered_map<sqlite3_stmt*, DaoStatement*> borrowed_;
  std::uint64_t generation_ = 1;
  std::vector<std::string> tables_;
  std::vector<std::string> tableSql_;  // by the index in tables_
  bool tablesValid_ = false;
  std::unordered_map<std::string, DaoTableDef> defs_;  // by stored name
  std::uint64_t schemaChanges_ = 0;
  long long schemaCookie_ = -1;  // of defs_
  struct TableUse {
    int users = 0;
    std::uint64_t writes = 0;
  };
  std::map<std::string, TableUse> users_;
  std::uint64_t resets_ = 0;
  std::vector<DaoRecordset*> recordsets_;
};

// Quotes an identifier for SQL text: "name" with inner quotes doubled.
std::string DaoQuote(std::string_view identifier);
// The same, added to the end of `out`.
void DaoAppendQuoted(std::string& out, std::string_view identifier);

// How a new connection meets a lock another holds: it waits a while inside
// an operation its caller lets wait (DaoLockWait), else it is refused at once.
void DaoAskBeforeRefusingLocks(sqlite3* db);
// A lock asked for `count` times before was refused: inside an operation
// its caller lets wait (DaoLockWait), sleeps the next step and says true
// while the caller's wait lasts; false once it is over, or at once outside.
bool DaoWaitForLockAgain(int count);

}  // namespace vexor

namespace vexor {

struct DaoFieldDef;

// Internal helpers shared by the layer's sources.
bool DaoParseNumber(std::string_view s, double& out);
// Declared SQL type of a field. It carries the kind code so that a reopened
// file reports the same kinds and sizes, and gives the right affinity: the
// integer kinds contain "INT" but are never "INTEGER" (which would make a
// one-field key the rowid), Memo has TEXT affinity ("0123" stays a text),
// Date and Single REAL.
std::string DaoDeclaredType(const DaoFieldDef& field);
// Kind, size and allow-zero-length from a declared type; a type of a file
// made elsewhere maps by its affinity.
void DaoParseDeclaredType(std::string_view declared, DaoFieldDef& field);
// How a walk reads a field straight from the engine: 1 a required (or key)
// integer kind, 2 a required real kind (each one engine call, never Null), 0
// anything else (by the stored value's type).
std::uint8_t DaoReadKind(const DaoFieldDef& field, bool key);
// SQL literal of a default value (constants of our own schemas).
std::string DaoLiteral(const DaoValue& v);
DaoValue DaoParseLiteral(std::string_view literal);

}  // namespace vexor

namespace vexor {

// What the whole-file operations (DaoFiles.cpp) share with the opening of a
// connection (DaoDatabase.cpp): a connection as the layer makes one, and
// the names of a file's log and shared memory.
DaoResult<std::shared_ptr<DaoConnection>> DaoConnect(const std::string& path, int flags);
std::string DaoLogOf(const std::string& path);
std::string DaoSharedMemoryOf(const std::string& path);
// A log with frames in it: the file's pages may lie there rather than in the file.
bool DaoLogHoldsPages(const std::string& path);
// Whether a name's own entry (lstat) is a regular file with no other name,
// and the refusal of one that is not (DaoCheckNames).
bool DaoOwnEntry(const struct stat& st);
DaoStatus DaoRefusedName(const std::string& path);
// Before the engine first opens a file: from then on every file it opens (a
// database, its journal, log or shared memory) is opened without following
// a link and without waiting on a pipe, and kept only when it is a folder
// opened to read (the engine syncs a folder's entries) or a regular file
// with no other name. A companion swapped in after its name was checked
// fails the open or the first read (kDaoErrRefusedName, by ErrorFor),
// never holds it nor reaches another file.
void DaoGuardEngineOpens();

}  // namespace vexor
