// Reading a registrar meter's or virtual unit's settings rows from its unit database.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"
#include "units/framework/UnitSettingsRead.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor {

// The "Configurações gerais" row whose "Id" is `id`; nothing when there is none.
// A virtual unit's table has only the identity and graph fields.
DaoResult<std::optional<VexorSettingsRow>> ReadVexorSettingsRow(const std::string& databasePath, const std::string& id,
                                                                bool virtualUnit);
DaoResult<std::optional<VexorSettingsRow>> ReadVexorSettingsRow(DaoDatabase& db, const std::string& id,
                                                                bool virtualUnit);

// The lowest meter number (1 to 4) among the rows of a registrar's
// "Configurações gerais"; 0 when none names a meter.
DaoResult<std::int32_t> ReadVexorLowestMeter(DaoDatabase& db);

// The rows of "Unidades" in the order of its primary key.
DaoResult<std::vector<VexorMemberRow>> ReadVexorMemberRows(const std::string& databasePath);
DaoResult<std::vector<VexorMemberRow>> ReadVexorMemberRows(DaoDatabase& db);

// The last row of "Log de conexão" in key order; nothing when the log is empty.
DaoResult<std::optional<ConnLogRow>> ReadLastConnLogRow(DaoDatabase& db);

// Everything a registrar meter (Id of 8 characters) or a virtual unit (13)
// reads from its database to load; without stored, not the meter's stored
// period and last access.
struct VexorLoadRead : UnitSettingsRead {
  std::optional<VexorSettingsRow> Row;
  std::vector<VexorMemberRow> Members;  // a virtual unit's
  // A meter's stored period and last access; read only when it has a row.
  std::optional<std::array<double, 2>> StoredPeriod;
  std::optional<ConnLogRow> LastAccess;
};
DaoResult<VexorLoadRead> ReadVexorLoad(DaoDatabase& db, const std::string& path, const std::string& id,
                                       bool stored = true);
// The same as the type table's reader.
std::shared_ptr<const UnitSettingsRead> ReadVexorLoadAhead(DaoDatabase& db, const std::string& path,
                                                           const std::string& id);

}  // namespace vexor
