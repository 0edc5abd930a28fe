// Which layout each database has: the settings database and, by unit type, the unit databases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// The file name of the settings database in the data folder.
inline constexpr const char* kSettingsDatabaseFileName = "Configurações.mdb";
// The table of a unit's or facility's own file that holds its settings row.
inline constexpr const char* kGeneralSettingsTable = "Configurações gerais";

// The 19 names of the "Unidades remotas " tables, in table order.
const std::vector<std::string>& RemoteUnitTypeNames();

// The 27 tables of "Configurações.mdb".
DatabaseSchema GetSettingsDatabaseSchema();

// The layout of a unit database of the given type. Types that keep no database
// of their own (31, 40, 60 and every unknown type) give an empty schema, which
// the create/check procedures skip. Its day mark tables carry the type's day window.
DatabaseSchema GetUnitDatabaseSchema(std::int32_t unitType);

}  // namespace vexor
