// Database layout of the ABB IDM96 (unit type 61).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

DatabaseSchema GetABBIDM96DatabaseSchema();

}  // namespace vexor
