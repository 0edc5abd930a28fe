// A unit database kept open across a unit's stores (for a turn, or from pass
// to pass): opening and checking the file for every block costs more than
// storing the block. A file replaced or removed meanwhile (a rebuild, a copy)
// is opened afresh, so no row goes to a file nobody reads again. Its commits
// truncate the journal rather than delete it (DaoOpenOptions::keepJournal).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"

namespace vexor {

class SessionDatabase {
 public:
  // The open database of path, opened now when it is not.
  DaoResult<DaoDatabase*> Get(const std::string& path);
  // Closes the file (a unit that leaves it alone between turns, before a
  // rebuild, after a failure).
  void Close();

 private:
  std::unique_ptr<DaoDatabase> db_;
  std::string path_;
  // The file db_ holds (device, inode).
  std::pair<std::uint64_t, std::uint64_t> file_{};
};

}  // namespace vexor
