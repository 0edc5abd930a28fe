// The shared SQLite connection of a database: statement cache, error mapping
// and the bookkeeping that keeps recordsets consistent with writes.
#include "platform/DaoConnection.h"

#include <algorithm>

#include "platform/DaoRecordset.h"
#include "platform/DaoStatement.h"

namespace vexor {

std::string DaoQuote(std::string_view id) {
  std::string s = "\"";
  for (char c : id) {
    if (c == '"') s += '"';
    s += c;
  }
  return s + "\"";
}

DaoConnection::~DaoConnection() { Close(); }

void DaoConnection::Close() {
  if (!db_) return;
  // Back to deleting the journal, which removes the file the commits kept
  // (refused, and the file left, inside a transaction).
  if (keepsJournal) (void)sqlite3_exec(db_, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  for (auto& [sql, list] : pool_)
    for (sqlite3_stmt* s : list) sqlite3_finalize(s);
  pool_.clear();
  for (sqlite3_stmt* s : borrowed_) sqlite3_reset(s);
  // Borrowed statements are finalized when given back; until then the
  // connection stays a zombie. Closing also rolls back an open transaction.
  sqlite3_close_v2(db_);
  db_ = nullptr;
  depth = 0;
}

DaoResult<std::unique_ptr<DaoStatement>> DaoConnection::Prepare(const std::string& sql) {
  if (!db_) return DaoStatus(kDaoErrObjectClosed, "O banco de dados está fechado.");
  sqlite3_stmt* stmt = nullptr;
  auto it = pool_.find(sql);
  if (it != pool_.end() && !it->second.empty()) {
    stmt = it->second.back();
    it->second.pop_back();
  } else {
    const int rc =
        sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return Error(rc);
    }
  }
  borrowed_.insert(stmt);
  return std::make_unique<DaoStatement>(shared_from_this(), sql, stmt);
}

void DaoConnection::Return(const std::string& sql, sqlite3_stmt* stmt) {
  borrowed_.erase(stmt);
  if (!db_) {
    sqlite3_finalize(stmt);
    return;
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  pool_[sql].push_back(stmt);
}

DaoStatus DaoConnection::Exec(const std::string& sql, const std::vector<DaoValue>& params) {
  auto st = Prepare(sql);
  if (!st) return st.status();
  for (std::size_t i = 0; i < params.size(); ++i) (*st)->Bind(static_cast<int>(i) + 1, params[i]);
  int rc;
  while ((rc = (*st)->Step()) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    DaoStatus e = Error(rc);
    (*st)->Reset();
    return e;
  }
  (*st)->Reset();
  return DaoStatus::Ok();
}

void DaoConnection::Unregister(DaoRecordset* rs) {
  recordsets_.erase(std::remove(recordsets_.begin(), recordsets_.end(), rs), recordsets_.end());
}

void DaoConnection::Replace(DaoRecordset* from, DaoRecordset* to) {
  std::replace(recordsets_.begin(), recordsets_.end(), from, to);
}

void DaoConnection::BeforeWrite() {
  for (DaoRecordset* rs : recordsets_) rs->Materialize();
}

void DaoConnection::ResetAll() {
  BeforeWrite();
  for (sqlite3_stmt* s : borrowed_) sqlite3_reset(s);
  ++generation_;
  ++resets_;
}

DaoStatus DaoConnection::Error(int rc) const {
  return ErrorFor(rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc), path_);
}

DaoStatus DaoConnection::ErrorFor(int rc, const std::string& detail, const std::string& path) {
  const std::string file = "'" + path + "'";
  switch (rc & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return {kDaoErrUnrecognisedFormat, "Formato de banco de dados não reconhecido " + file + " (" + detail + ")."};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return {kDaoErrLocked,
              "O banco de dados " + file + " está bloqueado por outra conexão ou outro processo (" + detail + ")."};
    case SQLITE_FULL: return {kDaoErrDiskFull, "Não há espaço suficiente em disco para " + file + "."};
    case SQLITE_IOERR: return {kDaoErrDiskIo, "Erro de disco ou de rede em " + file + " (" + detail + ")."};
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return {kDaoErrCannotOpen, "Não foi possível abrir ou gravar o arquivo " + file + " (" + detail + ")."};
    case SQLITE_CONSTRAINT:
      if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
        return {kDaoErrDuplicateKey,
                "As alterações não foram feitas porque criariam uma chave duplicada no índice "
                "'primarykey' (" +
                    detail + ")."};
      if (rc == SQLITE_CONSTRAINT_NOTNULL)
        return {kDaoErrNullInRequired, "A required field cannot hold Null (" + detail + ")."};
      break;
    default: break;
  }
  return {kDaoErrEngine, "Erro do mecanismo de banco de dados " + std::to_string(rc) + ": " + detail + "."};
}

DaoResult<std::vector<std::string>> DaoConnection::Tables() {
  if (!db_) return DaoStatus(kDaoErrObjectClosed, "O banco de dados está fechado.");
  if (tablesValid_) return tables_;
  auto st = Prepare(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
      "ESCAPE '\\' ORDER BY rowid");
  if (!st) return st.status();
  std::vector<std::string> names;
  int rc;
  while ((rc = (*st)->Step()) == SQLITE_ROW) names.push_back((*st)->Column(0).AsText());
  if (rc != SQLITE_DONE) {
    DaoStatus e = Error(rc);
    (*st)->Reset();
    return e;
  }
  (*st)->Reset();
  tables_ = names;
  tablesValid_ = true;
  return names;
}

DaoStatus DaoConnection::CheckSchema() {
  auto st = Prepare("PRAGMA schema_version");
  if (!st) return st.status();
  const int rc = (*st)->Step();
  if (rc != SQLITE_ROW) {
    DaoStatus e = rc == SQLITE_DONE ? DaoStatus(kDaoErrEngine, "Sem resultado de PRAGMA schema_version") : Error(rc);
    (*st)->Reset();
    return e;
  }
  const long long cookie = (*st)->Column(0).AsInt64();
  (*st)->Reset();
  if (cookie != schemaCookie_) {
    SchemaChanged();
    schemaCookie_ = cookie;
  }
  return DaoStatus::Ok();
}

std::uint64_t* DaoConnection::AddUser(const std::string& folded) {
  TableUse& use = users_[folded];
  ++use.users;
  return &use.writes;
}

void DaoConnection::RemoveUser(const std::string& folded) {
  auto it = users_.find(folded);
  if (it != users_.end() && --it->second.users <= 0) users_.erase(it);
}

bool DaoConnection::InUse(const std::string& folded) const { return users_.count(folded) != 0; }

}  // namespace vexor
