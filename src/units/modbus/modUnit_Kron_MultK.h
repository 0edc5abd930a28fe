// Database layout of the Kron MultK (unit type 32).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

DatabaseSchema GetKronMultKDatabaseSchema();

}  // namespace vexor
