/*
 * Forwards the identity and event registrations of a unit's report and exportation sources to the
 * unit itself, and turns its stored date range into report periods. Both sources hold only a
 * reference, so the unit must outlive them.
 */
#include "reports/UnitSources.h"

#include "units/framework/Unit_.h"
#include "units/framework/modUnit.h"

namespace vexor {

std::string UnitReportSource::Id() const { return unit_.Id(false); }

std::string UnitReportSource::Identification() const { return unit_.Identification(); }

void UnitReportSource::EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) {
  unit_.EventHandlerAdd(handler, EventGroup);
}

void UnitReportSource::EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) {
  unit_.EventHandlerRemove(handler, EventGroup);
}

void UnitExportationSource::EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) {
  unit_.EventHandlerAdd(handler, EventGroup);
}

void UnitExportationSource::EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) {
  unit_.EventHandlerRemove(handler, EventGroup);
}

// Asks the unit for both dates on every call and keeps no copy of the result here.
std::vector<ReportPeriod> UnitExportationSource::MonthlyPeriods() const {
  std::vector<ReportPeriod> out;
  for (const auto& [start, end] : GetMonthlyPeriods(unit_.MemMassStartDate(), unit_.MemMassEndDate()))
    out.push_back(ReportPeriod{start, end});
  return out;
}

}  // namespace vexor
