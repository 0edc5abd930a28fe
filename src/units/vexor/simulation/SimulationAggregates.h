// Day, month and whole-period aggregates of the interval variables, and the weekly profile.
#pragma once

#include <vector>

#include "platform/DaoStatus.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor {

// One record per day of the period. An interval outside the period is an
// error, and `Vars1ArrayPtr` is then left as it was.
[[nodiscard]] DaoStatus SimulationGetVars1(double StartDate, double EndDate,
                                           const std::vector<SimulationVars0>& Vars0ArrayPtr,
                                           std::vector<SimulationVars1>& Vars1ArrayPtr);
// One record for the whole period, from the day records.
[[nodiscard]] DaoStatus SimulationGetVars2(double StartDate, double EndDate,
                                           const std::vector<SimulationVars1>& Vars1ArrayPtr,
                                           std::vector<SimulationVars1>& Vars2ArrayPtr);
// One record per calendar month of the period, from the day records.
[[nodiscard]] DaoStatus SimulationGetVars_m(double StartDate, double EndDate,
                                            const std::vector<SimulationVars1>& Vars1ArrayPtr,
                                            std::vector<SimulationVars1>& VarsmArrayPtr);
// Record 0 the period by weekday, then one record per calendar week.
[[nodiscard]] DaoStatus SimulationGetVars3(double StartDate, double EndDate,
                                           const std::vector<SimulationVars1>& Vars1ArrayPtr,
                                           std::vector<SimulationVars3>& Vars3ArrayPtr);

}  // namespace vexor
