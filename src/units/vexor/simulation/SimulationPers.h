// Billing periods delimited by the flips of the registrar's billing flag.
#pragma once

#include <string>
#include <vector>

#include "common/SimulationProgress.h"
#include "platform/DaoStatus.h"
#include "units/vexor/simulation/SimulationTypes.h"
#include "units/vexor/simulation/SimulationUnit.h"

namespace vexor {

// Replaces `PersArrayPtr` with the periods of the unit's meter (a virtual
// unit's master member's); the progress, when given, is hidden on every path.
[[nodiscard]] DaoStatus SimulationGetPers(SimulationUnit& unit, std::vector<SimulationPers>& PersArrayPtr,
                                          SimulationProgress* progress);

}  // namespace vexor
