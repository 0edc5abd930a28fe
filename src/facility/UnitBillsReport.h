// The report "Faturas": for each apportioned unit of a bill, its readings,
// how its consumption and common-area share were found, and the table that
// prices them. The facility and the meters that receive its bills lay it out
// from the same record.
#pragma once

#include <cstdint>

#include "facility/FacilityBilling.h"
#include "reports/ReportTextMeter.h"
#include "reports/classReport.h"

namespace vexor {

// Fills Report (cleared first; its title stays the caller's) for the device:
// one frame per member of billing type 2, in member order; on paper every
// frame after the first starts a new page. Options is not used.
void UnitBillsReport(const ReportTextMeter& OutputDevice, const FacilityBilling& Billing, classReport& Report,
                     std::int32_t Options);

}  // namespace vexor
