// Database layout of the Schneider PM2100 (unit type 201).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

DatabaseSchema GetSchneiderPM2100DatabaseSchema();

}  // namespace vexor
