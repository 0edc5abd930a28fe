// The periods a meter's exportation offers.
#pragma once

#include <vector>

#include "reports/IReport_.h"

namespace vexor {

// The exportation's periods: the billing periods with the stored data before
// the first and after the last; without billings, one per calendar month of
// the stored data. Gaps between billings stay unlisted.
std::vector<ReportPeriod> ExportationPeriods(std::vector<ReportPeriod> billings, double MemMassStartDate,
                                             double MemMassEndDate);

}  // namespace vexor
