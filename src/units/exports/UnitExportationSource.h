// What every unit's exportation source does alike: the panel listens to the
// unit's own events, and a unit without billing periods offers the calendar
// months of its stored data.
#pragma once

#include <cstdint>
#include <vector>

#include "reports/IExportation_.h"

namespace vexor {
class Unit_;
}

namespace vexor::exports {

class UnitExportationSource : public IExportation_ {
 public:
  explicit UnitExportationSource(Unit_& unit) : unit_(unit) {}

  void EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) override;
  void EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) override;

 protected:
  // One period per calendar month from the first to the last stored record.
  std::vector<ReportPeriod> MonthlyPeriods() const;
  Unit_& unit() const { return unit_; }

 private:
  Unit_& unit_;
};

}  // namespace vexor::exports
