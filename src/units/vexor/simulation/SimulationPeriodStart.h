// Where the current billing period of a registrar meter began.
#pragma once

#include <optional>

#include "platform/DaoStatus.h"
#include "units/vexor/simulation/SimulationUnit.h"

namespace vexor {

struct CurPeriodStart {
  // The end of the previous period's last interval.
  double Start = 0;
  // The billing flag of the current period.
  bool Flag = false;
};

// The start of the current period and its flag; nullopt when the stored
// records show no flag change (or there are none). A virtual unit asks its
// master member.
[[nodiscard]] DaoResult<std::optional<CurPeriodStart>> MemMassGetCurPeriodStart(const SimulationUnit& unit);

}  // namespace vexor
