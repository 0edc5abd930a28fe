// What tells the program that a database file is as it last saw it: the
// file's identity on the disk and the program's own count of commits to it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vexor {

// A database file at rest: no connection of this program has it open, no
// log or journal lies beside it (so nothing is half written, nor pending in
// another process's log), and this is its identity and size, its times to
// the nanosecond, and how many connections of this program committed to it
// and closed. Two equal marks of one name say that nothing changed the file
// in between: another program's write moves its times or size (or leaves a
// log), this program's own is counted even within one tick of the clock.
struct DaoFileMark {
  dev_t device = 0;
  ino_t inode = 0;
  long long size = 0;
  long long modified = 0;  // ns
  long long changed = 0;   // ns, the inode's
  std::uint64_t commits = 0;

  bool operator==(const DaoFileMark&) const = default;
};

// The mark of the file at `path` now; none while it is not at rest (open in
// this program, with a log or journal beside it), missing or not a regular
// file under its own name.
std::optional<DaoFileMark> DaoMarkOf(const std::string& path);

}  // namespace vexor
