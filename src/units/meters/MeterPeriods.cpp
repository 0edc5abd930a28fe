/*
 * Turns a meter's billing periods and the span of its stored data into the list of periods offered
 * for exportation.
 */
#include "units/meters/MeterPeriods.h"

#include "units/framework/modUnit.h"

namespace vexor {

std::vector<ReportPeriod> ExportationPeriods(std::vector<ReportPeriod> billings, double MemMassStartDate,
                                             double MemMassEndDate) {
  if (billings.empty()) {
    for (const auto& [start, end] : GetMonthlyPeriods(MemMassStartDate, MemMassEndDate))
      billings.push_back({start, end});
    return billings;
  }
  // Billings covering 10 to 20 with data from 5 to 25 give 5 to 10, 10 to 20 and 20 to 25.
  if (billings.front().StartDate > MemMassStartDate)
    billings.insert(billings.begin(), {MemMassStartDate, billings.front().StartDate});
  if (billings.back().EndDate < MemMassEndDate) billings.push_back({billings.back().EndDate, MemMassEndDate});
  return billings;
}

}  // namespace vexor
