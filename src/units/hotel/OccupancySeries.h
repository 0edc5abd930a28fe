// The hotel unit's daily occupancy series over a period and its summary.
// Idleness is the unoccupied part of the capacity. Pure: rows in, records out.
#pragma once

#include <cstdint>
#include <vector>

#include "units/hotel/FidelioExport.h"

namespace vexor {

struct OccupancyVars1 {
  double Date = 0;
  double Capacity = 0, CapacityPct = 0;
  double Occupation = 0, OccupationPct = 0;
  double Idleness = 0, IdlenessPct = 0;
  double CapacityAcc = 0, CapacityAccPct = 0;
  double OccupationAcc = 0, OccupationAccPct = 0;
  double IdlenessAcc = 0, IdlenessAccPct = 0;
};

struct OccupancyVars2 {
  double StartDay = 0, EndDay = 0;
  std::int32_t Days = 0;
  double CapacityAcc = 0, OccupationAcc = 0;
  double OccupationAccAttainable = 0, OccupationAccAttainablePct = 0;
  double OccupationAveAttainable = 0, OccupationAveAttainablePct = 0;
  double OccupationAve = 0, OccupationPct = 0;
  double OccupationMin = 0, OccupationMinPct = 0, OccupationMinDate = 0, OccupationMinPctDate = 0;
  double OccupationMax = 0, OccupationMaxPct = 0, OccupationMaxDate = 0, OccupationMaxPctDate = 0;
  double IdlenessAcc = 0;
  double IdlenessAccAttainable = 0, IdlenessAccAttainablePct = 0;
  double IdlenessAveAttainable = 0, IdlenessAveAttainablePct = 0;
  double IdlenessAve = 0, IdlenessPct = 0;
  double IdlenessMin = 0, IdlenessMinPct = 0, IdlenessMinDate = 0, IdlenessMinPctDate = 0;
  double IdlenessMax = 0, IdlenessMaxPct = 0, IdlenessMaxDate = 0, IdlenessMaxPctDate = 0;
};

// One element per calendar day from the whole day of start to that of end;
// rows outside are not read, a later row of a day replaces an earlier one.
std::vector<OccupancyVars1> BuildOccupancySeries(double start, double end, const std::vector<FidelioDay>& rows);

// The summary over the days with capacity. Days counts from the first day to
// the last valid one; a series without one gives Days 0 (never a negative
// count) and zeros.
OccupancyVars2 SummarizeOccupancy(const std::vector<OccupancyVars1>& series);

}  // namespace vexor
