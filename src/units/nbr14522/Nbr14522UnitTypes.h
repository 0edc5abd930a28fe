// The NBR 14522 and condominium meter unit types this folder describes, registered with the unit type
// registry by the program at start.
#pragma once

#include "units/framework/UnitTypes.h"

namespace vexor {

class INbr14522BillingExport;

// What the exports folder (built on this one) gives type 50: the writers of
// the folder maintenance and the run after a billing reading.
struct Nbr14522Exports {
  ExportWriters Writers;
  INbr14522BillingExport* Billing = nullptr;
};

// Registers every type of this folder; the program calls it once, through
// RegisterAllUnitTypes.
void RegisterNbr14522UnitTypes(UnitTypeRegistry& registry, const Nbr14522Exports& exports = {});

}  // namespace vexor
