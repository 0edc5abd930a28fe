// Database layout of the Schneider PM1200 (unit type 202).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

DatabaseSchema GetSchneiderPM1200DatabaseSchema();

}  // namespace vexor
