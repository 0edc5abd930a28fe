/*
 * Replaces files by filling a temporary one beside the target and renaming it over. The writers
 * differ in how the data arrives: whole, in pieces, through a callback that is given the path, or
 * as a batch of files. The order matters in all of them: contents and mode first, then the flush,
 * then the rename, then the flush of the folder. When a step up to the rename fails, the temporary
 * file is removed and the target keeps its old contents.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <set>
#include <string>

namespace vexor {

// A short write moves the start on and tries again: if 4 of 10 bytes were taken, the next call
// offers the other 6. Empty data succeeds without a call.
bool WriteWhole(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t n = data.size();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    // Zero bytes written counts as a failure too, since repeating it could loop forever.
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

namespace {

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  // A bare file name has no parent path and lies in the current folder.
  return file.has_parent_path() ? file.parent_path() : ".";
}

// A temporary file beside file (its name into tmpl) holding data with mode,
// left open; -1 with nothing left behind when any step fails.
int WriteTemporary(const std::filesystem::path& file, std::string& tmpl, std::string_view data, mode_t mode) {
  // mkostemp overwrites the X's, so tmpl then holds the real name. Staying beside the target keeps
  // both on one filesystem, which rename requires.
  tmpl = file.string() + ".XXXXXX";
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return -1;
  // The file is created with 0600, so only another mode needs fchmod, which unlike a creation mode
  // is not cut down by the umask.
  if (WriteWhole(fd, data) && (mode == 0600 || ::fchmod(fd, mode) == 0)) return fd;
  ::close(fd);
  ::unlink(tmpl.c_str());
  return -1;
}

// The same beneath an open folder: a fresh name beside `name`, made without
// following a link, into tmpName.
int WriteTemporaryAt(const OpenFolder& folder, std::string_view name, std::string& tmpName, std::string_view data,
                     mode_t mode) {
  // A name with a folder part is refused, so the file made from it stays directly in this folder.
  if (!folder || !OpenFolder::PlainName(name)) return -1;
  static std::mt19937 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmpName = std::string(name) + "." + std::to_string(std::uniform_int_distribution<int>(100000, 999999)(rng));
    // O_EXCL fails on a name already taken and never opens that file; another number is then
    // drawn, for at most 100 tries.
    const int fd = ::openat(folder.Fd(), tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    if (WriteWhole(fd, data) && (mode == 0600 || ::fchmod(fd, mode) == 0)) return fd;
    ::close(fd);
    ::unlinkat(folder.Fd(), tmpName.c_str(), 0);
    return -1;
  }
  return -1;
}

}  // namespace

bool SyncFolder(const std::filesystem::path& folder) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  const bool ok = ::fsync(dirFd) == 0;
  ::close(dirFd);
  return ok;
}

bool SyncFile(const std::string& path) {
  // A read-only descriptor is enough: fsync flushes the file's data whichever descriptor wrote it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The last step of both writers: the complete temporary file replaces the
// target in one rename, and the folder entry is made durable; a failed file is
// removed and the target left as it was.
static bool RenameIntoPlace(const std::string& tmpl, const std::filesystem::path& file, bool ok) {
  ok = ok && ::rename(tmpl.c_str(), file.c_str()) == 0;
  if (!ok) {
    ::unlink(tmpl.c_str());
    return false;
  }
  // The new file is already in place by now, so the result of this flush does not change the
  // answer.
  SyncFolder(FolderOf(file));
  return true;
}

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& data, mode_t mode,
                         const std::function<void()>& beforeRename) {
  std::string tmpl;
  const int fd = WriteTemporary(file, tmpl, data, mode);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  // close stands first in the expression so that it runs even after a failed fsync; its own error
  // counts as a failure as well.
  ok = (::close(fd) == 0) && ok;
  if (ok && beforeRename) beforeRename();
  return RenameIntoPlace(tmpl, file, ok);
}

bool WriteFileAtomically(const OpenFolder& folder, std::string_view name, std::string_view data, mode_t mode) {
  std::string tmpName;
  const int fd = WriteTemporaryAt(folder, name, tmpName, data, mode);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  // Both names are resolved beneath the same descriptor, so moving the folder meanwhile does not
  // misdirect the rename.
  ok = ok && ::renameat(folder.Fd(), tmpName.c_str(), folder.Fd(), std::string(name).c_str()) == 0;
  if (!ok) {
    ::unlinkat(folder.Fd(), tmpName.c_str(), 0);
    return false;
  }
  (void)::fsync(folder.Fd());
  return true;
}

bool WriteFileAtomicallyStreamed(const std::filesystem::path& file,
                                 const std::function<bool(const std::function<bool(std::string_view)>& put)>& produce,
                                 mode_t mode) {
  std::string tmpl = file.string() + ".XXXXXX";
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  off_t written = 0, started = 0;
  // Only produce's own answer is kept, so it must return false once put has done so; otherwise an
  // incomplete file would be renamed into place.
  bool ok = produce([&](std::string_view piece) {
    if (!WriteWhole(fd, piece)) return false;
    written += static_cast<off_t>(piece.size());
    // With pieces of 600 KiB, the first starts nothing; the second brings the total to 1200 KiB,
    // past the 1024 of a megabyte, and all 1200 are started together.
    if (written - started >= (off_t{1} << 20)) {
      // Only a head start: the fsync below is what makes it durable.
      (void)::sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);
      started = written;
    }
    return true;
  });
  // Set before the fsync, so that the flush covers the mode too.
  if (ok && mode != 0600) ok = ::fchmod(fd, mode) == 0;
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  return RenameIntoPlace(tmpl, file, ok);
}

bool WriteFileAtomicallyWith(const std::filesystem::path& file,
                             const std::function<bool(const std::filesystem::path& temporary)>& writer, mode_t mode) {
  std::string tmpl = file.string() + ".XXXXXX";
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // reserves the name
  if (fd < 0) return false;
  ::close(fd);
  bool ok = writer(tmpl);
  // The descriptor was closed before writer ran, so mode and flush go through the path.
  ok = ok && ::chmod(tmpl.c_str(), mode) == 0;
  ok = ok && SyncFile(tmpl);
  return RenameIntoPlace(tmpl, file, ok);
}

// Commit empties the list, so this finds only entries added since. It uses their folders, which
// must therefore still exist.
AtomicFileBatch::~AtomicFileBatch() {
  for (const Entry& e : entries_) {
    if (e.fd >= 0) ::close(e.fd);
    if (!e.temporary.empty()) ::unlinkat(e.folder->Fd(), e.temporary.c_str(), 0);
  }
}

std::size_t AtomicFileBatch::Add(const OpenFolder& folder, std::string_view name, std::string_view data,
                                 mode_t mode) {
  // Only the folder's address is kept, so the object must stay where it is.
  Entry e{&folder, std::string(name), {}, -1};
  e.fd = WriteTemporaryAt(folder, name, e.temporary, data, mode);
  // The helper may leave the last name it tried, which can belong to another file; clearing it
  // keeps Commit and the destructor from removing that one. The failed entry is still added, so
  // that indexes match Commit's answers.
  if (e.fd < 0)
    e.temporary.clear();
  else if (!data.empty())  // only a head start: Commit's fsync makes it durable
    (void)::sync_file_range(e.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  entries_.push_back(std::move(e));
  return entries_.size() - 1;
}

std::vector<bool> AtomicFileBatch::Commit() {
  std::vector<bool> done(entries_.size(), false);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.fd < 0) continue;
    done[i] = ::fsync(e.fd) == 0;
    done[i] = (::close(e.fd) == 0) && done[i];
    // Marks the descriptor as closed, so that the destructor does not close it again.
    e.fd = -1;
  }
  // Keyed by descriptor: ten files renamed in one open folder cost a single folder flush. Only
  // folders with a successful rename get in.
  std::set<int> folders;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.temporary.empty()) continue;
    const int dir = e.folder->Fd();
    done[i] = done[i] && ::renameat(dir, e.temporary.c_str(), dir, e.name.c_str()) == 0;
    if (done[i])
      folders.insert(dir);
    else
      ::unlinkat(dir, e.temporary.c_str(), 0);
    // The name is used up, whether renamed or removed.
    e.temporary.clear();
  }
  for (const int dir : folders) (void)::fsync(dir);
  entries_.clear();
  return done;
}

}  // namespace vexor
