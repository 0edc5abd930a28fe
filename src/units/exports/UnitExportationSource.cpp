/*
 * Passes listeners straight to the unit, so the source keeps no handler list of its own, and
 * derives monthly periods from the unit's stored date range.
 */
#include "units/exports/UnitExportationSource.h"

#include "units/framework/Unit_.h"
#include "units/framework/modUnit.h"

namespace vexor::exports {

void UnitExportationSource::EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) {
  unit_.EventHandlerAdd(handler, EventGroup);
}

void UnitExportationSource::EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) {
  unit_.EventHandlerRemove(handler, EventGroup);
}

std::vector<ReportPeriod> UnitExportationSource::MonthlyPeriods() const {
  std::vector<ReportPeriod> out;
  // Both dates are asked for again on each call.
  for (const auto& [start, end] : GetMonthlyPeriods(unit_.MemMassStartDate(), unit_.MemMassEndDate()))
    out.push_back(ReportPeriod{start, end});
  return out;
}

}  // namespace vexor::exports
