/*
 * Does the program's work on files and folders: a private temporary folder per run, deleting,
 * copying, backup names, path splitting and the log. A temporary folder is entered in a list in
 * the settings store before it is made, and CleanupTempFolders later works through that list, so
 * cleaning belongs before this run makes its own. Some functions take paths; others take an open
 * folder and resolve names relative to its descriptor, so renaming or swapping a parent folder
 * cannot redirect them. Copies are built under a temporary name and renamed into place.
 */
#include "platform/moduleFileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <system_error>

#include "common/DaySerial.h"
#include "common/Tick.h"
#include "platform/AtomicFile.h"
#include "platform/DaoConnection.h"
#include "platform/DaoFiles.h"
#include "platform/SystemFolders.h"
#include "platform/ValueFile.h"
#include "platform/moduleRegistry.h"

namespace fs = std::filesystem;

namespace vexor {
namespace {

constexpr std::string_view kTempFoldersValue = "TempFolders";
constexpr std::string_view kCrLf = "\r\n";

// This run's folder with its trailing "/", or empty until CreateTempFolder has succeeded.
std::string& TempFolder() {
  static std::string path;
  return path;
}

std::string NineDigits() {
  static std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> dist(0, 999'999'999);
  char buf[16];
  // Padded with zeros, 42 becoming "000000042", because IsTempFolderName insists on nine digits.
  std::snprintf(buf, sizeof buf, "%09d", dist(rng));
  return buf;
}

// Stops at one character, so "/tmp//" becomes "/tmp" but the root "/" stays.
std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The system's temporary folder, without a trailing "/"; empty when unknown.
std::string SystemTempFolder() {
  std::error_code ec;
  const fs::path p = fs::temp_directory_path(ec);
  if (ec) return {};
  // Normalized because IsRemovableTempFolder compares this with a parent path as plain text.
  return WithoutTrailingSlash(p.lexically_normal().string());
}

bool IsTempFolderName(std::string_view name) {
  if (name.size() != 10 || name[0] != '~') return false;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// A real folder (not a link to one) that this user owns.
bool IsOwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Uses lstat, so even a link that leads nowhere counts as a name already taken.
bool PathPresent(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Only a folder this run may have made: directly under the system's temporary
// folder, named "~" and nine digits, a real folder owned by this user.
bool IsRemovableTempFolder(const std::string& entry, const std::string& systemTemp) {
  // The slash has to go first: a path ending in "/" has an empty filename and would fail the name
  // test.
  const std::string path = WithoutTrailingSlash(entry);
  const fs::path p(path);
  if (systemTemp.empty() || p.parent_path().lexically_normal().string() != systemTemp) return false;
  if (!IsTempFolderName(p.filename().string())) return false;
  return IsOwnFolder(path);
}

std::string ReadTempFolders() {
  std::string list;
  RegistryGetValue(RegRoot::CurrentUser, kTempFoldersValue, "", list);
  return list;
}

// Each entry is stored with a line break in front, so the list starts with an empty piece, which
// is dropped: "\r\n/tmp/~000000001/" gives one entry.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> entries;
  std::size_t pos = 0;
  while (pos <= list.size()) {
    const std::size_t end = list.find(kCrLf, pos);
    std::string e = list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!e.empty()) entries.push_back(std::move(e));
    if (end == std::string::npos) break;
    pos = end + kCrLf.size();
  }
  return entries;
}

// Changes the list in one locked step, so that instances starting together
// do not drop each other's entries.
bool EditTempFolders(const std::function<std::string(const std::string&)>& edit) {
  // Reads and writes inside one Update of the store's file; a separate registry read and write
  // would leave a gap for another instance.
  return ValueFile(RegKeyFile(RegRoot::CurrentUser, kProgramKey)).Update([&](ValueFile::Values& values) {
    std::string& list = values[std::string(kTempFoldersValue)];
    list = edit(list);
    // Asks for a write even when the list came out the same.
    return true;
  });
}

void RemoveFromTempFolders(const std::string& folder) {
  EditTempFolders([&](const std::string& old) {
    std::string list;
    for (const std::string& e : SplitList(old)) {
      // Compared as whole text, so the folder must be given with the trailing "/" it was listed
      // with.
      if (e != folder) list += std::string(kCrLf) + e;
    }
    return list;
  });
}

// Owner write and search rights on a folder, so that its entries can go.
void MakeFolderWritable(const fs::path& dir) {
  // An error is ignored here; if the rights were needed, the removals that follow fail and report
  // it.
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
}

// Empties a folder depth first and goes on after a failure, so as much as possible is removed; the
// result tells whether everything went.
bool RemoveContents(const fs::path& dir) {
  bool failed = false;
  MakeFolderWritable(dir);
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A folder that vanished meanwhile is empty; one that cannot be listed is not.
  if (ec) return ec == std::errc::no_such_file_or_directory;
  // Gathered before anything is deleted, since a listing that changes while it is read may skip
  // entries.
  std::vector<fs::path> entries;
  for (const fs::directory_entry& e : it) entries.push_back(e.path());
  for (const fs::path& p : entries) {
    // Looks at the entry itself, so a link to a folder takes the branch for files and is not
    // descended into.
    const fs::file_status st = fs::symlink_status(p, ec);
    if (!ec && fs::is_directory(st)) {
      if (!RemoveContents(p) || !fs::remove(p, ec) || ec) failed = true;
    } else {
      // Files and links alike: a link goes, never what it points to.
      if (!fs::remove(p, ec) || ec) failed = true;
    }
  }
  return !failed;
}

// The same beneath a descriptor: each folder inside is opened without
// following a link and emptied through its own descriptor.
bool RemoveContentsAt(int dir) {
  // Owner write and search rights, so that its entries can go.
  if (struct stat self{}; ::fstat(dir, &self) == 0) (void)::fchmod(dir, (self.st_mode & 07777) | S_IRWXU);
  // closedir closes the descriptor it was given, while dir is still needed for the removals below;
  // hence a duplicate. The two share one read position, which is why the listing is rewound.
  const int listed = ::dup(dir);
  if (listed < 0) return false;
  DIR* d = ::fdopendir(listed);
  if (d == nullptr) {
    ::close(listed);
    return false;
  }
  ::rewinddir(d);
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  bool failed = false;
  for (const std::string& n : names) {
    struct stat st {};
    // An entry that vanished since the listing is no failure: it was to go anyway.
    if (::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) failed = true;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // Should a link have replaced the folder since the check above, O_NOFOLLOW makes this open
      // fail instead of leading elsewhere.
      const int sub = ::openat(dir, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (sub < 0 || !RemoveContentsAt(sub)) failed = true;
      if (sub >= 0) ::close(sub);
      // Tried even after a failure inside: a folder that still has entries is refused by the
      // system, so nothing is lost.
      if (::unlinkat(dir, n.c_str(), AT_REMOVEDIR) != 0) failed = true;
    } else if (::unlinkat(dir, n.c_str(), 0) != 0 && errno != ENOENT) {
      // Files and links alike: a link goes, never what it points to.
      failed = true;
    }
  }
  return !failed;
}

// A slash would lead out of the folder, and a NUL would end the path early at the system call.
bool HasSlashOrNul(std::string_view s) { return s.find('/') != s.npos || s.find('\0') != s.npos; }

}  // namespace

std::string WithSlash(std::string s) {
  // An empty string becomes "/", the root, so callers for whom empty means "none" must test before
  // calling.
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

const std::string& TempFolderPath() { return TempFolder(); }

bool CreateTempFolder() {
  std::string& current = TempFolder();
  // Checked on the disk as well, because the folder may have been deleted since it was made; a new
  // one is then created.
  if (!current.empty() && IsOwnFolder(WithoutTrailingSlash(current))) return true;
  const std::string systemTemp = SystemTempFolder();
  if (systemTemp.empty()) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = systemTemp + "/~" + NineDigits();
    if (PathPresent(folder)) continue;
    const std::string entry = folder + "/";
    // Listed before it exists, so that a run that dies leaves it to be removed.
    // A store that cannot be written only means the folder is not cleaned later.
    EditTempFolders([&](const std::string& old) { return old + std::string(kCrLf) + entry; });
    // mkdir itself settles who gets the name: if another process took it after the check above,
    // this fails with EEXIST and the loop draws new digits. Mode 0700 keeps other users out.
    if (::mkdir(folder.c_str(), 0700) == 0) {
      current = entry;
      return true;
    }
    // Saved at once, as taking the entry off the list makes system calls that may overwrite errno.
    const int err = errno;
    RemoveFromTempFolders(entry);
    if (err != EEXIST) return false;
  }
  return false;
}

// If creation fails, the result is empty when this run never had a folder, else the path of the
// earlier one.
std::string GetTempFolder() {
  CreateTempFolder();
  return TempFolderPath();
}

// "report" and "txt" give "report.txt" in the temporary folder or, when that is taken, a name like
// "report(012345678).txt". An empty base name gets the digits from the start. An empty result
// means failure.
std::string MakeTempFileName(std::string_view baseName, std::string_view extension) {
  if (HasSlashOrNul(baseName) || HasSlashOrNul(extension) || baseName == "." || baseName == "..") return {};
  std::string suffix = baseName.empty() ? "(" + NineDigits() + ")" : std::string();
  const std::string ext = extension.empty() ? std::string() : "." + std::string(extension);
  if (!CreateTempFolder()) return {};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = TempFolderPath() + std::string(baseName) + suffix + ext;
    // O_EXCL creates the file or fails if the name exists, so the name returned is reserved by an
    // empty file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return {};
    suffix = "(" + NineDigits() + ")";
  }
  return {};
}

void CleanupTempFolders(int runningInstances) {
  // The list holds the folders of all instances, so with another one running its folder could be
  // deleted while in use.
  if (runningInstances > 1) return;
  const std::string list = ReadTempFolders();
  if (list.empty()) return;
  const std::string systemTemp = SystemTempFolder();
  std::string kept;
  for (const std::string& entry : SplitList(list)) {
    const std::string path = WithoutTrailingSlash(entry);
    // Entries that are gone, or that are not a folder this user's runs made,
    // leave the list; the latter are never touched.
    if (!PathPresent(path) || !IsRemovableTempFolder(entry, systemTemp)) continue;
    DeleteFolderTree(path);
    // What could not be deleted stays on the list for a later run to try again.
    if (PathPresent(path)) kept += std::string(kCrLf) + entry;
  }
  RegistrySetValue(RegRoot::CurrentUser, kTempFoldersValue, kept);
}

// Copies through a temporary file in the target folder. Until the final rename the old target is
// untouched, and a failure removes the temporary.
bool CopyFileOverwrite(const OpenFolder& from, std::string_view source, const OpenFolder& to, std::string_view target) {
  if (!from || !to || !OpenFolder::PlainName(source) || !OpenFolder::PlainName(target)) return false;
  const std::string sourceName(source);
  // O_NONBLOCK keeps a fifo under this name from blocking the open; the check on the descriptor
  // then judges the very file that will be read.
  const int in = ::openat(from.Fd(), sourceName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !DaoOwnEntry(st)) {
    ::close(in);
    return false;
  }
  // Placed beside the target because a rename works only within one file system.
  const std::string tmpName = std::string(target) + "." + NineDigits();
  const int fd = ::openat(to.Fd(), tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the file; a negative count is a read error and spoils the copy.
      ok = n == 0;
      break;
    }
    if (!WriteWhole(fd, std::string_view(buf, static_cast<std::size_t>(n)))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  // The source's own permissions: a copy readable by more than it is a disclosure.
  ok = ok && ::fchmod(fd, st.st_mode & 07777) == 0;
  // The call stands left of "&& ok" here and in the next line, so that it runs even after a
  // failure; the descriptor is closed either way.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // Replaces an existing target in one step: readers find the old file or the whole new one.
  if (ok) ok = ::renameat(to.Fd(), tmpName.c_str(), to.Fd(), std::string(target).c_str()) == 0;
  if (!ok) ::unlinkat(to.Fd(), tmpName.c_str(), 0);
  // Makes the rename itself lasting; by now the copy is in place, so the result is not counted.
  if (ok) (void)::fsync(to.Fd());
  return ok;
}

bool CreateFolderPath(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(WithoutTrailingSlash(folder), ec);
  // Judged by what is there afterwards, so a folder that existed before is a success.
  return FolderExists(folder);
}

bool DeleteFileForce(const std::string& file) {
  // Write permission on the file does not matter here; only folders are refused.
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(file.c_str()) == 0;
}

bool CanReplaceFile(const std::string& file) {
  if (file.empty()) return false;
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  const std::size_t slash = file.rfind('/');
  // Replacing a name takes write and search rights on its folder, not on the file. "a.txt" asks
  // about ".", "/a.txt" about "/" and "/d/a.txt" about "/d".
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : file.substr(0, slash);
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool DeleteLogFile() { return DeleteFileForce(DataFolder() + "Log.txt"); }

bool DeleteFolderTree(const std::string& folder) {
  // With a trailing slash lstat would follow a link to a folder; without it the link is seen as
  // one and refused.
  const std::string path = WithoutTrailingSlash(folder);
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const bool contentsGone = RemoveContents(path);
  std::error_code ec;
  const bool removed = fs::remove(path, ec) && !ec;
  return contentsGone && removed;
}

// Empties through the open descriptor and leaves the folder itself in place.
bool EmptyFolder(const OpenFolder& folder) { return folder && RemoveContentsAt(folder.Fd()); }

namespace {

// The parts of `relative`, each added to `target` with its slash.
std::vector<std::string> PartsBeneath(std::string_view relative, std::string& target) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= relative.size();) {
    // Without a further slash the end of the text closes the part; "a//b/" gives "a" and "b", the
    // empty pieces being dropped.
    const std::size_t slash = std::min(relative.find('/', at), relative.size());
    if (slash > at) {
      parts.emplace_back(relative.substr(at, slash - at));
      target += parts.back() + '/';
    }
    at = slash + 1;
  }
  return parts;
}

// From the folder open as `dir` (taken), named `reached`, down the parts.
OpenFolder WalkBeneath(int dir, std::string reached, const std::vector<std::string>& parts, bool make,
                       std::string& refused, OpenFolder missed) {
  // Each round holds exactly one open folder: the next is opened relative to it, then it is
  // closed. Every early return closes it too, so the caller must not use dir again.
  for (const std::string& part : parts) {
    reached += part;
    // Beneath means beneath: a part that climbs is never reached.
    if (part == "." || part == "..") {
      ::close(dir);
      return missed;
    }
    constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int next = ::openat(dir, part.c_str(), kFolder);
    // EEXIST means someone else made the folder in between, which is as good. The second open uses
    // the same flags, so a link put there is still not followed.
    if (next < 0 && errno == ENOENT && make && (::mkdirat(dir, part.c_str(), 0777) == 0 || errno == EEXIST))
      next = ::openat(dir, part.c_str(), kFolder);
    // Set just when a link or something other than a folder stands in the way, letting the caller
    // tell that from a missing folder. The path has no trailing slash at this point.
    if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) refused = reached;
    ::close(dir);
    if (next < 0) return missed;
    dir = next;
    reached += '/';
  }
  // The descriptor stays open and passes into the result.
  return {dir, reached};
}

}  // namespace

OpenFolder ReachFolderBeneath(const std::string& root, std::string_view relative, bool make, std::string& refused) {
  refused.clear();
  std::string target = WithSlash(root);
  const std::vector<std::string> parts = PartsBeneath(relative, target);
  // Not reached: closed, still naming the folder meant, for the lines that tell it.
  OpenFolder missed(-1, target);
  if (root.empty()) return missed;
  if (make && !FolderExists(root) && !CreateFolderPath(root)) return missed;
  // The root may itself be a link, as O_NOFOLLOW is absent here; the rule against links applies to
  // the parts beneath it.
  const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return missed;
  return WalkBeneath(dir, WithSlash(root), parts, make, refused, std::move(missed));
}

OpenFolder ReachFolderBeneath(const OpenFolder& base, std::string_view relative, bool make, std::string& refused) {
  refused.clear();
  // Parts are joined on without adding a slash, so the base's path has to end in one.
  std::string target = base.Path();
  const std::vector<std::string> parts = PartsBeneath(relative, target);
  OpenFolder missed(-1, target);
  if (!base) return missed;
  // Duplicated because WalkBeneath closes what it is given, while base keeps its own descriptor.
  const int dir = ::fcntl(base.Fd(), F_DUPFD_CLOEXEC, 0);
  if (dir < 0) return missed;
  return WalkBeneath(dir, base.Path(), parts, make, refused, std::move(missed));
}

bool FileExists(const std::string& file) {
  struct stat st {};
  // Follows links, so one that leads nowhere does not exist here, though PathPresent would report
  // it. Anything that is not a folder counts as a file.
  return !file.empty() && ::stat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileExists(const OpenFolder& folder, std::string_view name) {
  struct stat st {};
  return folder && OpenFolder::PlainName(name) && ::fstatat(folder.Fd(), std::string(name).c_str(), &st, 0) == 0 &&
         !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::string& folder) {
  struct stat st {};
  return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string GetVolumeSerial(const std::string& path) {
  struct statvfs vfs {};
  if (path.empty() || ::statvfs(path.c_str(), &vfs) != 0) return "00000000";
  char buf[16];
  // Keeps the low 32 bits as eight hex digits: an id of 0x1A2B reads "00001A2B". "00000000" also
  // stands for failure.
  std::snprintf(buf, sizeof buf, "%08lX", static_cast<unsigned long>(vfs.f_fsid & 0xFFFFFFFFul));
  return buf;
}

double GetFileDateTime(const std::string& file) {
  struct stat st {};
  // 0 stands for a file that cannot be looked up.
  if (::stat(file.c_str(), &st) != 0) return 0;
  // Unix time is counted from 1970-01-01, serial day 25569.
  return SecondsToSerial(static_cast<std::int64_t>(st.st_mtim.tv_sec) + 25569LL * 86400LL);
}

std::string GetFileExtension(std::string_view path, std::string_view defaultExtension) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const std::size_t nameStart = slash == path.npos ? 0 : slash + 1;
  // A dot in a folder name or at the start of the file name does not count: "/v1.2/data" and
  // ".profile" give the default. "name." gives an empty extension, not the default.
  if (dot == path.npos || dot <= nameStart) return std::string(defaultExtension);
  return std::string(path.substr(dot + 1));
}

std::string GetFileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == path.npos ? path : path.substr(slash + 1));
}

// "/a/b.txt" gives "/a", "b" and "txt"; "/b.txt" gives an empty folder, just as "b.txt" does. The
// path must not view one of the output strings, since they are assigned while it is still being
// read.
void SplitPath(std::string_view path, std::string& folder, std::string& baseName, std::string& extension) {
  const std::size_t slash = path.rfind('/');
  folder = slash == path.npos ? std::string() : std::string(path.substr(0, slash));
  const std::string_view name = slash == path.npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot at the very end is no separator: "name." stays whole as the base name. ".profile" splits
  // into an empty base and "profile", unlike in GetFileExtension.
  if (dot == name.npos || dot + 1 == name.size()) {
    baseName = std::string(name);
    extension.clear();
  } else {
    baseName = std::string(name.substr(0, dot));
    extension = std::string(name.substr(dot + 1));
  }
}

std::vector<std::string> ListFolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(WithSlash(folder), ec);
  if (ec) return names;
  for (const fs::directory_entry& e : it) {
    std::error_code dirEc;
    // A link to a folder is left out like a folder, while a link that leads nowhere is listed. The
    // names come in no particular order.
    if (!e.is_directory(dirEc)) names.push_back(e.path().filename().string());
  }
  return names;
}

std::string GetKnownFolderPath(int index) {
  const auto location = [](QStandardPaths::StandardLocation where) {
    const QString p = QStandardPaths::writableLocation(where);
    return p.isEmpty() ? std::string() : WithSlash(p.toStdString());
  };
  const auto systemData = []() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // Takes the first entry of the list, "/opt/share:/usr/share" giving "/opt/share/"; an unset or
    // relative value falls back to the default.
    std::string first = dirs != nullptr && dirs[0] == '/' ? std::string(dirs) : std::string("/usr/local/share");
    first = first.substr(0, first.find(':'));
    return WithSlash(first);
  };
  switch (index) {
    case 1: return location(QStandardPaths::DesktopLocation);
    case 2: return location(QStandardPaths::DocumentsLocation);
    case 3: return XdgDataHome() + "/";
    case 4: return systemData();
    case 5: return systemData() + "applications/";
    default: return {};  // no system folder, no quick launch
  }
}

// Hands the path back unchanged if it exists, else an empty string.
std::string GetShortPath(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 ? path : std::string();
}

bool RenameToBackup(const std::string& file, std::string& newPath, int& errorNumber, std::string& errorDescription) {
  return RenameToBackupOf(file, file, newPath, errorNumber, errorDescription);
}

bool RenameToBackupOf(const std::string& file, const std::string& original, std::string& newPath, int& errorNumber,
                      std::string& errorDescription, const std::vector<std::string>& companions) {
  // True when a companion name, the candidate plus one of the tails, is held by something other
  // than a regular file; such a candidate is passed over.
  const auto companionTaken = [&](const std::string& name) {
    return std::any_of(companions.begin(), companions.end(), [&](const std::string& tail) {
      struct stat st {};
      return ::lstat((name + tail).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    });
  };
  // Returns with newPath and both error outputs untouched, so the caller should set them
  // beforehand.
  if (!FileExists(file)) return false;
  // The extension comes from the file name, never from a dotted folder name.
  const std::size_t slash = original.rfind('/');
  const std::size_t dot = original.rfind('.');
  const bool hasExt = dot != original.npos && (slash == original.npos || dot > slash);
  const std::string stem = hasExt ? original.substr(0, dot) : original;
  const std::string ext = hasExt ? original.substr(dot) : std::string();
  for (long n = 1;; ++n) {
    // "/d/data.mdb" becomes "/d/data bak (1).mdb", then "(2)" and so on until a name is free.
    const std::string candidate = stem + " bak (" + std::to_string(n) + ")" + ext;
    if (PathPresent(candidate) || companionTaken(candidate)) continue;
    // Never replaces a file that appeared meanwhile.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      newPath = candidate;
      errorNumber = 0;
      errorDescription.clear();
      return true;
    }
    if (errno == EEXIST) continue;
    // Any error but a taken name would come again with the next number, so the search ends here.
    errorNumber = errno;
    errorDescription = std::strerror(errorNumber);
    return false;
  }
}

namespace {
// Opened without following a link (non-blocking only so that a fifo under the
// name is refused, not waited on): a regular file with no other name.
bool OwnRegularFile(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && DaoOwnEntry(st);
}
}  // namespace

namespace {
bool AppendAt(int dir, const char* name, std::string_view bytes) {
  // O_APPEND puts each write at the current end of the file, even when another process is
  // appending too.
  const int fd = ::openat(dir, name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  bool ok = OwnRegularFile(fd);
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, so the loop goes on from there; zero counts as
    // failure, or it could spin forever.
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // close comes first so that it runs after a failed write as well.
  return ::close(fd) == 0 && ok;
}
}  // namespace

bool AppendToFile(const std::string& file, std::string_view bytes) { return AppendAt(AT_FDCWD, file.c_str(), bytes); }

bool AppendToFile(const OpenFolder& folder, std::string_view name, std::string_view bytes) {
  return folder && OpenFolder::PlainName(name) && AppendAt(folder.Fd(), std::string(name).c_str(), bytes);
}

// An empty result may mean an empty file or one that could not be opened; after a read error the
// text read so far is returned.
std::string ReadOwnFile(const std::string& file) {
  struct stat st {};
  const DaoResult<int> opened = DaoOpenOwnToRead(file, st);
  if (!opened) return {};
  const int fd = *opened;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

bool AppendTextLine(const std::string& file, std::string_view text) {
  // Joined with its line end first, so both go out in a single append.
  std::string line(text);
  line += kCrLf;
  return AppendToFile(file, line);
}

bool AppendTextLine(const OpenFolder& folder, std::string_view name, std::string_view text) {
  std::string line(text);
  line += kCrLf;
  return AppendToFile(folder, name, line);
}

std::string LogStamp(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char stamp[48];
  std::strftime(stamp, sizeof stamp, "%Y.%m.%d %H:%M:%S", &local);
  // The milliseconds of the same instant: a tick count's would make lines of
  // one second read out of order.
  const auto sinceSecond = at - std::chrono::system_clock::from_time_t(seconds);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count();
  char part[8];
  // The clamp holds the part to three digits: 7 gives "007", and the negative remainder of a time
  // before 1970 gives "000".
  std::snprintf(part, sizeof part, "%03u", static_cast<unsigned>(std::clamp<long long>(ms, 0, 999)));
  return std::string(stamp) + "." + part;
}

bool WriteLog(std::string_view text) {
  if (DataFolder().empty()) return false;
  // Stamped and written under one hold: lines of several threads go into the
  // file in the order of their stamps.
  static std::mutex writing;
  // Holds back threads of this process only; lines of other processes are kept apart by the append
  // mode of the file.
  const std::lock_guard<std::mutex> hold(writing);
  std::string line = LogStamp(std::chrono::system_clock::now());
  line += ": ";
  line += text;
  return AppendTextLine(DataFolder() + "Log.txt", line);
}

}  // namespace vexor
