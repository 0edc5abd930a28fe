// Database layout of the hotel occupancy unit (unit type 100).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// "Configurações gerais", "Dados" and its month marks "Sincronismos"; no connection log.
DatabaseSchema GetFidelioDatabaseSchema();

}  // namespace vexor
