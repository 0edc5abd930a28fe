// Cells that more than one analysis report draws alike.
#pragma once

#include <array>
#include <cstddef>

#include "units/vexor/analysis/AnalysisReports.h"

namespace vexor::analysis {

// The seven summary rows as (day record, post): the working day given,
// Saturdays (7), Sundays (1), then over all days (0) the peak, both
// off-peak posts and the whole period.
using SummaryRows = std::array<std::array<std::size_t, 2>, 7>;
inline SummaryRows SummaryRowsFor(std::size_t workingDay) {
  return {{{workingDay, kPostAll},
           {7, kPostAll},
           {1, kPostAll},
           {0, kPostPeak},
           {0, kPostOffPeakInductive},
           {0, kPostOffPeakCapacitive},
           {0, kPostAll}}};
}

// A summary row's greatest demand: the figure, "-", its share and its
// moment, laid from the right so that the dates start in one column.
void DemandSummaryCell(AnalysisReportFrame& f, const SimulationVars3& r, std::size_t p, std::size_t e,
                       const DemandShare& s, float stampWidth, float shareStampWidth);

// The interruption rows of a summary: count, mean, total, longest; the
// first row `firstStep` body heights below Y.
void InterruptionRows(AnalysisReportFrame& f, const SimulationInt& faults, double firstStep);
// Element 0, or a record of none when there is none or its arrays are short.
const SimulationInt& FaultsOrEmpty(const std::vector<SimulationInt>& faults);

// The goal summary (goal, consumption, balance) of the last day's record.
void GoalSummary(AnalysisReportFrame& f, const SimulationMeta& goal, double firstStep);
// Element 0 when it holds at least one day and consistent arrays, else a day of zeros.
const SimulationMeta& GoalOrEmpty(const std::vector<SimulationMeta>& goals);

}  // namespace vexor::analysis
