// The periods a repair that lost rows changed, kept in the unit file itself so
// that they outlive a restart: until the file holds such a period again as it
// was, the server's copy of it stays (never replaced by the shortened period,
// never deleted because the file lost it whole). The same table keeps whether
// the device's memory is still to be read again after the repair.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"
#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/modSyncMarks.h"

namespace vexor {

inline constexpr const char* kRepairHeldTable = "Sincronismos retidos";

struct RepairHeldPeriod {
  std::int64_t Key = 0;
  // The period's mark before the repair; none when it had no mark row.
  std::optional<std::int32_t> Before;
  // The mark rebuilt from what the repair left; none when it lost the period whole.
  std::optional<std::int32_t> After;
  bool operator==(const RepairHeldPeriod&) const = default;
};

// Whether a period is still held with its current mark (none: no rows). It is
// let go once the file holds it as before the repair; one that had no mark to
// compare with, once anything rewrote it.
[[nodiscard]] bool StillHeld(const RepairHeldPeriod& p, std::optional<std::int32_t> current);

// Within the caller's transaction: holds the periods of one mark table whose
// marks differ between before and after the rebuild (both ascending by
// period), and keeps the server's periods the file lacks. A period already held keeps its first mark before: a second
// repair must not take the first one's loss as the whole period.
DaoStatus HoldRepairedPeriods(DaoDatabase& db, const std::string& markTable, const std::vector<SyncMark>& before,
                              const std::vector<SyncMark>& after);

// The marks of every mark table of a file, by table; a file or table that
// cannot be read gives what was read before it.
std::map<std::string, std::vector<SyncMark>> ReadMarkTables(const std::string& path, const DatabaseSchema& schema);
// For a file whose marks were rebuilt elsewhere (a damaged file of an older
// layout, brought over into a new one): holds what changed from the marks
// the damaged file had, and asks the device's memory again, in one transaction.
DaoStatus HoldRepairedPeriodsSince(const std::string& path, const DatabaseSchema& schema,
                                   const std::map<std::string, std::vector<SyncMark>>& before);

// The held periods of a mark table, ascending; none when the file has no
// held table.
DaoResult<std::vector<RepairHeldPeriod>> ReadRepairHeld(DaoDatabase& db, const std::string& markTable);

// Whether a repair that lost rows rebuilt this mark table: the periods the
// server holds and the file lacks are then never deleted there, since a
// period lost whole with its mark row cannot be told from one never held.
DaoResult<bool> KeepsServerOnlyPeriods(DaoDatabase& db, const std::string& markTable);

}  // namespace vexor
