// Reading a registrar meter's or virtual unit's settings rows from its unit database.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"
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

}  // namespace vexor
