// Database layout of the NBR 14522 meter's cache (unit type 50).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// 13 tables; no marks and no synchronisation reset.
DatabaseSchema GetNBR14522DatabaseSchema();

}  // namespace vexor
