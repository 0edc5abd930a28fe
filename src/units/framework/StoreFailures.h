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
  // gravada"). The line to log when this failure begins a run.
  std::optional<std::string> Failed(const std::string& what, const DaoStatus& status);
  // A store went through; the line to log when it ends a run of failures.
  std::optional<std::string> Stored();
  // What the connection page shows while failures run; empty otherwise.
  [[nodiscard]] std::string Reason() const;
  [[nodiscard]] std::int64_t Count() const { return count_; }

 private:
  std::int64_t count_ = 0;
  std::string what_;
  DaoStatus last_;
};

// Why a file could not be written, as the user can act on it.
std::string StoreFailureCause(const DaoStatus& status);

}  // namespace vexor
