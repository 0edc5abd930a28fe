// The registrar's analysis reports, each laid out into its own report from
// the simulation results of a period.
#pragma once

#include <vector>

#include "common/Holidays.h"
#include "reports/classReport.h"
#include "units/vexor/analysis/AnalysisReportFrame.h"
#include "units/vexor/simulation/SimulationFaults.h"
#include "units/vexor/simulation/SimulationGoal.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor::analysis {

// An empty record array reads as one zeroed record; an empty week array as
// the period record and one empty week.
void ReportSummary(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                   const std::vector<SimulationFat>& Billings, const std::vector<SimulationVars3>& Weeks,
                   const std::vector<SimulationMeta>& Goals, const std::vector<SimulationInt>& Faults);
void ReportGoal(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                const std::vector<SimulationMeta>& Goals);
void ReportDemand(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                  const std::vector<SimulationVars3>& Weeks);
void ReportConsumption(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                       const std::vector<SimulationVars3>& Weeks);
void ReportReactiveEnergy(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                          const std::vector<SimulationVars3>& Weeks);
void ReportPowerFactor(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                       const std::vector<SimulationVars3>& Weeks);
void ReportCapacitiveCorrection(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                                const std::vector<SimulationVars3>& Weeks);
void ReportLoading(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                   const std::vector<SimulationVars3>& Weeks);
void ReportInterruptions(const AnalysisContext& Context, classReport& Report, const DayTypeCounts& Counts,
                         const std::vector<SimulationInt>& Faults);

// The share of a maximum in its contracted demand (single precision, 0
// without a contract) and whether it passed the tolerance.
struct DemandShare {
  float Share = 0;
  bool Exceeded = false;
};
DemandShare DemandShareOf(double demand, double contracted, double tolerance);

// Weeks as the builders read them: at least the period record and one week.
const std::vector<SimulationVars3>& WeeksOrEmpty(const std::vector<SimulationVars3>& weeks);

}  // namespace vexor::analysis
