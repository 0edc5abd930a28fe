// The database layout of the maker's registrars (types -1 to 3) and of the
// virtual unit (-3).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// 24 tables for a registrar, 3 for a virtual unit.
DatabaseSchema GetVexorDatabaseSchema(bool virtualUnit);

}  // namespace vexor
