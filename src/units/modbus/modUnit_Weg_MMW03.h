// Database layout of the Weg MMW03 (unit type 81).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

DatabaseSchema GetWegMMW03DatabaseSchema();

}  // namespace vexor
