// What a unit's report source and exportation source do alike: the panels
// listen to the unit's own events and name it by its Id; a unit's reports
// are printed only, and a unit without billing periods offers the calendar
// months of its stored data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reports/IExportation_.h"
#include "reports/IReport_.h"

namespace vexor {

class Unit_;

class UnitReportSource : public IReport_ {
 public:
  explicit UnitReportSource(Unit_& unit) : unit_(unit) {}

  std::string Id() const override;
  std::string Identification() const override;
  std::int32_t DataSourceType() const override { return 0; }
  void CopyReports(double, double) override {}
  void EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) override;
  void EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) override;
  // Nothing is written: the unit window offers printing alone.
  std::int32_t ExportReports(double, double, const std::string&, const ReportExportationOptions&,
                             std::string&) override {
    return 0;
  }

 private:
  Unit_& unit_;
};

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

}  // namespace vexor
