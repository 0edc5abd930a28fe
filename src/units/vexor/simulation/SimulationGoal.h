// Daily consumption goals of a period beside the measured consumption.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor {

// Seven arrays indexed by day 0 to D of the period.
struct SimulationMeta {
  std::vector<double> Days;
  std::vector<double> Consumption;
  std::vector<double> ConsumptionCumulative;
  std::vector<double> Goal;
  std::vector<double> GoalCumulative;
  // Days after the last stored day.
  std::vector<bool> Projected;
  // On projected days, the consumption per remaining day that ends the
  // period on the goal.
  std::vector<double> RequiredDaily;
};

// Replaces `MetaArrayPtr` with the record of the period. `MemMassEndDate` is
// the end of the unit's stored intervals; `Holydays` whole day numbers.
[[nodiscard]] DaoStatus SimulationGetGoal(double StartDate, double EndDate, double MemMassEndDate,
                                          const std::vector<SimulationPars>& ParsArrayPtr,
                                          const std::vector<SimulationVars1>& Vars1ArrayPtr,
                                          std::vector<SimulationMeta>& MetaArrayPtr,
                                          const std::vector<std::int32_t>& Holydays);

}  // namespace vexor
