// The one place that knows every driver folder: fills a unit type registry
// with the descriptors each folder gives.
#pragma once

#include "units/framework/UnitTypes.h"

namespace vexor {

// Calls the registration of every driver folder.
void RegisterAllUnitTypes(UnitTypeRegistry& registry);

// Fills the global registry the first time; later calls do nothing. The
// program calls it at start, before anything asks for a unit type.
void RegisterAllUnitTypes();

}  // namespace vexor
