// Database layout of the Yokogawa 2480D meter (unit type 20).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

DatabaseSchema GetYokogawa2480DDatabaseSchema();

}  // namespace vexor
