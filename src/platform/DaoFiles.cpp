// Whole database files over SQLite: release, rename, copy, remove, name a
// new file, move a log along.
#include "platform/DaoFiles.h"

#include <filesystem>
#include <system_error>

#include "platform/DaoConnection.h"

namespace vexor {

namespace fs = std::filesystem;

namespace {

DaoStatus CheckpointOn(DaoConnection& c) {
  int logged = 0;
  int moved = 0;
  const int rc = sqlite3_wal_checkpoint_v2(c.db(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &moved);
  return rc == SQLITE_OK ? DaoStatus::Ok() : c.Error(rc);
}

bool HasCompanions(const std::string& path) {
  std::error_code ec;
  return fs::exists(DaoLogOf(path), ec) || fs::exists(DaoSharedMemoryOf(path), ec);
}

// Folds a log that no connection of ours holds (one left by a crash, or by a
// read-only connection) into its file; closing the connection removes it.
DaoStatus FoldLeftLog(const std::string& path) {
  auto conn = DaoConnect(path, SQLITE_OPEN_READWRITE);
  if (!conn) return conn.status();
  // Reading the schema recovers the log.
  DaoStatus s = DaoStatus::Ok();
  if (auto t = (*conn)->Tables(); !t) s = t.status();
  if (s) s = CheckpointOn(**conn);
  (*conn)->Close();
  return s;
}

DaoStatus HeldElsewhere(const std::string& path, const char* by) {
  return {kDaoErrLocked, "O banco de dados '" + path + "' está aberto por " + by + "."};
}

// The file's own lock, taken as the engine takes it for a connection that
// keeps the file to itself: while it is held no other process (nor another
// thread of the program) has the file open, so nothing reads or writes it
// as it moves. Nothing is held for a missing or damaged file.
class FileHold {
 public:
  static DaoResult<FileHold> Take(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return FileHold();
    if (DaoConnection::OpenOnOtherThreads(path)) return HeldElsewhere(path, "outra tarefa do programa");
    auto conn = DaoConnect(path, SQLITE_OPEN_READWRITE);
    if (!conn) return conn.status();
    DaoStatus s = (*conn)->Exec("PRAGMA locking_mode = EXCLUSIVE");
    if (s) s = (*conn)->Exec("PRAGMA busy_timeout = 0");
    // The first read takes the lock; any other connection to the file refuses it.
    if (s) {
      if (auto t = (*conn)->Tables(); !t) s = t.status();
    }
    if (s) return FileHold(std::move(*conn));
    (*conn)->Close();
    if (s.IsUnrecognisedFormat()) return FileHold();
    return s.number() == kDaoErrLocked ? HeldElsewhere(path, "outro processo") : s;
  }
  FileHold() = default;
  FileHold(FileHold&&) noexcept = default;
  FileHold& operator=(FileHold&&) noexcept = default;
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;
  ~FileHold() { Release(); }
  // Before any log is moved beside the file: closing removes the log it
  // opened under the file's name.
  void Release() {
    if (conn_) conn_->Close();
    conn_.reset();
  }

 private:
  explicit FileHold(std::shared_ptr<DaoConnection> conn) : conn_(std::move(conn)) {}
  std::shared_ptr<DaoConnection> conn_;
};

DaoStatus MoveCompanion(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::remove(to, ec);
  if (ec) return {kDaoErrDiskIo, "Não foi possível apagar '" + to + "': " + ec.message()};
  if (!fs::exists(from, ec)) return DaoStatus::Ok();
  fs::rename(from, to, ec);
  if (ec) return {kDaoErrDiskIo, "Não foi possível mover '" + from + "': " + ec.message()};
  return DaoStatus::Ok();
}

// Both files released, the target held until the move is done (no other
// process may have it open: it would go on writing into a file that is
// gone, or read one replaced under it), and the target's log files gone:
// what is left beside a target belongs to the file it replaces.
DaoResult<FileHold> ReleaseForMove(const std::string& from, const std::string& to) {
  if (DaoStatus s = DaoReleaseFile(from); !s) return s;
  std::error_code ec;
  if (fs::exists(to, ec)) {
    if (DaoStatus s = DaoReleaseFile(to); !s) return s;
  }
  DaoResult<FileHold> hold = FileHold::Take(to);
  if (!hold) return hold.status();
  for (const std::string& stale : {DaoLogOf(to), DaoSharedMemoryOf(to)}) {
    fs::remove(stale, ec);
    if (ec) return DaoStatus(kDaoErrDiskIo, "Não foi possível apagar '" + stale + "': " + ec.message());
  }
  return hold;
}

}  // namespace

DaoStatus DaoCheckpointFile(const std::string& path) {
  const auto open = DaoConnection::OpenOn(path);
  for (const auto& c : open) {
    if (c->depth > 0 || c->Writing())
      return {kDaoErrLocked, "O banco de dados '" + path + "' está com uma transação em andamento."};
  }
  // Statements standing on rows hold read snapshots the checkpoint would wait for.
  for (const auto& c : open) c->ResetAll();
  for (const auto& c : open)
    if (sqlite3_db_readonly(c->db(), "main") == 0) return CheckpointOn(*c);
  if (!HasCompanions(path)) return DaoStatus::Ok();
  return FoldLeftLog(path);
}

DaoStatus DaoReleaseFile(const std::string& path) {
  const DaoStatus checkpoint = DaoCheckpointFile(path);
  // A damaged file's log cannot be folded in: it goes with the file.
  if (!checkpoint && !checkpoint.IsUnrecognisedFormat()) return checkpoint;
  for (const auto& c : DaoConnection::OpenOn(path)) c->Close();
  if (HasCompanions(path)) {
    const DaoStatus folded = FoldLeftLog(path);
    if (!folded) return folded.IsUnrecognisedFormat() ? DaoStatus::Ok() : folded;
    if (DaoLogHoldsPages(path)) return HeldElsewhere(path, "outro processo");
  }
  // An idle process leaves nothing in the log to tell it has the file open;
  // the file's lock does.
  if (auto hold = FileHold::Take(path); !hold) return hold.status();
  return DaoStatus::Ok();
}

DaoStatus DaoMoveLog(const std::string& from, const std::string& to) {
  if (DaoStatus s = MoveCompanion(DaoLogOf(from), DaoLogOf(to)); !s) return s;
  return MoveCompanion(DaoSharedMemoryOf(from), DaoSharedMemoryOf(to));
}

DaoStatus DaoRenameFile(const std::string& from, const std::string& to) {
  DaoResult<FileHold> hold = ReleaseForMove(from, to);
  if (!hold) return hold.status();
  std::error_code ec;
  fs::rename(from, to, ec);
  hold->Release();
  if (ec) return {kDaoErrDiskIo, "Não foi possível renomear '" + from + "' para '" + to + "': " + ec.message()};
  return DaoMoveLog(from, to);
}

DaoStatus DaoNameNewFile(const std::string& work, const std::string& path) {
  if (DaoStatus s = MoveCompanion(DaoLogOf(work), DaoLogOf(path)); !s) return s;
  if (DaoStatus s = MoveCompanion(DaoSharedMemoryOf(work), DaoSharedMemoryOf(path)); !s) return s;
  std::error_code ec;
  fs::rename(work, path, ec);
  if (ec) return {kDaoErrDiskIo, "Não foi possível renomear '" + work + "' para '" + path + "': " + ec.message()};
  return DaoStatus::Ok();
}

DaoStatus DaoRemoveFile(const std::string& path) {
  if (DaoStatus s = DaoReleaseFile(path); !s) return s;
  return DaoDiscardLeftFile(path);
}

DaoStatus DaoDiscardLeftFile(const std::string& path) {
  std::error_code ec;
  // The log and the journal before the file: either left alone would be
  // taken for a later file's of the same name and rolled into it.
  for (const std::string& file : {DaoLogOf(path), DaoSharedMemoryOf(path), path + "-journal", path}) {
    fs::remove(file, ec);
    if (ec) return {kDaoErrDiskIo, "Não foi possível apagar '" + file + "': " + ec.message()};
  }
  return DaoStatus::Ok();
}

DaoStatus DaoCopyFile(const std::string& from, const std::string& to) {
  DaoResult<FileHold> hold = ReleaseForMove(from, to);
  if (!hold) return hold.status();
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  hold->Release();
  if (ec) return {kDaoErrDiskIo, "Não foi possível copiar '" + from + "' para '" + to + "': " + ec.message()};
  // A damaged file's log is part of what the copy must hold.
  if (DaoLogHoldsPages(from)) {
    fs::copy_file(DaoLogOf(from), DaoLogOf(to), fs::copy_options::overwrite_existing, ec);
    if (ec) return {kDaoErrDiskIo, "Não foi possível copiar '" + DaoLogOf(from) + "': " + ec.message()};
  }
  return DaoStatus::Ok();
}

}  // namespace vexor
