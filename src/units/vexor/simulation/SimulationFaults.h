// The supply interruptions of a period, the longest and their total duration.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/vexor/simulation/SimulationUnit.h"

namespace vexor {

// Elements 1 to Count describe the interruptions by ascending start (the
// shorter first among equal starts); element 0 repeats the longest (the first
// of equally long ones), zero when none lasted.
struct SimulationInt {
  std::int32_t Count = 0;
  double TotalDuration = 0;
  std::vector<double> Starts{0};
  std::vector<double> Ends{0};
  std::vector<double> Durations{0};
};

// Replaces `IntArrayPtr` with the one record of the period; a virtual unit
// merges its members' and hands an empty array without members.
[[nodiscard]] DaoStatus SimulationGetFaults(const SimulationUnit& unit, double StartDate, double EndDate,
                                            std::vector<SimulationInt>& IntArrayPtr);

}  // namespace vexor
