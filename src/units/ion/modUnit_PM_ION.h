// Database layout of the ION power meter (unit type 200).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

DatabaseSchema GetPMIONDatabaseSchema();

}  // namespace vexor
