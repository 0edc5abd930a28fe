// A unit's store of what it read failing pass after pass (its file held by
// another program, a full disk): one log line when it begins and one with
// the count when it ends, and the reason on the connection page meanwhile,
// instead of a line per pass and nothing on screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/DaoStatus.h"

namespace vexor {

class StoreFailures {
 public:
  // A store failed. `what` says what was not stored ("memória de massa não
  // gravada"); `file` is the database it went to, asked at once who holds
  // it when the store was refused for its lock. The line to log when this
  // failure begins a run.
  std::optional<std::string> Failed(const std::string& what, const DaoStatus& status, const std::string& file = {});
  // A store went through; the line to log when it ends a run of failures.
  std::optional<std::string> Stored();
  // What the connection page shows while failures run; empty otherwise.
  [[nodiscard]] std::string Reason() const;
  [[nodiscard]] std::int64_t Count() const { return count_; }

 private:
  std::int64_t count_ = 0;
  std::string what_;
  std::string cause_;  // of the last failure
};

// Why a file could not be written, as the user can act on it. A lock names
// another program only when one holds `file` now; otherwise it is another
// connection's (this program's own: the setup's save, a window's short read).
std::string StoreFailureCause(const DaoStatus& status, const std::string& file = {});

}  // namespace vexor
