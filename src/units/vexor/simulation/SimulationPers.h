// Billing periods delimited by the flips of the registrar's billing flag.
#pragma once

#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/vexor/simulation/SimulationTypes.h"
#include "units/vexor/simulation/SimulationUnit.h"

namespace vexor {

// The progress window the shell shows while the periods are searched.
class SimulationProgress {
 public:
  virtual ~SimulationProgress() = default;
  virtual void Show(const std::string& label) = 0;
  // 0 to 100.
  virtual void Progress(int percent) = 0;
  virtual void Hide() = 0;
};

// Replaces `PersArrayPtr` with the periods of the unit's meter (a virtual
// unit's master member's); the progress, when given, is hidden on every path.
[[nodiscard]] DaoStatus SimulationGetPers(SimulationUnit& unit, std::vector<SimulationPers>& PersArrayPtr,
                                          SimulationProgress* progress);

}  // namespace vexor
