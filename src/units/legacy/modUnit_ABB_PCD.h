// Database layout of the ABB PCD (unit type 60), which keeps no database of its own.
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// Empty: no table is created or checked for these units.
DatabaseSchema GetABBPCDDatabaseSchema();

}  // namespace vexor
