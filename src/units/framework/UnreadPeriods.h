// What a unit's restore from the server could not read back, kept in the unit
// file beside the restore's own table so that it outlives a restart: until
// those periods are read, the unit writes none of them to the server (no
// upload over a copy that may be whole, no delete of one it never saw).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"

namespace vexor {

inline constexpr const char* kUnreadPeriodsTable = "Restauração do servidor - não lidos";

// One sync kind of one unit. Keys are the kind's keys (day or month numbers,
// or seconds of a dated row).
struct UnreadPeriods {
  static constexpr std::int64_t kNoneRead = std::numeric_limits<std::int64_t>::max();
  static constexpr std::int64_t kNeverListed = std::numeric_limits<std::int64_t>::min();
  int Kind = 0;
  // The restore read the server's keys from here on (kNoneRead: none, no read
  // permission).
  std::int64_t ReadFrom = 0;
  // The server's newest key when the restore listed the kind, -1 when it held
  // none; kNeverListed: not listed at all (no permission either way).
  std::int64_t Newest = -1;
  // The server listed keys below ReadFrom.
  bool Unread = false;
  struct Refused {
    std::int64_t Key = 0;
    std::string Why;
    bool operator==(const Refused&) const = default;
  };
  // Keys whose answer the unit refused.
  std::vector<Refused> RefusedKeys;
  bool operator==(const UnreadPeriods&) const = default;

  // Nothing of the kind is held back.
  [[nodiscard]] bool Covered() const { return Newest != kNeverListed && !Unread && RefusedKeys.empty(); }
};

// The unit's rows, by kind; none when the file has no table.
DaoResult<std::vector<UnreadPeriods>> ReadUnreadPeriods(DaoDatabase& db, const std::string& unitId);
// Within the caller's transaction: the unit's rows become these (the covered
// kinds leave no row).
DaoStatus WriteUnreadPeriods(DaoDatabase& db, const std::string& unitId, const std::vector<UnreadPeriods>& periods);
// The table carried into another file (a layout upgrade's new one), within
// the caller's transaction of `to`; nothing when `from` lacks it.
DaoStatus CopyUnreadPeriods(DaoDatabase& from, DaoDatabase& to);

}  // namespace vexor
