// The hotel occupancy unit types this folder describes, registered with the unit type
// registry by the program at start.
#pragma once

#include "units/framework/UnitTypes.h"

namespace vexor {

// Registers every type of this folder; the program calls it once, through
// RegisterAllUnitTypes.
void RegisterHotelUnitTypes(UnitTypeRegistry& registry);

}  // namespace vexor
