// The 15-minute interval variables of a period.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/vexor/simulation/SimulationTypes.h"
#include "units/vexor/simulation/SimulationUnit.h"

namespace vexor {

// Replaces `Vars0ArrayPtr` with the intervals of the period: read from the
// unit's database (or summed over a virtual unit's members) and derived,
// unless `LoadPrimitiveVarsOnly` keeps the bare readings with four intervals
// on either side. May set `PeakFromMeter` of the records it uses.
[[nodiscard]] DaoStatus SimulationGetVars0(SimulationUnit& unit, double StartDate, double EndDate,
                                           std::vector<SimulationPars>& ParsArrayPtr,
                                           std::vector<SimulationVars0>& Vars0ArrayPtr,
                                           const std::vector<std::int32_t>& Holydays, bool LoadPrimitiveVarsOnly);

// The primitive variables of the unit's own database, four intervals beyond
// the period on each side.
[[nodiscard]] DaoStatus SimulationReadVars0(const SimulationUnit& unit, double StartDate, double EndDate,
                                            const std::vector<SimulationPars>& ParsArrayPtr,
                                            std::vector<SimulationVars0>& Vars0ArrayPtr);

// Adds a member's primitive variables, times K, into a running sum.
void SimulationMergeVars0(std::vector<SimulationVars0>& sum, const std::vector<SimulationVars0>& member, double K,
                          bool flagSource);

// Schedule, holidays, season and the derived variables, then the cut to the period.
void SimulationDeriveVars0(double StartDate, double EndDate, std::vector<SimulationPars>& ParsArrayPtr,
                           std::vector<SimulationVars0>& Vars0ArrayPtr, const std::vector<std::int32_t>& Holydays);

// The start of a parameter record's validity as the intervals see it.
double SimulationParsStart(const SimulationPars& pars);

// Walks the parameter records backwards while the intervals are visited
// from the latest to the earliest.
class ParsInForce {
 public:
  explicit ParsInForce(const std::vector<SimulationPars>& pars) : pars_(pars) {}
  // The index of the record in force at `date`; dates must not increase between calls.
  std::size_t At(double date);
  // The start of the record At last gave.
  double Start() const { return start_; }

 private:
  const std::vector<SimulationPars>& pars_;
  std::size_t index_ = 0;
  double start_ = 0;
  bool chosen_ = false;
};

}  // namespace vexor
