// The shared SQLite connection of a database: statement cache, error mapping
// and the bookkeeping that keeps recordsets consistent with writes.
#include "platform/DaoConnection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/DaoRecordset.h"
#include "platform/DaoStatement.h"

namespace vexor {

void DaoAppendQuoted(std::string& out, std::string_view id) {
  out += '"';
  for (std::size_t from = 0;;) {
    const std::size_t quote = id.find('"', from);
    if (quote == std::string_view::npos) {
      out.append(id.substr(from));
      break;
    }
    out.append(id.substr(from, quote + 1 - from));
    out += '"';
    from = quote + 1;
  }
  out += '"';
}

std::string DaoQuote(std::string_view id) {
  std::string s;
  s.reserve(id.size() + 2);
  DaoAppendQuoted(s, id);
  return s;
}

namespace {

// The last name the engine's open was refused on this thread: its error
// names it (ErrorFor) instead of a file that cannot be opened.
thread_local std::string refusedOpen;

// A folder the engine opens only to sync its entries: never under a
// companion's name.
bool FolderToSync(const char* path, int flags) {
  const std::string_view name(path);
  for (std::string_view companion : {"-journal", "-wal", "-shm"})
    if (name.ends_with(companion)) return false;
  return (flags & O_ACCMODE) == O_RDONLY;
}

int GuardedOpen(const char* path, int flags, int mode) {
  const int fd = ::open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == ELOOP || errno == EISDIR) refusedOpen = path;
    return fd;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) ? FolderToSync(path, flags) : DaoOwnEntry(st))) {
    if ((flags & O_NONBLOCK) == 0) (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  ::close(fd);
  refusedOpen = path;
  errno = ELOOP;
  return -1;
}

// The name refused while `path` was being opened or first read: `path`
// itself or one of its companions, told by the file name alone (the engine
// names them in the folder a link on the way leads to).
std::string TakeRefusedOpen(const std::string& path) {
  std::string refused;
  refused.swap(refusedOpen);
  const auto name = [](std::string_view p) { return p.substr(p.rfind('/') + 1); };
  return name(refused).starts_with(name(path)) ? refused : std::string();
}

using FileId = std::pair<dev_t, ino_t>;

bool IdentityOf(const std::string& path, FileId& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

// Every open connection of the program, by the file it holds. Connections
// are made and closed on several threads (checks of many files at once).
struct OpenFiles {
  std::mutex lock;
  std::vector<std::pair<FileId, std::weak_ptr<DaoConnection>>> list;
  std::vector<const DaoConnection*> owners;  // parallel to list
  // By file: how many connections that committed to it have closed.
  std::map<FileId, std::uint64_t> commits;
};

OpenFiles& Registry() {
  static OpenFiles files;
  return files;
}

void Leave(const DaoConnection* c, bool committed) {
  OpenFiles& r = Registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  for (std::size_t i = 0; i < r.owners.size(); ++i) {
    if (r.owners[i] != c) continue;
    if (committed) ++r.commits[r.list[i].first];
    r.owners.erase(r.owners.begin() + static_cast<std::ptrdiff_t>(i));
    r.list.erase(r.list.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

}  // namespace

std::shared_ptr<DaoConnection> DaoConnection::Enrolled(sqlite3* db, std::string path) {
  auto c = std::make_shared<DaoConnection>(db, std::move(path));
  (void)sqlite3_commit_hook(db, &DaoConnection::OnCommit, c.get());
  FileId id;
  // The engine has the file open (or created) by now.
  if (IdentityOf(c->path_, id)) {
    OpenFiles& r = Registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.list.emplace_back(id, c);
    r.owners.push_back(c.get());
  }
  return c;
}

std::vector<std::shared_ptr<DaoConnection>> DaoConnection::OpenOn(const std::string& path) {
  std::vector<std::shared_ptr<DaoConnection>> out;
  FileId id;
  if (!IdentityOf(path, id)) return out;
  OpenFiles& r = Registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  // Another thread's connection is neither looked into nor closed here:
  // its thread may be inside it at this very moment.
  for (std::size_t i = 0; i < r.list.size(); ++i)
    if (r.list[i].first == id && r.owners[i]->thread_ == std::this_thread::get_id())
      if (auto c = r.list[i].second.lock(); c && c->open()) out.push_back(std::move(c));
  return out;
}

bool DaoConnection::OpenOnOtherThreads(const std::string& path) {
  FileId id;
  if (!IdentityOf(path, id)) return false;
  OpenFiles& r = Registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  for (std::size_t i = 0; i < r.list.size(); ++i)
    if (r.list[i].first == id && r.owners[i]->thread_ != std::this_thread::get_id() && !r.list[i].second.expired())
      return true;
  return false;
}

bool DaoConnection::OpenAnywhere(dev_t device, ino_t inode, std::uint64_t& commits) {
  const FileId id{device, inode};
  OpenFiles& r = Registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  const auto counted = r.commits.find(id);
  commits = counted == r.commits.end() ? 0 : counted->second;
  // One being destroyed is still listed until its close is done.
  for (const auto& entry : r.list)
    if (entry.first == id) return true;
  return false;
}

int DaoConnection::OnCommit(void* self) {
  static_cast<DaoConnection*>(self)->committed_ = true;
  return 0;  // the commit goes on
}

DaoConnection::~DaoConnection() { Close(); }

DaoStatus DaoConnection::SyncLog() {
  if (!db_) return DaoStatus::Ok();
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods)
    return DaoStatus::Ok();  // no log open: nothing was written through one
  const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
  return rc == SQLITE_OK ? DaoStatus::Ok() : ErrorFor(rc, sqlite3_errstr(rc), path_);
}

void DaoConnection::Close() {
  Leave(this, committed_);
  committed_ = false;
  if (!db_) return;
  // A batch's commits are durable even when the connection goes first.
  if (batches > 0) (void)SyncLog();
  batches = 0;
  for (auto& [sql, list] : pool_)
    for (sqlite3_stmt* s : list) sqlite3_finalize(s);
  pool_.clear();
  // Statements still borrowed (by recordsets) are finalized now and left
  // without a handle, so the file is closed at once (a file released before
  // it moves must be); their owners see the connection closed. Closing also
  // rolls back an open transaction.
  for (auto& [stmt, owner] : borrowed_) {
    sqlite3_finalize(stmt);
    owner->stmt_ = nullptr;
  }
  borrowed_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  depth = 0;
  schemaChangesAtBegin.clear();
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
  auto borrowed = std::make_unique<DaoStatement>(shared_from_this(), sql, stmt);
  borrowed_.emplace(stmt, borrowed.get());
  return borrowed;
}

void DaoConnection::Return(const std::string& sql, sqlite3_stmt* stmt) {
  if (!stmt) return;  // finalized by Close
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
  for (auto& [stmt, owner] : borrowed_) sqlite3_reset(stmt);
  ++generation_;
  ++resets_;
}

DaoStatus DaoConnection::Error(int rc) const {
  // A log or shared-memory file that cannot grow on a full disk comes back
  // as an I/O error: the system's own reason says it is the disk that is full.
  if ((rc & 0xFF) == SQLITE_IOERR && db_ != nullptr && sqlite3_system_errno(db_) == ENOSPC) rc = SQLITE_FULL;
  return ErrorFor(rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc), path_);
}

namespace {

// What the engine's result code says, in the user's language.
std::string_view CodeText(int rc) {
  switch (rc) {
    case SQLITE_IOERR_READ: return "falha de leitura";
    case SQLITE_IOERR_SHORT_READ: return "leitura incompleta";
    case SQLITE_IOERR_WRITE: return "falha de gravação";
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC: return "falha ao sincronizar com o disco";
    case SQLITE_IOERR_TRUNCATE: return "falha ao truncar o arquivo";
    case SQLITE_IOERR_DELETE: return "falha ao apagar o arquivo";
    case SQLITE_IOERR_LOCK:
    case SQLITE_IOERR_RDLOCK:
    case SQLITE_IOERR_UNLOCK: return "falha ao bloquear o arquivo";
    case SQLITE_IOERR_SHMOPEN:
    case SQLITE_IOERR_SHMSIZE:
    case SQLITE_IOERR_SHMMAP: return "falha na memória compartilhada do log";
    default: break;
  }
  switch (rc & 0xFF) {
    case SQLITE_ERROR: return "erro de SQL ou banco de dados ausente";
    case SQLITE_INTERNAL: return "erro interno do mecanismo";
    case SQLITE_PERM: return "acesso negado";
    case SQLITE_ABORT:
    case SQLITE_INTERRUPT: return "operação interrompida";
    case SQLITE_BUSY: return "o banco de dados está bloqueado";
    case SQLITE_LOCKED: return "uma tabela do banco de dados está bloqueada";
    case SQLITE_NOMEM: return "memória insuficiente";
    case SQLITE_READONLY: return "o banco de dados só pode ser lido";
    case SQLITE_IOERR: return "erro de entrada e saída";
    case SQLITE_CORRUPT: return "a imagem do banco de dados está danificada";
    case SQLITE_FULL: return "o disco está cheio";
    case SQLITE_CANTOPEN: return "não foi possível abrir o arquivo";
    case SQLITE_PROTOCOL: return "erro no protocolo de bloqueio";
    case SQLITE_SCHEMA: return "a estrutura do banco de dados mudou";
    case SQLITE_TOOBIG: return "texto ou dado grande demais";
    case SQLITE_CONSTRAINT: return "uma restrição do banco de dados foi violada";
    case SQLITE_MISMATCH: return "tipo de dado incompatível";
    case SQLITE_MISUSE: return "uso incorreto do mecanismo";
    case SQLITE_NOLFS: return "arquivo grande demais para este sistema";
    case SQLITE_AUTH: return "autorização negada";
    case SQLITE_RANGE: return "parâmetro fora do intervalo";
    case SQLITE_NOTADB: return "o arquivo não é um banco de dados";
    default: return "o mecanismo não informou a causa";
  }
}

// The engine's own message, in English, is shown only as the names it
// carries (a table, a field), within a sentence of ours; any other message
// (the code's generic text, or "not an error" read from a connection other
// than the one that failed) gives way to the code's own text.
std::string ResultText(int rc, std::string_view message) {
  static constexpr std::pair<std::string_view, std::string_view> kNaming[] = {
      {"no such table: ", "a tabela não existe: "},
      {"no such column: ", "o campo não existe: "},
      {"UNIQUE constraint failed: ", "valor repetido em "},
      {"NOT NULL constraint failed: ", "valor obrigatório ausente em "},
  };
  for (const auto& [english, ours] : kNaming) {
    if (message.starts_with(english)) return std::string(ours) + std::string(message.substr(english.size()));
  }
  // "table T has no column named F"
  constexpr std::string_view kTable = "table ", kNoColumn = " has no column named ";
  if (const std::size_t at = message.find(kNoColumn); message.starts_with(kTable) && at != std::string_view::npos)
    return "a tabela " + std::string(message.substr(kTable.size(), at - kTable.size())) + " não tem o campo " +
           std::string(message.substr(at + kNoColumn.size()));
  return std::string(CodeText(rc));
}

}  // namespace

void DaoGuardEngineOpens() {
  // The engine's own table of system calls: set once, before any open.
  static const bool guarded = [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return vfs != nullptr && vfs->iVersion >= 3 && vfs->xSetSystemCall != nullptr &&
           vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&GuardedOpen)) == SQLITE_OK;
  }();
  (void)guarded;
}

DaoStatus DaoConnection::ErrorFor(int rc, const std::string& detail, const std::string& path) {
  if ((rc & 0xFF) == SQLITE_CANTOPEN || (rc & 0xFF) == SQLITE_IOERR) {
    if (const std::string refused = TakeRefusedOpen(path); !refused.empty()) return DaoRefusedName(refused);
  }
  const std::string file = "'" + path + "'";
  const std::string text = ResultText(rc, detail);
  switch (rc & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return {kDaoErrUnrecognisedFormat, "Formato de banco de dados não reconhecido " + file + " (" + text + ")."};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return {kDaoErrLocked,
              "O banco de dados " + file + " está bloqueado por outra conexão ou outro processo (" + text + ")."};
    case SQLITE_FULL: return {kDaoErrDiskFull, "Não há espaço suficiente em disco para " + file + "."};
    case SQLITE_IOERR: return {kDaoErrDiskIo, "Erro de disco ou de rede em " + file + " (" + text + ")."};
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return {kDaoErrCannotOpen, "Não foi possível abrir ou gravar o arquivo " + file + " (" + text + ")."};
    case SQLITE_CONSTRAINT:
      if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
        return {kDaoErrDuplicateKey,
                "As alterações não foram feitas porque criariam uma chave duplicada no índice "
                "'primarykey' (" +
                    text + ")."};
      if (rc == SQLITE_CONSTRAINT_NOTNULL)
        return {kDaoErrNullInRequired, "Um campo obrigatório não pode ficar sem valor (" + text + ")."};
      break;
    default: break;
  }
  return {kDaoErrEngine, "Erro do mecanismo de banco de dados " + std::to_string(rc) + ": " + text + "."};
}

DaoResult<std::vector<std::string>> DaoConnection::Tables() {
  if (DaoStatus s = LoadTables(); !s) return s;
  return tables_;
}

DaoStatus DaoConnection::LoadTables() {
  if (!db_) return DaoStatus(kDaoErrObjectClosed, "O banco de dados está fechado.");
  if (tablesValid_) return DaoStatus::Ok();
  auto st = Prepare(
      "SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
      "ESCAPE '\\' ORDER BY rowid");
  if (!st) return st.status();
  std::vector<std::string> names;
  std::vector<std::string> sql;
  int rc;
  while ((rc = (*st)->Step()) == SQLITE_ROW) {
    names.push_back((*st)->Column(0).AsText());
    sql.push_back((*st)->Column(1).AsText());
  }
  if (rc != SQLITE_DONE) {
    DaoStatus e = Error(rc);
    (*st)->Reset();
    return e;
  }
  (*st)->Reset();
  tables_ = std::move(names);
  tableSql_ = std::move(sql);
  tablesValid_ = true;
  return DaoStatus::Ok();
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
