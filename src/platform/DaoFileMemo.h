// What a reader learnt of a database file, kept with the file's mark: while
// the file stays as the reader left it, the next reader takes what was learnt
// instead of opening the file again; once the file changed (by this program
// or another), what was kept is forgotten and the file is read as new.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/DaoFileMark.h"

namespace vexor {

template <class T>
class DaoFileMemo {
 public:
  // Runs use(kept) on what is kept for `path` when it was kept under the
  // mark `now` (the file's mark as the caller took it) and returns what use
  // returned; false and forgotten when the file is not so, or use refuses it.
  template <class Use>
  bool Take(const std::string& path, const std::optional<DaoFileMark>& now, Use&& use) {
    const std::lock_guard hold(lock_);
    const auto it = byPath_.find(path);
    if (it == byPath_.end()) return false;
    if (now && it->second.mark == *now && use(std::as_const(it->second.value))) return true;
    byPath_.erase(it);
    return false;
  }

  // Lets change(kept) add to what is kept for `path` under the mark
  // `before` (taken before the file was opened to learn it; a fresh value
  // when what is kept is of another mark), once the file is closed again
  // and still as it was then: nothing wrote it meanwhile.
  template <class Change>
  void Keep(const std::string& path, const std::optional<DaoFileMark>& before, Change&& change) {
    if (!before || DaoMarkOf(path) != before) return;
    const std::lock_guard hold(lock_);
    Entry& entry = byPath_[path];
    if (entry.mark != *before) entry = Entry{*before, T{}};
    change(entry.value);
  }

  // Keeps `value` for `path` under `mark` where nothing is kept for it yet:
  // what this process learnt itself is newer than what it is handed.
  void Put(const std::string& path, const DaoFileMark& mark, T value) {
    const std::lock_guard hold(lock_);
    byPath_.try_emplace(path, Entry{mark, std::move(value)});
  }

  // Runs each(path, mark, kept) on everything kept, in the order of the paths.
  template <class Each>
  void ForEach(Each&& each) const {
    const std::lock_guard hold(lock_);
    for (const auto& [path, entry] : byPath_) each(path, entry.mark, entry.value);
  }

  void Clear() {
    const std::lock_guard hold(lock_);
    byPath_.clear();
  }

 private:
  struct Entry {
    DaoFileMark mark;
    T value;
  };
  mutable std::mutex lock_;
  std::map<std::string, Entry, std::less<>> byPath_;
};

}  // namespace vexor
