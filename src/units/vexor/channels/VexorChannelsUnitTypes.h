// The flow and quantities registrar types, registered by the program at start.
#pragma once

#include "units/framework/UnitTypes.h"

namespace vexor {

// Registers types 4 and 5; the program calls it once, through RegisterAllUnitTypes.
void RegisterVexorChannelsUnitTypes(UnitTypeRegistry& registry);

}  // namespace vexor
