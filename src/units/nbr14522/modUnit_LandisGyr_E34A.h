// Database layout of the Landis+Gyr E34A condominium meter (unit type 90).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

DatabaseSchema GetLandisGyrE34ADatabaseSchema();

}  // namespace vexor
