// Whole database files over SQLite: release, rename, copy, remove, name a
// new file, move a log along.
#include "platform/DaoFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/DaoConnection.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoStatement.h"
#include "platform/moduleFileIO.h"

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

DaoStatus DiskError(const std::string& what, const std::string& path, int error) {
  return {kDaoErrDiskIo, "Não foi possível " + what + " '" + path + "': " + std::strerror(error)};
}

// Whether the file the engine holds is still the one named `path`, whose
// own entry was `entry`: the name not moved to another file since.
bool LeadsTo(const std::string& path, sqlite3_file* f, const struct stat& entry) {
  int moved = 1;
  if (f->pMethods->xFileControl(f, SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0) return false;
  struct stat now {};
  return ::lstat(path.c_str(), &now) == 0 && DaoOwnEntry(now) && now.st_dev == entry.st_dev &&
         now.st_ino == entry.st_ino;
}

DaoStatus HeldElsewhere(const std::string& path, const char* by) {
  return {kDaoErrLocked, "O banco de dados '" + path + "' está aberto por " + by + "."};
}

// The file's own lock, taken as the engine takes it for a connection that
// writes (exclusive), straight from the engine's file layer, without reading
// the file, so that damaged files are held too. While it is held no other
// process (nor another thread of the program) reads or writes the file, and
// one that opened the file but has not read it yet is refused its first
// read until the hold ends. Nothing is held for a missing file.
//
// The lock is the process's record lock on the file: any descriptor of the
// file that the program itself opens and closes meanwhile drops it. So the
// file is read and written during a hold only through the hold's own
// connection (the engine's copy into it, or its file layer).
//
// A file another holds is waited for as long as the caller lets the
// operation wait (DaoLockWait), else refused at once.
class FileHold {
 public:
  static DaoResult<FileHold> Take(const std::string& path) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
      if (errno == ENOENT) return FileHold();
      return DiskError("ler", path, errno);
    }
    if (!DaoOwnEntry(entry)) return DaoRefusedName(path);
    int asked = 0;
    while (DaoConnection::OpenOnOtherThreads(path)) {
      if (!DaoWaitForLockAgain(asked++)) return HeldElsewhere(path, "outra tarefa do programa");
    }
    auto conn = DaoConnect(path, SQLITE_OPEN_READWRITE);
    if (!conn) return conn.status();
    // In exclusive mode the connection keeps the lock through anything
    // written through it and keeps a log's index in its own memory.
    DaoStatus s = (*conn)->Exec("PRAGMA locking_mode = EXCLUSIVE");
    if (s) s = (*conn)->Exec("PRAGMA busy_timeout = 0");
    sqlite3_file* file = nullptr;
    if (s && (sqlite3_file_control((*conn)->db(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
              !file->pMethods))
      s = DaoStatus(kDaoErrCannotOpen, "O arquivo '" + path + "' não pôde ser aberto.");
    // The name checked above may have changed before the engine opened it:
    // what it holds must be the name's own file, or nothing goes through it.
    if (s && !LeadsTo(path, file, entry)) s = DaoRefusedName(path);
    if (s) {
      int rc = SQLITE_OK;
      do {
        // A refused exclusive lock keeps the pending one, as the engine's
        // own wait does: no new reader comes in meanwhile.
        rc = file->pMethods->xLock(file, SQLITE_LOCK_SHARED);
        if (rc == SQLITE_OK) rc = file->pMethods->xLock(file, SQLITE_LOCK_EXCLUSIVE);
      } while (rc == SQLITE_BUSY && DaoWaitForLockAgain(asked++));
      if (rc == SQLITE_BUSY)
        s = HeldElsewhere(path, "outro processo");
      else if (rc != SQLITE_OK)
        s = DaoConnection::ErrorFor(rc, sqlite3_errstr(rc), path);
    }
    if (s) return FileHold(std::move(*conn), file, entry.st_mode & 07777);
    (*conn)->Close();
    return s;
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
    file_ = nullptr;
  }
  bool held() const { return conn_ != nullptr; }
  DaoConnection& connection() const { return *conn_; }
  sqlite3_file* file() const { return file_; }
  // The permissions of the held file: its copies get no wider ones.
  mode_t mode() const { return mode_; }

 private:
  FileHold(std::shared_ptr<DaoConnection> conn, sqlite3_file* file, mode_t mode)
      : conn_(std::move(conn)), file_(file), mode_(mode) {}
  std::shared_ptr<DaoConnection> conn_;
  sqlite3_file* file_ = nullptr;
  mode_t mode_ = 0600;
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

DaoStatus RemoveCompanions(const std::string& path) {
  std::error_code ec;
  for (const std::string& stale : {DaoLogOf(path), DaoSharedMemoryOf(path)}) {
    fs::remove(stale, ec);
    if (ec) return DaoStatus(kDaoErrDiskIo, "Não foi possível apagar '" + stale + "': " + ec.message());
  }
  return DaoStatus::Ok();
}

DaoStatus SyncOpenFile(const DaoDurability& disk, int fd, const std::string& path) {
  if (!disk.SyncOpenFile(fd, path)) return DiskError("gravar", path, errno);
  return DaoStatus::Ok();
}

DaoStatus SyncFolderOf(const DaoDurability& disk, const std::string& path) {
  const fs::path folder = fs::path(path).has_parent_path() ? fs::path(path).parent_path() : fs::path(".");
  if (!disk.SyncFolder(folder.string())) return DiskError("gravar a pasta de", path, errno);
  return DaoStatus::Ok();
}

// A rename that never replaces: the name taken meanwhile gives EEXIST.
int RenameNoReplace(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// A new file beside `near` that no one knows (made exclusively), written by
// `write` through its descriptor and synced; removed when anything fails.
DaoResult<std::string> WriteWorkFile(const std::string& near, mode_t mode, const DaoDurability& disk,
                                     const std::function<DaoStatus(int fd)>& write) {
  // Named as every work file is, so that one killed meanwhile is the
  // start-up cleaner's to remove.
  std::string name;
  int fd = -1;
  do {
    name = DaoWorkPathBeside(near);
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EEXIST);
  if (fd < 0) return DiskError("criar um arquivo ao lado de", near, errno);
  DaoStatus s = write(fd);
  // The file's own permissions: a copy readable by more than the file is a
  // disclosure.
  if (s && ::fchmod(fd, mode & 0777) != 0) s = DiskError("gravar", name, errno);
  if (s) s = SyncOpenFile(disk, fd, name);
  if (::close(fd) != 0 && s) s = DiskError("gravar", name, errno);
  if (!s) {
    ::unlink(name.c_str());
    return s;
  }
  return name;
}

DaoStatus WriteAll(int fd, const char* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return DiskError("gravar", path, n < 0 ? errno : ENOSPC);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return DaoStatus::Ok();
}

DaoStatus FileLayerError(int rc, const std::string& path) {
  return DaoConnection::ErrorFor(rc, sqlite3_errstr(rc), path);
}

constexpr std::size_t kChunk = 1 << 16;

// Content digests that leave out the two header bytes naming the journal
// mode: any of our opens sets them, and they say nothing of the rows.
class ContentDigest {
 public:
  void Add(const char* data, std::size_t n, sqlite3_int64 at) {
    for (std::size_t i = 0; i < n; ++i) {
      const sqlite3_int64 offset = at + static_cast<sqlite3_int64>(i);
      if (offset == 18 || offset == 19) continue;
      hash_ = (hash_ ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ULL;
    }
    size_ = at + static_cast<sqlite3_int64>(n);
  }
  // With the size of the log beside `path`.
  DaoContentStamp Stamp(const std::string& path) const {
    std::error_code ec;
    const auto log = fs::file_size(DaoLogOf(path), ec);
    return {size_, hash_, ec ? 0 : static_cast<std::int64_t>(log)};
  }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
  sqlite3_int64 size_ = 0;
};

// The held file's bytes, as they are (damaged or not), into a new file
// beside it (synced): read through the hold, never through a descriptor of
// our own, whose closing would drop the lock.
DaoResult<std::string> CopyHeldOut(const FileHold& hold, const std::string& path, ContentDigest& digest,
                                   const DaoDurability& disk) {
  sqlite3_file* f = hold.file();
  sqlite3_int64 size = 0;
  if (const int rc = f->pMethods->xFileSize(f, &size); rc != SQLITE_OK) return FileLayerError(rc, path);
  return WriteWorkFile(path, hold.mode(), disk, [&](int fd) {
    std::string chunk(kChunk, '\0');
    for (sqlite3_int64 at = 0; at < size;) {
      const int n = static_cast<int>(std::min<sqlite3_int64>(static_cast<sqlite3_int64>(kChunk), size - at));
      if (const int rc = f->pMethods->xRead(f, chunk.data(), n, at); rc != SQLITE_OK) return FileLayerError(rc, path);
      digest.Add(chunk.data(), static_cast<std::size_t>(n), at);
      if (DaoStatus s = WriteAll(fd, chunk.data(), static_cast<std::size_t>(n), path); !s) return s;
      at += n;
    }
    return DaoStatus::Ok();
  });
}

// `from`'s bytes into a new file `to` with `from`'s permissions (synced
// through `disk` when given): made exclusively, so that it never goes over
// a file or through a link planted under the name; removed when anything
// fails. A `from` that is not its own file is refused, never read.
DaoStatus CopyToNewFile(const std::string& from, const std::string& to, const DaoDurability* disk) {
  struct stat st {};
  const DaoResult<int> opened = DaoOpenOwnToRead(from, st);
  if (!opened) return opened.status();
  const int in = *opened;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return DiskError("criar", to, error);
  }
  DaoStatus s = DaoStatus::Ok();
  std::string chunk(kChunk, '\0');
  for (;;) {
    const ssize_t n = ::read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) s = DiskError("ler", from, errno);
    if (n <= 0) break;
    if (s = WriteAll(out, chunk.data(), static_cast<std::size_t>(n), to); !s) break;
  }
  ::close(in);
  if (s && ::fchmod(out, st.st_mode & 0777) != 0) s = DiskError("gravar", to, errno);
  if (s && disk) s = SyncOpenFile(*disk, out, to);
  if (::close(out) != 0 && s) s = DiskError("gravar", to, errno);
  if (!s) ::unlink(to.c_str());
  return s;
}

// A file's log copied beside another file: whatever lay under that name
// (a stale log, a link) goes as a name first.
DaoStatus CopyLog(const std::string& from, const std::string& to, const DaoDurability* disk) {
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) return DiskError("apagar", to, errno);
  return CopyToNewFile(from, to, disk);
}

struct CopiedIn {
  DaoStatus status;
  // The copy's transaction reached the file's synced log: every reader sees
  // the new content from then on, folded in or not.
  bool committed = false;
};

// `from`'s rows into the held file by the engine's own copy, as one
// transaction of the hold's connection: a crash leaves the old content or
// the new, never a mix, and the file keeps its inode.
CopiedIn CopyInByEngine(const FileHold& hold, const std::string& from) {
  auto src = DaoConnect(from, SQLITE_OPEN_READWRITE);
  if (!src) return {src.status()};
  DaoConnection& into = hold.connection();
  DaoStatus s = into.Exec("PRAGMA synchronous = FULL");
  if (s) {
    sqlite3_backup* b = sqlite3_backup_init(into.db(), "main", (*src)->db(), "main");
    if (!b) {
      s = into.Error(sqlite3_errcode(into.db()));
    } else {
      const int rc = sqlite3_backup_step(b, -1);
      const int finished = sqlite3_backup_finish(b);
      if (rc != SQLITE_DONE)
        s = rc == SQLITE_OK ? into.Error(finished) : (*src)->Error(rc);
      else if (finished != SQLITE_OK)
        s = into.Error(finished);
    }
  }
  (*src)->Close();
  if (!s) return {s};
  // The file alone holds the new content; the hold's log goes as it closes.
  // A fold refused (a disk with room for the log, not for the file's
  // growth) leaves the log beside the file, for the next open to fold.
  return {CheckpointOn(into), true};
}

// `from`'s bytes written over the held file through the hold's file layer,
// for a file the engine cannot copy into (damaged, or of another page size).
DaoStatus CopyInRaw(const FileHold& hold, const std::string& from, const std::string& to) {
  sqlite3_file* f = hold.file();
  struct stat st {};
  const DaoResult<int> opened = DaoOpenOwnToRead(from, st);
  if (!opened) return opened.status();
  const int fd = *opened;
  std::string chunk(kChunk, '\0');
  DaoStatus s = DaoStatus::Ok();
  sqlite3_int64 at = 0;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) s = DiskError("ler", from, errno);
    if (n <= 0) break;
    if (const int rc = f->pMethods->xWrite(f, chunk.data(), static_cast<int>(n), at); rc != SQLITE_OK) {
      s = FileLayerError(rc, to);
      break;
    }
    at += n;
  }
  ::close(fd);
  if (s) {
    if (const int rc = f->pMethods->xTruncate(f, at); rc != SQLITE_OK) s = FileLayerError(rc, to);
  }
  if (s) {
    if (const int rc = f->pMethods->xSync(f, SQLITE_SYNC_FULL); rc != SQLITE_OK) s = FileLayerError(rc, to);
  }
  return s;
}

// A file nobody else knows yet (one just made here), or one whose names
// alone may go, with its log, shared memory and journal, the log first: by
// their names, never opening any of them, a link going as a link.
DaoStatus DiscardUnheld(const std::string& path) {
  std::error_code ec;
  for (const std::string& file : {DaoLogOf(path), DaoSharedMemoryOf(path), path + "-journal", path}) {
    fs::remove(file, ec);
    if (ec) return {kDaoErrDiskIo, "Não foi possível apagar '" + file + "': " + ec.message()};
  }
  return DaoStatus::Ok();
}

// A log or shared memory lying beside a name, told apart from one made later
// in its place by its inode.
struct Leftover {
  std::string file;
  dev_t device = 0;
  ino_t inode = 0;
};

std::vector<Leftover> LeftoversBeside(const std::string& path) {
  std::vector<Leftover> out;
  for (std::string file : {DaoLogOf(path), DaoSharedMemoryOf(path)}) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0) out.push_back({std::move(file), st.st_dev, st.st_ino});
  }
  return out;
}

DaoStatus RemoveLeftovers(const std::vector<Leftover>& leftovers) {
  for (const Leftover& l : leftovers) {
    struct stat st {};
    if (::lstat(l.file.c_str(), &st) != 0 || st.st_dev != l.device || st.st_ino != l.inode) continue;
    if (::unlink(l.file.c_str()) != 0 && errno != ENOENT) return DiskError("apagar", l.file, errno);
  }
  return DaoStatus::Ok();
}

// Whether the held file reads whole as a database: only then has it rows a
// byte copy could lose.
bool HeldReadsWhole(const FileHold& hold) {
  auto st = hold.connection().Prepare("PRAGMA quick_check(1)");
  if (!st) return false;
  const bool whole = (*st)->Step() == SQLITE_ROW && (*st)->Column(0).AsText() == "ok";
  (*st)->Reset();
  return whole;
}

struct Replaced {
  DaoStatus status;
  std::string backup;  // the old content's new file, when asked for
};

// The held file's content as it is (with the log a damaged file keeps) into
// a new file under its first free backup name, which is returned; refused
// when given what the file held before and it holds anything else now.
DaoResult<std::string> CopyHeldToBackup(const FileHold& hold, const std::string& path, const DaoDurability& disk,
                                        const DaoContentStamp* readFrom = nullptr) {
  ContentDigest digest;
  DaoResult<std::string> copy = CopyHeldOut(hold, path, digest, disk);
  if (!copy) return copy.status();
  DaoStatus s = DaoStatus::Ok();
  if (readFrom && !(digest.Stamp(path) == *readFrom))
    s = DaoStatus(kDaoErrLocked,
                  "O banco de dados '" + path + "' foi alterado por outro programa enquanto era copiado.");
  if (s && DaoLogHoldsPages(path)) s = CopyLog(DaoLogOf(path), DaoLogOf(*copy), &disk);
  std::string backup;
  int number = 0;
  std::string description;
  // A backup name whose log, shared memory or journal name holds a folder
  // or anything but a file is taken: the log could not follow it there.
  if (s && !RenameToBackupOf(*copy, path, backup, number, description, {"-wal", "-shm", "-journal"}))
    s = DaoStatus(number != 0 ? number : kDaoErrDiskIo,
                  "Não foi possível fazer o backup de '" + path + "': " + description);
  if (s) s = DaoMoveLog(*copy, backup);
  // The backup's names on the disk before the caller touches the file: a
  // synced file that a power cut leaves under its work name is lost all the
  // same, once the start-up cleaner removes it.
  if (s) s = SyncFolderOf(disk, backup);
  if (!s) {
    (void)DiscardUnheld(backup.empty() ? *copy : backup);
    return s;
  }
  return backup;
}

// A name that is a link, or one of several names of its file: neither is
// ever opened or emptied through it, as another name's file would go.
bool SharedName(const struct stat& st) { return !DaoOwnEntry(st); }

// Whether the held file is the one file of its name, and that its only name.
bool HeldUnderItsOnlyName(const FileHold& hold, const std::string& path) {
  struct stat before {};
  if (::lstat(path.c_str(), &before) != 0 || SharedName(before)) return false;
  // Whether the name still leads to the held file.
  sqlite3_file* f = hold.file();
  int moved = 1;
  if (f->pMethods->xFileControl(f, SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0) return false;
  struct stat after {};
  return ::lstat(path.c_str(), &after) == 0 && !SharedName(after) && after.st_dev == before.st_dev &&
         after.st_ino == before.st_ino;
}

// Empties the held file and removes it with its log, shared memory and
// journal (the log first, never to be taken for a later file's), the hold
// kept until the name is gone: a program that opened the file and has not
// read it yet finds an empty database, with no rows to carry anywhere. A
// file reached through a link, or that has other names, is never emptied:
// only this name goes.
DaoStatus DiscardHeld(FileHold& hold, const std::string& path) {
  std::error_code ec;
  for (const std::string& file : {DaoLogOf(path), DaoSharedMemoryOf(path), path + "-journal"}) {
    fs::remove(file, ec);
    if (ec) return {kDaoErrDiskIo, "Não foi possível apagar '" + file + "': " + ec.message()};
  }
  if (HeldUnderItsOnlyName(hold, path)) {
    sqlite3_file* f = hold.file();
    if (const int rc = f->pMethods->xTruncate(f, 0); rc != SQLITE_OK) return FileLayerError(rc, path);
    if (const int rc = f->pMethods->xSync(f, SQLITE_SYNC_NORMAL); rc != SQLITE_OK) return FileLayerError(rc, path);
  }
  fs::remove(path, ec);
  if (ec) return {kDaoErrDiskIo, "Não foi possível apagar '" + path + "': " + ec.message()};
  hold.Release();
  return DaoStatus::Ok();
}

// A source whose content now stands at its target: one that cannot be
// removed stays, noted, and the move is still done.
void RemoveMovedSource(const std::string& from, const std::string& to) {
  if (const DaoStatus s = DaoDiscardLeftFile(from); !s)
    (void)WriteLog("O banco de dados '" + to + "' foi substituído, mas '" + from +
                   "' não pôde ser apagado: " + s.description());
}

// Replaces the content of `to`, which exists, by `from`'s, in place under
// `to`'s lock held throughout, so that a program that opened `to` and has
// not read it yet reads the new content when it does (a move over it would
// leave it writing into the old file through the new one's log). Asked for,
// the old content (with the log a damaged file keeps) goes first to a new
// file under `to`'s first free backup name.
Replaced ReplaceInPlace(const std::string& from, const std::string& to, bool backupOld,
                        const DaoContentStamp* readFrom = nullptr, const DaoDurability& disk = DaoDisk()) {
  Replaced out;
  if (DaoStatus s = DaoReleaseFile(from); !s) return {s, {}};
  if (DaoStatus s = DaoReleaseFile(to); !s) return {s, {}};
  DaoResult<FileHold> hold = FileHold::Take(to);
  if (!hold) return {hold.status(), {}};
  if (!hold->held()) return {DaoStatus(kDaoErrFileNotFound, "O arquivo '" + to + "' não foi encontrado."), {}};
  if (backupOld) {
    DaoResult<std::string> backup = CopyHeldToBackup(*hold, to, disk, readFrom);
    if (!backup) return {backup.status(), {}};
    out.backup = std::move(*backup);
  }
  // What lies beside the file belongs to its old content: the engine would
  // replay it into the new.
  if (DaoStatus s = RemoveCompanions(to); !s) {
    out.status = s;
    return out;
  }
  const CopiedIn copied = CopyInByEngine(*hold, from);
  if (copied.committed) {
    // The replace happened: the backup stays, and the new content is read
    // from the log until an open folds it in.
    if (!copied.status)
      (void)WriteLog("O banco de dados '" + to + "' foi substituído; o novo conteúdo ficou no seu log, a ser " +
                     "incorporado na próxima abertura: " + copied.status.description());
    return out;
  }
  out.status = copied.status;
  // The engine refuses a damaged file, or one of another page size; a copy of
  // the source's bytes would leave out the pages its own log holds. Over a
  // sound database the bytes go only with a backup: a full disk half way
  // would leave neither the old content nor the new.
  if (!out.status && (out.status.IsUnrecognisedFormat() || out.status.number() == kDaoErrCannotOpen) &&
      !DaoLogHoldsPages(from) && (backupOld || !HeldReadsWhole(*hold))) {
    out.status = CopyInRaw(*hold, from, to);
    // Written byte by byte, the file may be half new: the backup stays.
    if (!out.status && !out.backup.empty())
      out.status = DaoStatus(out.status.number(),
                             out.status.description() + " O conteúdo anterior foi salvo em '" + out.backup + "'.");
    return out;
  }
  // The engine's copy failed as a whole: the file is as it was.
  if (!out.status && !out.backup.empty()) (void)DiscardUnheld(out.backup);
  return out;
}

}  // namespace

std::string DaoWorkPathBeside(const std::string& path) {
  // One per thread: the unit databases are checked on several at once.
  thread_local std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> digits(0, 999999999);
  const fs::path p(path);
  for (;;) {
    std::string n = std::to_string(digits(rng));
    n.insert(0, 9 - n.size(), '0');
    fs::path candidate = p.parent_path() / ("~" + p.filename().string() + "." + n + ".tmp");
    // A name the folder cannot take (too long, no access) is not retried for
    // ever: creating the work file reports it. A link under the name, even
    // one leading nowhere, takes it.
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) return candidate.string();
  }
}

bool DaoIsWorkFileName(const std::string& name) {
  constexpr std::string_view kTail = ".tmp";
  if (name.size() < 1 + 1 + 1 + 9 + kTail.size() || name.front() != '~') return false;
  if (name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0) return false;
  const std::size_t digits = name.size() - kTail.size() - 9;
  if (name[digits - 1] != '.') return false;
  for (std::size_t i = digits; i < digits + 9; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return digits - 1 > 1;  // a name between "~" and the dot
}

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

DaoStatus DaoCloseWhole(DaoDatabase& db) {
  const std::string path = db.Name();
  DaoStatus s = db.IsOpen() ? DaoCheckpointFile(path) : DaoStatus::Ok();
  db.Close();
  if (s && DaoLogHoldsPages(path))
    s = DaoStatus(kDaoErrDiskIo,
                  "O banco de dados '" + path + "' não foi fechado por inteiro: o seu log ficou ao lado.");
  return s;
}

DaoStatus DaoMoveLog(const std::string& from, const std::string& to) {
  if (DaoStatus s = MoveCompanion(DaoLogOf(from), DaoLogOf(to)); !s) return s;
  return MoveCompanion(DaoSharedMemoryOf(from), DaoSharedMemoryOf(to));
}

DaoStatus DaoRenameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (!fs::exists(to, ec)) {
    if (DaoStatus s = DaoReleaseFile(from); !s) return s;
    // Nothing beside a missing file belongs to anything that is left.
    if (DaoStatus s = RemoveCompanions(to); !s) return s;
    const int error = RenameNoReplace(from, to);
    if (error == 0) return DaoMoveLog(from, to);
    if (error != EEXIST) return DiskError("renomear '" + from + "' para", to, error);
    // Made meanwhile: replaced as any existing file is.
  }
  Replaced r = ReplaceInPlace(from, to, false);
  if (!r.status) return r.status;
  RemoveMovedSource(from, to);
  return DaoStatus::Ok();
}

DaoResult<DaoContentStamp> DaoStampContent(const std::string& path) {
  // Folded first, so that the file alone holds every committed row, as it
  // does under the replace's hold.
  if (DaoStatus s = DaoReleaseFile(path); !s) return s;
  // No connection of ours is left on the file: a descriptor of our own
  // closing here drops no lock.
  struct stat st {};
  const DaoResult<int> opened = DaoOpenOwnToRead(path, st);
  if (!opened) return opened.status();
  const int fd = *opened;
  ContentDigest digest;
  std::string chunk(kChunk, '\0');
  DaoStatus s = DaoStatus::Ok();
  for (sqlite3_int64 at = 0;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) s = DiskError("ler", path, errno);
    if (n <= 0) break;
    digest.Add(chunk.data(), static_cast<std::size_t>(n), at);
    at += n;
  }
  ::close(fd);
  if (!s) return s;
  return digest.Stamp(path);
}

DaoResult<std::string> DaoReplaceKeepingBackup(const std::string& from, const std::string& to,
                                               const DaoContentStamp* readFrom, const DaoDurability& disk) {
  Replaced r = ReplaceInPlace(from, to, true, readFrom, disk);
  if (!r.status) return r.status;
  RemoveMovedSource(from, to);
  return r.backup;
}

namespace {

// The file at path released by this program's connections and held, for a
// copy to its backup.
DaoResult<FileHold> HoldForBackup(const std::string& path) {
  if (DaoStatus s = DaoReleaseFile(path); !s) return s;
  DaoResult<FileHold> hold = FileHold::Take(path);
  if (!hold) return hold.status();
  if (!hold->held()) return DaoStatus(kDaoErrFileNotFound, "O arquivo '" + path + "' não foi encontrado.");
  return hold;
}

}  // namespace

DaoResult<std::string> DaoMoveToBackup(const std::string& path, const DaoDurability& disk) {
  DaoResult<FileHold> hold = HoldForBackup(path);
  if (!hold) return hold.status();
  // Copied out rather than renamed: a program that opened the file unread
  // keeps its inode, and would write the old rows through the log of the
  // next file of the name.
  DaoResult<std::string> backup = CopyHeldToBackup(*hold, path, disk);
  if (!backup) return backup.status();
  // The content is safe in the backup whatever the removal does.
  if (DaoStatus s = DiscardHeld(*hold, path); !s) return s;
  return backup;
}

DaoResult<std::string> DaoCopyToBackup(const std::string& path, const DaoDurability& disk) {
  DaoResult<FileHold> hold = HoldForBackup(path);
  if (!hold) return hold.status();
  return CopyHeldToBackup(*hold, path, disk);
}

DaoStatus DaoNameNewFile(const std::string& work, const std::string& path) {
  std::error_code ec;
  // A taken name keeps its file and that file's log and shared memory; one
  // taken by a link or the like is named for what it is.
  const auto taken = [&] {
    if (struct stat st{}; ::lstat(path.c_str(), &st) == 0 && !DaoOwnEntry(st)) return DaoRefusedName(path);
    return DaoStatus(kDaoErrDatabaseExists, "O banco de dados '" + path + "' já existe.");
  };
  if (fs::exists(path, ec)) return taken();
  // Closed whole (DaoCloseWhole), the work file has no log to take along.
  if (DaoLogHoldsPages(work))
    return {kDaoErrInvalidArgument, "O banco de dados '" + work + "' não foi fechado por inteiro."};
  if (DaoStatus s = RemoveCompanions(work); !s) return s;
  // Held until the leftovers are gone, so that no program reads the new
  // file with an older file's log.
  DaoResult<FileHold> hold = FileHold::Take(work);
  if (!hold) return hold.status();
  // What lies beside a missing file belonged to an older file of that name;
  // it goes only once the rename proved the name ours, and only what lay
  // there before: a file made there meanwhile keeps its log.
  const std::vector<Leftover> leftovers = LeftoversBeside(path);
  const int error = RenameNoReplace(work, path);
  if (error == EEXIST) return taken();
  if (error != 0) return DiskError("renomear '" + work + "' para", path, error);
  return RemoveLeftovers(leftovers);
}

DaoStatus DaoRemoveFile(const std::string& path) {
  // No connection is ever on a name that is not its file's own: it goes as a name.
  if (struct stat st{}; ::lstat(path.c_str(), &st) == 0 && SharedName(st)) return DiscardUnheld(path);
  if (DaoStatus s = DaoReleaseFile(path); !s) return s;
  return DaoDiscardLeftFile(path);
}

DaoStatus DaoDiscardLeftFile(const std::string& path) {
  if (struct stat st{}; ::lstat(path.c_str(), &st) == 0 && SharedName(st)) return DiscardUnheld(path);
  DaoResult<FileHold> hold = FileHold::Take(path);
  if (!hold) return hold.status();
  // The log and the journal before the file: either left alone would be
  // taken for a later file's of the same name and rolled into it.
  if (!hold->held()) return DiscardUnheld(path);
  return DiscardHeld(*hold, path);
}

DaoStatus DaoCopyFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (fs::exists(to, ec)) return ReplaceInPlace(from, to, false).status;
  if (DaoStatus s = DaoReleaseFile(from); !s) return s;
  if (DaoStatus s = RemoveCompanions(to); !s) return s;
  // Never over a file made meanwhile, nor through a link left under the name.
  if (DaoStatus s = CopyToNewFile(from, to, nullptr); !s) return s;
  // A damaged file's log is part of what the copy must hold.
  if (DaoLogHoldsPages(from)) return CopyLog(DaoLogOf(from), DaoLogOf(to), nullptr);
  return DaoStatus::Ok();
}

DaoStatus DaoRemoveLeftWorkFile(const std::string& path) { return DiscardUnheld(path); }

bool DaoDurability::SyncOpenFile(int fd, const std::string& /*path*/) const { return ::fsync(fd) == 0; }

bool DaoDurability::SyncFolder(const std::string& folder) const { return vexor::SyncFolder(folder); }

const DaoDurability& DaoDisk() {
  static const DaoDurability disk;
  return disk;
}

DaoResult<int> DaoOpenOwnToRead(const std::string& path, struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? DaoRefusedName(path) : DiskError("ler", path, errno);
  if (::fstat(fd, &st) != 0 || !DaoOwnEntry(st)) {
    ::close(fd);
    return DaoRefusedName(path);
  }
  return fd;
}

bool DaoOwnEntry(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

DaoStatus DaoRefusedName(const std::string& path) {
  // The commonest second name, a backup made by links, is named with what to do.
  if (struct stat st{}; ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
    return {kDaoErrRefusedName,
            "O nome '" + path +
                "' foi recusado: o arquivo tem outro nome do mesmo arquivo, como o de uma cópia de segurança por "
                "links, e o que um nome grava o outro mudaria. Nada foi lido nem gravado por ele. Apague a cópia "
                "por links (ou faça-a copiando os arquivos, sem links) e inicie o Sistema de novo."};
  return {kDaoErrRefusedName, "O nome '" + path +
                                  "' foi recusado: ele não é o único nome de um arquivo comum (é um link, um de "
                                  "vários nomes de um arquivo, uma pasta ou um arquivo especial). Nada foi lido "
                                  "nem gravado por ele."};
}

DaoStatus DaoCheckNames(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !DaoOwnEntry(st)) return DaoRefusedName(path);
  for (const std::string& companion : {path + "-journal", DaoLogOf(path), DaoSharedMemoryOf(path)}) {
    if (::lstat(companion.c_str(), &st) != 0 || DaoOwnEntry(st)) continue;
    // Removed unopened; a folder only when empty: what it holds is not ours to judge.
    const int removed = S_ISDIR(st.st_mode) ? ::rmdir(companion.c_str()) : ::unlink(companion.c_str());
    if (removed != 0 && errno != ENOENT)
      return {kDaoErrRefusedName, "O banco de dados '" + path + "' não foi aberto: '" + companion +
                                      "', ao seu lado, não é um arquivo comum só dele e não pôde ser apagado (" +
                                      std::strerror(errno) + ")."};
    (void)WriteLog("'" + companion + "', ao lado do banco de dados '" + path +
                   "', não era um arquivo comum só dele e foi apagado sem ser aberto.");
  }
  return DaoStatus::Ok();
}

}  // namespace vexor
