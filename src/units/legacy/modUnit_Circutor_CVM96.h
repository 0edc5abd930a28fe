// Database layout of the Circutor CVM96 analyser (unit type 10), whose settings
// table the other classic meters of this folder share.
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// "Configurações gerais" (47 fields), "Medições" (243), "Log de conexão".
DatabaseSchema GetCircutorCVM96DatabaseSchema();

// The 47-field "Configurações gerais" of the classic meters.
DatabaseTableSchema ClassicMeterSettingsTable();

// The three-phase quantities stored as minimum and maximum, each followed by suffix.
void AddExtremeFields(DatabaseTableSchema& table, const char* suffix, bool withDistortion);

}  // namespace vexor
