// Database layout of the Itron Q1000 meter (unit type 70).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// Three tables; no marks and no synchronisation reset.
DatabaseSchema GetItronQ1000DatabaseSchema();

}  // namespace vexor
