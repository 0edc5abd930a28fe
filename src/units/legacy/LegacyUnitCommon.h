// What the legacy units share of their identity, web lock and database: the
// Id with its exportation folders, the stored period of "Medições", and the
// writer that keeps one "Medições" row per minute.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/DaoRecordset.h"
#include "platform/DaoStatus.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

struct LegacyPermissions {
  double PermissionSettingsRead = 0;
  double PermissionSettingsWrite = 0;
  double PermissionDataRead = 0;
  double PermissionDataWrite = 0;
  std::int32_t ForcedSyncSettings = 0;
  std::int32_t ForcedSyncData = 0;
};

// The web access lock: the first rule that applies decides (access disabled
// or the unit locked, forced settings, forced data, a web-fed unit, then the
// interval record's date and the write permissions).
struct LegacyWebAccess {
  bool WebAccessEnabled = false;
  bool Locked = false;
  std::array<bool, 2> AutoSync{};  // settings, data
  LegacyPermissions Permissions;
};
[[nodiscard]] bool LegacyAccessLocked(const LegacyWebAccess& web, std::int32_t connType, double intervalDate);

// Leading and trailing spaces removed; spaces inside stay.
[[nodiscard]] std::string LegacyTrimSpaces(const std::string& text);

// Checks the Id as a decimal 32-bit number and then makes the exportation
// folders of the unit type; anything else fails with no folder made.
[[nodiscard]] DaoStatus LegacyIdFolders(const std::string& id, std::int32_t unitType);

// Minutes since day serial 0 of a stamp, seconds dropped; the time of day is
// read to the second so that 10:15:00 stored as 10:14:59.9999 stays 10:15.
[[nodiscard]] std::int64_t LegacyMinuteOf(double date);

// "Data" of the first and last rows of "Medições" (an empty table keeps both),
// then, with `withLog`, the last row of "Log de conexão", which must be there.
// `lastRow`, when given, reads the last "Medições" row. A database without
// "Medições" is a clear error, and a missing file is never created.
[[nodiscard]] DaoStatus LegacyReadMemMass(const std::string& path, double& startDate, double& endDate,
                                          const std::function<void(const RowReader&)>& lastRow = {},
                                          bool withLog = true);

// Writes `count` rows into "Medições" in one transaction: each keyed on its
// stamp's minute, editing the row of that minute or adding one; `fill` sets
// every field but "Data". Nothing is written when any row fails.
[[nodiscard]] DaoStatus LegacyWriteMinuteRows(const std::string& path, std::size_t count,
                                              const std::function<double(std::size_t)>& dateOf,
                                              const std::function<void(std::size_t, RowWriter&)>& fill);
// The same for a writer of many rows that finds its fields once: `prepare`
// looks them up in the opened table, `fill` sets them by position.
[[nodiscard]] DaoStatus LegacyWriteMinuteRows(const std::string& path, std::size_t count,
                                              const std::function<double(std::size_t)>& dateOf,
                                              const std::function<DaoStatus(const DaoRecordset&)>& prepare,
                                              const std::function<DaoStatus(std::size_t, DaoRecordset&)>& fill);

}  // namespace vexor
