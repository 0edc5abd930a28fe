// A database file's mark: its identity on the disk and this program's count of commits to it.
#include "platform/DaoFileMark.h"

#include <sys/stat.h>

#include "platform/DaoConnection.h"
#include "platform/DaoFiles.h"

namespace vexor {

namespace {

bool Absent(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0;
}

long long Nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

}  // namespace

std::optional<DaoFileMark> DaoMarkOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !DaoOwnEntry(st)) return std::nullopt;
  // A log or journal beside it: pages may be on their way in, from this
  // program or another.
  if (!Absent(DaoLogOf(path)) || !Absent(path + "-journal")) return std::nullopt;
  DaoFileMark mark;
  mark.device = st.st_dev;
  mark.inode = st.st_ino;
  mark.size = static_cast<long long>(st.st_size);
  mark.modified = Nanoseconds(st.st_mtim);
  mark.changed = Nanoseconds(st.st_ctim);
  if (DaoConnection::OpenAnywhere(st.st_dev, st.st_ino, mark.commits)) return std::nullopt;
  // Looked at again after the count: a connection that closed in between
  // may have changed it.
  struct stat again {};
  if (::lstat(path.c_str(), &again) != 0 || again.st_ino != st.st_ino || again.st_size != st.st_size ||
      Nanoseconds(again.st_mtim) != mark.modified || Nanoseconds(again.st_ctim) != mark.changed ||
      !Absent(DaoLogOf(path)))
    return std::nullopt;
  return mark;
}

}  // namespace vexor
