// Database files of the system over SQLite: open, create, table definitions,
// transactions and compaction.
#include "platform/DaoDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_map>

#include "platform/AtomicFile.h"
#include "platform/DaoConnection.h"
#include "platform/DaoStatement.h"

namespace vexor {

namespace fs = std::filesystem;

namespace {

// Tags our files in the header; it also makes sure a new database is never
// a zero-length file, which Open treats as damaged.
constexpr int kApplicationId = 0x56584D52;

DaoStatus Closed() { return {kDaoErrObjectClosed, "O banco de dados está fechado."}; }

DaoStatus TableNotFound(std::string_view name) {
  return {kDaoErrTableNotFound, "A tabela '" + std::string(name) + "' não existe."};
}

DaoStatus InUse(std::string_view name) {
  return {kDaoErrTableInUse, "A tabela '" + std::string(name) + "' está em uso por um conjunto de registros aberto."};
}

// Names that SQL can carry quoted and that the engine does not reserve.
DaoStatus CheckName(std::string_view name, const char* what) {
  if (name.empty() || name.find('\0') != std::string_view::npos || name.front() == ' ')
    return {kDaoErrInvalidArgument, std::string("Nome de ") + what + " inválido: '" + std::string(name) + "'."};
  if (DaoFoldName(name).rfind("sqlite_", 0) == 0)
    return {kDaoErrInvalidArgument, std::string("Nome de ") + what + " reservado: '" + std::string(name) + "'."};
  return DaoStatus::Ok();
}

DaoStatus CheckField(const DaoFieldDef& f, DaoValue& defaultOut) {
  if (DaoStatus s = CheckName(f.name, "campo"); !s) return s;
  if (!IsDaoType(static_cast<int>(f.type)))
    return {kDaoErrInvalidFieldDef, "Tipo inválido para o campo '" + f.name + "'."};
  if (f.type == DaoType::Text && (f.size < 1 || f.size > 255))
    return {kDaoErrInvalidFieldDef,
            "O campo de texto '" + f.name + "' precisa de um tamanho de 1 a 255, não " + std::to_string(f.size) + "."};
  if (f.type == DaoType::Binary && (f.size < 1 || f.size > 510))
    return {kDaoErrInvalidFieldDef,
            "O campo binário '" + f.name + "' precisa de um tamanho de 1 a 510, não " + std::to_string(f.size) + "."};
  auto d = DaoCoerce(f, f.defaultValue);
  if (!d) return d.status();
  defaultOut = *d;
  return DaoStatus::Ok();
}

// Column definition for CREATE TABLE and ADD COLUMN.
std::string ColumnSql(const DaoFieldDef& f, const DaoValue& def) {
  std::string s = DaoQuote(f.name) + " " + DaoDeclaredType(f);
  if (f.required) s += " NOT NULL";
  if (!def.IsNull()) s += " DEFAULT " + DaoLiteral(def);
  return s;
}

}  // namespace

DaoDatabase::DaoDatabase() = default;
DaoDatabase::~DaoDatabase() { Close(); }
DaoDatabase::DaoDatabase(DaoDatabase&&) noexcept = default;
DaoDatabase& DaoDatabase::operator=(DaoDatabase&& o) noexcept {
  if (this != &o) {
    Close();
    conn_ = std::move(o.conn_);
    path_ = std::move(o.path_);
  }
  return *this;
}
DaoDatabase::DaoDatabase(std::shared_ptr<DaoConnection> conn, std::string path)
    : conn_(std::move(conn)), path_(std::move(path)) {}

bool DaoDatabase::IsOpen() const { return conn_ && conn_->open(); }

void DaoDatabase::Close() {
  if (conn_) conn_->Close();
  conn_.reset();
}

namespace {

// Whether the file the engine opened is the one `path` names, under its
// only name. (Folders on the way may be links: the engine resolves them.)
bool OpenedUnderItsOwnName(sqlite3* db, const std::string& path) {
  const char* resolved = sqlite3_db_filename(db, "main");
  sqlite3_file* f = nullptr;
  if (resolved == nullptr || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK ||
      f == nullptr || f->pMethods == nullptr)
    return false;
  int moved = 1;
  if (f->pMethods->xFileControl(f, SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0) return false;
  struct stat named {};
  struct stat opened {};
  return ::lstat(path.c_str(), &named) == 0 && DaoOwnEntry(named) && ::stat(resolved, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// One thread uses a connection, so the engine's own locking is not needed.
DaoResult<std::shared_ptr<DaoConnection>> Connect(const std::string& path, int flags) {
  // Nothing reads the engine's memory statistics, and keeping them takes a
  // global lock on every allocation (the reading of a file's layout makes
  // thousands). Only possible before the engine starts; later it is refused.
  static const int quiet = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)quiet;
  DaoGuardEngineOpens();
  if (DaoStatus s = DaoCheckNames(path); !s) return s;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return DaoConnection::ErrorFor(rc, msg, path);
  }
  // The name may have changed between its check and the open: a file the
  // engine reached otherwise is closed before anything is written to it.
  if (!OpenedUnderItsOwnName(db, path)) {
    sqlite3_close_v2(db);
    return DaoRefusedName(path);
  }
  DaoAskBeforeRefusingLocks(db);
  return DaoConnection::Enrolled(db, path);
}

// Write-ahead logging: a commit appends to the log and syncs it once (FULL),
// readers never block the writer, and the log is folded into the file at
// checkpoints and when the last connection closes. The mode stays with the
// file; synchronous is per connection. A file system without shared memory
// refuses the mode, and the file keeps its rollback journal.
DaoStatus UseLog(DaoConnection& c, std::string_view synchronous = "FULL") {
  if (DaoStatus s = c.Exec("PRAGMA journal_mode = WAL"); !s) return s;
  if (DaoStatus s = c.Exec("PRAGMA synchronous = " + std::string(synchronous)); !s) return s;
  return c.Exec("PRAGMA journal_size_limit = " + std::to_string(kLogSizeLimit));
}

std::string LogOf(const std::string& path) { return path + "-wal"; }
std::string SharedMemoryOf(const std::string& path) { return path + "-shm"; }

// A log with frames in it: the file's pages may lie there rather than in the file.
bool LogHoldsPages(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(LogOf(path), ec);
  return !ec && size > 0;
}

// Reads one integer pragma value.
DaoResult<long long> PragmaInt(DaoConnection& c, const std::string& sql) {
  auto st = c.Prepare(sql);
  if (!st) return st.status();
  const int rc = (*st)->Step();
  if (rc != SQLITE_ROW) {
    DaoStatus e = rc == SQLITE_DONE ? DaoStatus(kDaoErrEngine, "Sem resultado de " + sql) : c.Error(rc);
    (*st)->Reset();
    return e;
  }
  const long long v = (*st)->Column(0).AsInt64();
  (*st)->Reset();
  return v;
}

}  // namespace

DaoResult<DaoDatabase> DaoDatabase::Open(const std::string& path, DaoOpenOptions options) {
  if (options.aloneWhenFree) {
    options.aloneWhenFree = false;
    DaoOpenOptions alone = options;
    alone.exclusive = true;
    // Any refusal is left to the ordinary open, which says why when it fails too.
    if (DaoResult<DaoDatabase> held = Open(path, alone)) return held;
    return Open(path, options);
  }
  const auto once = [&]() -> DaoResult<DaoDatabase> {
    std::error_code ec;
    // By the name's own entry: a link leading nowhere is no missing file.
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0)
      return DaoStatus(kDaoErrFileNotFound, "O arquivo '" + path + "' não foi encontrado.");
    if (!DaoOwnEntry(entry)) return DaoRefusedName(path);
    // A database is never empty; a zero-length file was cut short.
    if (fs::file_size(path, ec) == 0 && !ec)
      return DaoStatus(kDaoErrUnrecognisedFormat,
                       "Formato de banco de dados não reconhecido '" + path + "' (arquivo vazio).");

    // A reader opens the file for writing too and refuses writes itself: a
    // connection the engine holds read-only can neither fold the log into the
    // file nor remove it, and would leave both beside it when it closes.
    auto conn = Connect(path, SQLITE_OPEN_READWRITE);
    if (!conn) return conn.status();
    DaoConnection& c = **conn;
    // Only before the file is first read does the engine keep the log's index
    // in memory instead of shared memory. A file another connection has open
    // is refused at once, not waited for.
    if (options.exclusive) {
      if (DaoStatus s = c.Exec("PRAGMA locking_mode = EXCLUSIVE"); !s) return s;
      if (DaoStatus s = c.Exec("PRAGMA busy_timeout = 0"); !s) return s;
    }
    // Reading the schema rolls back an interrupted transaction and tells a
    // file that is not a database.
    if (auto t = c.Tables(); !t) return t.status();
    auto pages = PragmaInt(c, "PRAGMA page_count");
    if (!pages) return pages.status();
    auto pageSize = PragmaInt(c, "PRAGMA page_size");
    if (!pageSize) return pageSize.status();
    // A file shorter than its header says was truncated, unless the pages
    // beyond its end are still in its log.
    const auto size = fs::file_size(path, ec);
    if (!ec && static_cast<unsigned long long>(*pages) * static_cast<unsigned long long>(*pageSize) > size &&
        !LogHoldsPages(path))
      return DaoStatus(kDaoErrUnrecognisedFormat,
                       "Formato de banco de dados não reconhecido '" + path + "' (arquivo truncado).");
    DaoDatabase db(*conn, path);
    // Checked before the journal mode is set: a damaged file is left unwritten.
    if (options.verify) {
      if (DaoStatus s = db.QuickCheck(); !s) return s;
    }
    if (DaoStatus s = options.readOnly ? c.Exec("PRAGMA query_only = 1") : UseLog(c); !s) return s;
    c.readOnly = options.readOnly;
    return db;
  };
  // A companion planted after its check, refused by the engine's open, is
  // removed by the next check: the open is tried again while the file's own
  // name stays its own, so that only a name planted over and over refuses it.
  for (int tries = 1;; ++tries) {
    DaoResult<DaoDatabase> db = once();
    struct stat entry {};
    if (db || tries == 3 || db.status().number() != kDaoErrRefusedName || ::lstat(path.c_str(), &entry) != 0 ||
        !DaoOwnEntry(entry))
      return db;
  }
}

namespace {

// A file that must not exist yet, with exactly these bytes (unsynced); one
// that could not be written whole is removed.
bool WriteNewFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ok = n > 0;
    if (ok) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace

DaoResult<DaoDatabase> DaoDatabase::Create(const std::string& path, DaoCreateOptions options) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec)))
    return DaoStatus(kDaoErrDatabaseExists, "O banco de dados '" + path + "' já existe.");
  if (!options.image.empty() && !WriteNewFile(path, options.image))
    return DaoStatus(kDaoErrDiskIo, "Erro de disco ou de rede ao gravar '" + path + "'.");
  auto conn = Connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!conn) {
    if (!options.image.empty()) fs::remove(path, ec);
    return conn.status();
  }
  // Nothing else knows an unsynced file, so it is held alone: no shared
  // memory is made, mapped and removed beside it.
  DaoStatus s = options.unsynced ? (*conn)->Exec("PRAGMA locking_mode = EXCLUSIVE") : DaoStatus::Ok();
  if (s && options.unsynced) s = (*conn)->Exec("PRAGMA synchronous = OFF");
  if (s) s = UseLog(**conn, options.unsynced ? "OFF" : "FULL");
  if (s && options.image.empty()) s = (*conn)->Exec("PRAGMA application_id = " + std::to_string(kApplicationId));
  if (!s) {
    (*conn)->Close();
    fs::remove(path, ec);
    return s;
  }
  return DaoDatabase(*conn, path);
}

DaoResult<DaoDatabase> DaoDatabase::CreateInMemory() {
  static const int quiet = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)quiet;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(
      ":memory:", &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX,
      nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    return DaoConnection::ErrorFor(rc, sqlite3_errstr(rc), ":memory:");
  }
  // No file: nothing to enter in the list of open files.
  return DaoDatabase(std::make_shared<DaoConnection>(db, ":memory:"), ":memory:");
}

DaoResult<std::vector<std::string>> DaoDatabase::TableNames() const {
  if (!IsOpen()) return Closed();
  return conn_->Tables();
}

namespace {

// The index of the table stored as `name` (or, failing that, named so
// whatever the case), among the connection's loaded names.
DaoResult<std::size_t> FindLoadedTable(DaoConnection& conn, std::string_view name) {
  if (DaoStatus s = conn.LoadTables(); !s) return s;
  const std::vector<std::string>& names = conn.TableNamesLoaded();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  const std::string folded = DaoFoldName(name);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (DaoFoldName(names[i]) == folded) return i;
  return TableNotFound(name);
}

// Definitions by the statement that made the table as the file stores it,
// which the engine keeps in step with every change of its fields: the unit
// files share a few layouts, so each is read from a file once per run.
// Bounded, for a file of endless tables.
class DefinitionsBySql {
 public:
  std::optional<DaoTableDef> Find(const std::string& sql) {
    const std::lock_guard lock(m_);
    const auto it = defs_.find(sql);
    if (it == defs_.end()) return std::nullopt;
    return it->second;
  }
  void Keep(const std::string& sql, const DaoTableDef& def) {
    const std::lock_guard lock(m_);
    if (defs_.size() < kMost) defs_.emplace(sql, def);
  }

 private:
  static constexpr std::size_t kMost = 4096;
  std::mutex m_;
  std::unordered_map<std::string, DaoTableDef> defs_;
};

DefinitionsBySql& Definitions() {
  static DefinitionsBySql defs;
  return defs;
}

}  // namespace

DaoResult<std::string> DaoDatabase::FindTable(std::string_view name) const {
  if (!IsOpen()) return Closed();
  DaoResult<std::size_t> i = FindLoadedTable(*conn_, name);
  if (!i) return i.status();
  return conn_->TableNamesLoaded()[*i];
}

DaoResult<DaoTableDef> DaoDatabase::TableDef(std::string_view name) const {
  if (!IsOpen()) return Closed();
  if (DaoStatus s = conn_->CheckSchema(); !s) return s;
  DaoResult<std::size_t> at = FindLoadedTable(*conn_, name);
  if (!at) return at.status();
  const std::string stored = conn_->TableNamesLoaded()[*at];
  if (const DaoTableDef* kept = conn_->KeptTableDef(stored)) return *kept;
  const std::string sql = conn_->TableSql(*at);
  if (std::optional<DaoTableDef> known = sql.empty() ? std::nullopt : Definitions().Find(sql);
      known && known->name == stored) {
    conn_->KeepTableDef(*known);
    return *std::move(known);
  }
  auto st = conn_->Prepare("SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?)");
  if (!st) return st.status();
  (*st)->Bind(1, DaoValue(stored));
  DaoTableDef def;
  def.name = stored;
  std::vector<std::pair<long long, int>> keys;  // (position in key, field index)
  int rc;
  while ((rc = (*st)->Step()) == SQLITE_ROW) {
    if ((*st)->Column(5).AsInt64() != 0) continue;
    DaoFieldDef f;
    f.name = (*st)->Column(0).AsText();
    DaoParseDeclaredType((*st)->Column(1).AsText(), f);
    f.required = (*st)->Column(2).AsInt64() != 0;
    const DaoValue lit = (*st)->Column(3);
    f.defaultValue = lit.IsNull() ? DaoValue() : DaoCoerce(f, DaoParseLiteral(lit.AsText())).value_or({});
    if (const long long pk = (*st)->Column(4).AsInt64(); pk > 0)
      keys.emplace_back(pk, static_cast<int>(def.fields.size()));
    def.fields.push_back(std::move(f));
  }
  if (rc != SQLITE_DONE) {
    DaoStatus e = conn_->Error(rc);
    (*st)->Reset();
    return e;
  }
  (*st)->Reset();
  // Our key is always the leading fields in order; any other key (a file
  // made elsewhere) is treated as none, ordering by the rowid.
  std::sort(keys.begin(), keys.end());
  def.keyFieldCount = static_cast<int>(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i].second != static_cast<int>(i)) def.keyFieldCount = 0;
  conn_->KeepTableDef(def);
  if (!sql.empty()) Definitions().Keep(sql, def);
  return def;
}

DaoStatus DaoDatabase::CreateTable(const DaoTableDef& def) {
  if (!IsOpen()) return Closed();
  if (DaoStatus s = CheckName(def.name, "tabela"); !s) return s;
  if (auto existing = FindTable(def.name); existing)
    return {kDaoErrTableExists, "A tabela '" + *existing + "' já existe."};
  if (def.fields.empty()) return {kDaoErrInvalidFieldDef, "A tabela '" + def.name + "' não tem campos."};
  if (def.keyFieldCount < 0 || def.keyFieldCount > static_cast<int>(def.fields.size()))
    return {kDaoErrInvalidArgument, "Número de campos da chave inválido para a tabela '" + def.name + "'."};
  std::set<std::string> seen;
  std::string sql = "CREATE TABLE " + DaoQuote(def.name) + " (";
  for (std::size_t i = 0; i < def.fields.size(); ++i) {
    const DaoFieldDef& f = def.fields[i];
    DaoValue d;
    if (DaoStatus s = CheckField(f, d); !s) return s;
    if (!seen.insert(DaoFoldName(f.name)).second)
      return {kDaoErrDuplicateField, "O campo '" + f.name + "' foi definido mais de uma vez."};
    if (i) sql += ", ";
    sql += ColumnSql(f, d);
  }
  if (def.keyFieldCount > 0) {
    sql += ", CONSTRAINT " + DaoQuote(kDaoPrimaryKey) + " PRIMARY KEY (";
    for (int i = 0; i < def.keyFieldCount; ++i) {
      if (i) sql += ", ";
      sql += DaoQuote(def.fields[static_cast<std::size_t>(i)].name);
    }
    // Rows are kept in key order: seeks and ordered walks need no extra index.
    sql += ")) WITHOUT ROWID";
  } else {
    sql += ")";
  }
  conn_->ResetAll();
  conn_->SchemaChanged();
  return conn_->Exec(sql);
}

DaoStatus DaoDatabase::DeleteTable(std::string_view name) {
  auto stored = FindTable(name);
  if (!stored) return stored.status();
  if (conn_->InUse(DaoFoldName(*stored))) return InUse(*stored);
  conn_->ResetAll();
  conn_->SchemaChanged();
  return conn_->Exec("DROP TABLE " + DaoQuote(*stored));
}

DaoResult<std::string> DaoDatabase::FindOther(std::string_view name) const {
  if (!IsOpen()) return Closed();
  auto st = conn_->Prepare("SELECT type FROM sqlite_schema WHERE type <> 'table' AND name = ? COLLATE NOCASE");
  if (!st) return st.status();
  (*st)->Bind(1, DaoValue(std::string(name)));
  std::string kind;
  const int rc = (*st)->Step();
  if (rc == SQLITE_ROW) kind = (*st)->Column(0).AsText();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    DaoStatus e = conn_->Error(rc);
    (*st)->Reset();
    return e;
  }
  (*st)->Reset();
  return kind;
}

DaoStatus DaoDatabase::DeleteOther(std::string_view name) {
  DaoResult<std::string> kind = FindOther(name);
  if (!kind) return kind.status();
  if (kind->empty()) return TableNotFound(name);
  if (*kind != "view" && *kind != "index" && *kind != "trigger")
    return {kDaoErrInvalidArgument, "Objeto de tipo desconhecido: '" + std::string(name) + "'."};
  std::string upper = *kind;
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  conn_->ResetAll();
  conn_->SchemaChanged();
  return conn_->Exec("DROP " + upper + " " + DaoQuote(name));
}

DaoStatus DaoDatabase::RenameTable(std::string_view name, std::string_view newName) {
  auto stored = FindTable(name);
  if (!stored) return stored.status();
  if (DaoStatus s = CheckName(newName, "tabela"); !s) return s;
  const bool caseOnly = DaoSameName(*stored, newName);
  if (!caseOnly) {
    if (auto other = FindTable(newName); other) return {kDaoErrTableExists, "A tabela '" + *other + "' já existe."};
  }
  if (conn_->InUse(DaoFoldName(*stored))) return InUse(*stored);
  conn_->ResetAll();
  conn_->SchemaChanged();
  if (caseOnly) {
    // The engine sees names differing only in case as one: go through a
    // temporary name.
    const std::string tmp = *stored + " ~rename";
    if (DaoStatus s = BeginTrans(); !s) return s;
    DaoStatus s = conn_->Exec("ALTER TABLE " + DaoQuote(*stored) + " RENAME TO " + DaoQuote(tmp));
    if (s) s = conn_->Exec("ALTER TABLE " + DaoQuote(tmp) + " RENAME TO " + DaoQuote(newName));
    if (!s) {
      (void)Rollback();
      return s;
    }
    return CommitTrans();
  }
  return conn_->Exec("ALTER TABLE " + DaoQuote(*stored) + " RENAME TO " + DaoQuote(newName));
}

DaoStatus DaoDatabase::AppendField(std::string_view table, const DaoFieldDef& field) {
  auto def = TableDef(table);
  if (!def) return def.status();
  DaoValue d;
  if (DaoStatus s = CheckField(field, d); !s) return s;
  if (def->FieldIndex(field.name) >= 0) return {kDaoErrDuplicateField, "O campo '" + field.name + "' já existe."};
  if (field.required && d.IsNull())
    return {kDaoErrInvalidFieldDef,
            "O campo obrigatório '" + field.name + "' precisa de um valor padrão para os registros existentes."};
  if (conn_->InUse(DaoFoldName(def->name))) return InUse(def->name);
  conn_->ResetAll();
  conn_->SchemaChanged();
  return conn_->Exec("ALTER TABLE " + DaoQuote(def->name) + " ADD COLUMN " + ColumnSql(field, d));
}

DaoStatus DaoDatabase::DeleteField(std::string_view table, std::string_view field) {
  auto def = TableDef(table);
  if (!def) return def.status();
  const int i = def->FieldIndex(field);
  if (i < 0) return {kDaoErrItemNotFound, "A tabela '" + def->name + "' não tem o campo '" + std::string(field) + "'."};
  if (i < def->keyFieldCount)
    return {kDaoErrIndexedField, "O campo '" + def->fields[static_cast<std::size_t>(i)].name +
                                     "' faz parte do índice 'primarykey' e não pode ser excluído."};
  if (def->fields.size() == 1) return {kDaoErrInvalidArgument, "O último campo de uma tabela não pode ser excluído."};
  if (conn_->InUse(DaoFoldName(def->name))) return InUse(def->name);
  conn_->ResetAll();
  conn_->SchemaChanged();
  return conn_->Exec("ALTER TABLE " + DaoQuote(def->name) + " DROP COLUMN " +
                     DaoQuote(def->fields[static_cast<std::size_t>(i)].name));
}

DaoStatus DaoDatabase::RenameField(std::string_view table, std::string_view field, std::string_view newName) {
  auto def = TableDef(table);
  if (!def) return def.status();
  const int i = def->FieldIndex(field);
  if (i < 0) return {kDaoErrItemNotFound, "A tabela '" + def->name + "' não tem o campo '" + std::string(field) + "'."};
  if (DaoStatus s = CheckName(newName, "campo"); !s) return s;
  const std::string& stored = def->fields[static_cast<std::size_t>(i)].name;
  const bool caseOnly = DaoSameName(stored, newName);
  if (!caseOnly && def->FieldIndex(newName) >= 0)
    return {kDaoErrDuplicateField, "O campo '" + std::string(newName) + "' já existe."};
  if (conn_->InUse(DaoFoldName(def->name))) return InUse(def->name);
  conn_->ResetAll();
  conn_->SchemaChanged();
  const std::string alter = "ALTER TABLE " + DaoQuote(def->name) + " RENAME COLUMN ";
  if (caseOnly) {
    const std::string tmp = stored + " ~rename";
    if (DaoStatus s = BeginTrans(); !s) return s;
    DaoStatus s = conn_->Exec(alter + DaoQuote(stored) + " TO " + DaoQuote(tmp));
    if (s) s = conn_->Exec(alter + DaoQuote(tmp) + " TO " + DaoQuote(newName));
    if (!s) {
      (void)Rollback();
      return s;
    }
    return CommitTrans();
  }
  return conn_->Exec(alter + DaoQuote(stored) + " TO " + DaoQuote(newName));
}

DaoResult<DaoRecordset> DaoDatabase::OpenRecordset(std::string_view table) {
  auto def = TableDef(table);
  if (!def) return def.status();
  DaoRecordset rs;
  if (DaoStatus s = rs.Attach(conn_, std::move(*def)); !s) return s;
  return rs;
}

DaoResult<DaoRecordset> DaoDatabase::OpenKeyed(std::string_view table) {
  auto rs = OpenRecordset(table);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->SetIndex("primarykey"); !s) return s;
  return rs;
}

// The same reads as DaoRecordset::FieldOrNull on a live row.
bool DaoRowView::IsNull(int field) const {
  const Column c = columns_[static_cast<std::size_t>(field)];
  return c.at < 0 || (c.kind == 0 && sqlite3_column_type(st_.get(), c.at) == SQLITE_NULL);
}

double DaoRowView::Double(int field) const {
  const Column c = columns_[static_cast<std::size_t>(field)];
  if (c.at < 0) return 0;
  if (const auto d = st_.NumberAs(c.at, c.kind)) return *d;
  return st_.Column(c.at).AsDouble();
}

DaoValue DaoRowView::Value(int field) const {
  const Column c = columns_[static_cast<std::size_t>(field)];
  return c.at < 0 ? DaoValue() : st_.ColumnAs(c.at, c.kind);
}

DaoStatus DaoDatabase::ReadRows(const DaoTableDef& def, const std::vector<int>& fields, DaoSeek comparison,
                                const DaoValue& from, const std::function<bool(const DaoRowView&)>& row) {
  if (!IsOpen()) return Closed();
  if (comparison != DaoSeek::Greater && comparison != DaoSeek::GreaterEqual)
    return {kDaoErrInvalidArgument, "Leitura de linhas só a partir de uma chave (\">\" ou \">=\")."};
  if (def.keyFieldCount < 1 || static_cast<std::size_t>(def.keyFieldCount) > def.fields.size())
    return {kDaoErrNoCurrentIndex, "A tabela '" + def.name + "' não tem índice para Seek."};
  DaoValue key;
  if (DaoStatus s = DaoCoerceInto(def.fields[0], from, key); !s) return s;
  return WalkRows(def, fields, comparison == DaoSeek::Greater ? " > ?" : " >= ?", &key, row);
}

DaoStatus DaoDatabase::ReadAllRows(const DaoTableDef& def, const std::vector<int>& fields,
                                   const std::function<bool(const DaoRowView&)>& row) {
  if (!IsOpen()) return Closed();
  if (def.keyFieldCount < 1 || static_cast<std::size_t>(def.keyFieldCount) > def.fields.size())
    return {kDaoErrNoCurrentIndex, "A tabela '" + def.name + "' não tem índice para Seek."};
  return WalkRows(def, fields, nullptr, nullptr, row);
}

DaoStatus DaoDatabase::WalkRows(const DaoTableDef& def, const std::vector<int>& fields, const char* keyTest,
                                const DaoValue* key, const std::function<bool(const DaoRowView&)>& row) {
  std::string sql = "SELECT ";
  std::vector<DaoRowView::Column> columns;
  int selected = 0;
  for (const int f : fields) {
    if (f < 0 || static_cast<std::size_t>(f) >= def.fields.size()) {
      columns.push_back({-1, 0});
      continue;
    }
    const DaoFieldDef& field = def.fields[static_cast<std::size_t>(f)];
    sql += (selected ? ", " : "") + DaoQuote(field.name);
    columns.push_back({selected++, DaoReadKind(field, f < def.keyFieldCount)});
  }
  if (selected == 0) sql += "NULL";
  sql += " FROM " + DaoQuote(def.name);
  if (keyTest != nullptr) sql += " WHERE " + DaoQuote(def.fields[0].name) + keyTest;
  sql += " ORDER BY ";
  for (int i = 0; i < def.keyFieldCount; ++i)
    sql += (i ? ", " : "") + DaoQuote(def.fields[static_cast<std::size_t>(i)].name);
  auto st = conn_->Prepare(sql);
  if (!st) return st.status();
  DaoStatement& s = **st;
  if (key != nullptr) s.Bind(1, *key);
  // A transaction begun or ended meanwhile would reset the statement under the walk.
  const std::uint64_t resets = conn_->resets();
  const DaoRowView view(s, columns);
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    if (!row(view)) {
      s.Reset();
      return DaoStatus::Ok();
    }
    if (conn_->resets() != resets) {
      s.Reset();
      return {kDaoErrInvalidArgument, "A tabela '" + def.name + "' foi usada durante a sua leitura."};
    }
  }
  DaoStatus out = rc == SQLITE_DONE ? DaoStatus::Ok() : conn_->Error(rc);
  s.Reset();
  return out;
}

DaoResult<long long> DaoDatabase::RecordCount(std::string_view table) const {
  auto stored = FindTable(table);
  if (!stored) return stored.status();
  return PragmaInt(*conn_, "SELECT count(*) FROM " + DaoQuote(*stored));
}

DaoStatus DaoDatabase::BeginTrans() {
  if (!IsOpen()) return Closed();
  conn_->ResetAll();
  const int level = conn_->depth + 1;
  // The write lock is taken at the start, where an operation let wait waits
  // for another writer to finish (and any other is refused at once): a
  // transaction that read first and writes later would be refused at once
  // while another program holds the lock, however briefly.
  const char* begin = conn_->readOnly ? "BEGIN" : "BEGIN IMMEDIATE";
  DaoStatus s = conn_->Exec(level == 1 ? std::string(begin) : "SAVEPOINT " + DaoQuote("t" + std::to_string(level)));
  if (s) {
    conn_->depth = level;
    conn_->schemaChangesAtBegin.resize(static_cast<std::size_t>(level));
    conn_->schemaChangesAtBegin.back() = conn_->schemaChanges();
  }
  return s;
}

DaoStatus DaoDatabase::CommitTrans() {
  if (!IsOpen()) return Closed();
  if (conn_->depth == 0) return {kDaoErrInvalidArgument, "Confirmação sem uma transação iniciada."};
  conn_->ResetAll();
  const int level = conn_->depth;
  DaoStatus s = conn_->Exec(level == 1 ? std::string("COMMIT") : "RELEASE " + DaoQuote("t" + std::to_string(level)));
  if (s) {
    conn_->depth = level - 1;
  } else if (sqlite3_get_autocommit(conn_->db())) {
    // The engine gave the transaction up (an I/O error, say): nothing is
    // open, and a table it made is gone with it.
    conn_->depth = 0;
    conn_->SchemaChanged();
  }
  return s;
}

DaoStatus DaoDatabase::Rollback() {
  if (!IsOpen()) return Closed();
  if (conn_->depth == 0) return {kDaoErrInvalidArgument, "Reversão sem uma transação iniciada."};
  conn_->ResetAll();
  const int level = conn_->depth;
  DaoStatus s = DaoStatus::Ok();
  if (level == 1) {
    s = conn_->Exec("ROLLBACK");
  } else {
    const std::string sp = DaoQuote("t" + std::to_string(level));
    s = conn_->Exec("ROLLBACK TO " + sp);
    if (s) s = conn_->Exec("RELEASE " + sp);
  }
  const bool ended = sqlite3_get_autocommit(conn_->db()) != 0;
  // The schema as the rolled-back level (or, once nothing is open, the whole
  // transaction) found it; unknown when the rollback failed.
  const std::vector<std::uint64_t>& atBegin = conn_->schemaChangesAtBegin;
  const std::size_t from = ended ? 0 : static_cast<std::size_t>(level - 1);
  if (!s || from >= atBegin.size() || atBegin[from] != conn_->schemaChanges()) conn_->SchemaChanged();
  conn_->depth = ended ? 0 : (s ? level - 1 : level);
  return s;
}

int DaoDatabase::TransactionDepth() const { return IsOpen() ? conn_->depth : 0; }

DaoStatus DaoDatabase::QuickCheck() const {
  if (!IsOpen()) return Closed();
  auto st = conn_->Prepare("PRAGMA quick_check(1)");
  if (!st) return st.status();
  const int rc = (*st)->Step();
  if (rc != SQLITE_ROW) {
    DaoStatus e = conn_->Error(rc);
    (*st)->Reset();
    return e.ok() ? DaoStatus(kDaoErrUnrecognisedFormat, "Formato de banco de dados não reconhecido '" + path_ + "'.")
                  : e;
  }
  const std::string result = (*st)->Column(0).AsText();
  (*st)->Reset();
  if (result != "ok")
    return {kDaoErrUnrecognisedFormat, "Formato de banco de dados não reconhecido '" + path_ + "' (" + result + ")."};
  return DaoStatus::Ok();
}

DaoStatus DaoDatabase::CompactInto(const std::string& destPath) {
  if (!IsOpen()) return Closed();
  std::error_code ec;
  if (fs::exists(destPath, ec)) return {kDaoErrDatabaseExists, "O banco de dados '" + destPath + "' já existe."};
  if (conn_->depth > 0)
    return {kDaoErrInvalidArgument, "Um banco de dados não pode ser compactado dentro de uma transação."};
  conn_->ResetAll();
  DaoStatus s = conn_->Exec("VACUUM INTO ?", {DaoValue(destPath)});
  if (s && !SyncFile(destPath)) s = DaoStatus(kDaoErrDiskIo, "Erro de disco ou de rede ao gravar '" + destPath + "'.");
  if (!s) fs::remove(destPath, ec);
  return s;
}

int DaoEngineVersion() { return sqlite3_libversion_number(); }

DaoStatus DaoCompactDatabase(const std::string& srcPath, const std::string& destPath) {
  std::error_code ec;
  if (fs::exists(destPath, ec)) return {kDaoErrDatabaseExists, "O banco de dados '" + destPath + "' já existe."};
  auto db = DaoDatabase::Open(srcPath);
  if (!db) return db.status();
  return db->CompactInto(destPath);
}

DaoResult<DaoJournalSettings> DaoDatabase::JournalSettings() const {
  if (!IsOpen()) return Closed();
  auto mode = conn_->Prepare("PRAGMA journal_mode");
  if (!mode) return mode.status();
  if ((*mode)->Step() != SQLITE_ROW) return conn_->Error(sqlite3_errcode(conn_->db()));
  DaoJournalSettings out;
  out.mode = (*mode)->Column(0).AsText();
  (*mode)->Reset();
  auto sync = PragmaInt(*conn_, "PRAGMA synchronous");
  if (!sync) return sync.status();
  out.synchronous = static_cast<int>(*sync);
  return out;
}

DaoBatch::DaoBatch(DaoDatabase& db) : conn_(db.conn_) {
  if (!conn_ || !conn_->open()) {
    conn_.reset();
    return;
  }
  if (conn_->batches++ == 0) (void)conn_->Exec("PRAGMA synchronous = NORMAL");
}

DaoBatch::~DaoBatch() { (void)Finish(); }

DaoStatus DaoBatch::Finish() {
  const std::shared_ptr<DaoConnection> c = std::move(conn_);
  // A connection closed meanwhile synced the batch as it closed.
  if (!c || !c->open() || --c->batches > 0) return DaoStatus::Ok();
  DaoStatus s = c->Exec("PRAGMA synchronous = FULL");
  DaoStatus synced = c->SyncLog();
  return s ? synced : s;
}

// Shared with the whole-file operations (DaoFiles.cpp).
DaoResult<std::shared_ptr<DaoConnection>> DaoConnect(const std::string& path, int flags) {
  return Connect(path, flags);
}
std::string DaoLogOf(const std::string& path) { return LogOf(path); }
std::string DaoSharedMemoryOf(const std::string& path) { return SharedMemoryOf(path); }
bool DaoLogHoldsPages(const std::string& path) { return LogHoldsPages(path); }

}  // namespace vexor
