// The condominium meter as the report panel's and the exportation panel's
// source: its bills ("Faturas") and its load profile written to a text file
// or a workbook.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "reports/IExportation_.h"
#include "reports/IReport_.h"

namespace vexor {

class Unit_LandisGyr_E34A;

// The exported table of a load profile (set 0 records) for the period, with
// the choice's columns; "Tipo" "E", "R" or "ER", energies and powers in
// k-units, the power factor as it is.
std::string E34aExportText(std::span<const double> profile, double StartDate, double EndDate,
                           const ExportationChoice& choice);

class E34aReportSource : public IReport_ {
 public:
  explicit E34aReportSource(Unit_LandisGyr_E34A& unit) : unit_(unit) {}

  std::string Id() const override;
  std::string Identification() const override;
  std::int32_t DataSourceType() const override { return 0; }
  // One report, "Faturas": the unit's bill of exactly that period. A period
  // without its bill leaves it empty and says so through Message.
  std::vector<classReport> AssemblyReports(double StartDate, double EndDate, const ReportTextMeter& OutputDevice,
                                           const ReportAssemblyOptions& AssemblyOptions = {}) override;
  void CopyReports(double, double) override {}
  void EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) override;
  void EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) override;
  // The bills are printed only: nothing is written.
  std::int32_t ExportReports(double, double, const std::string&, const ReportExportationOptions&,
                             std::string&) override {
    return 0;
  }
  // The stored billing periods; only they may be processed.
  ReportPeriodDates GetPeriodDates() override;

  // The window's message boxes.
  void SetMessage(std::function<void(const std::string&)> message) { message_ = std::move(message); }

 private:
  Unit_LandisGyr_E34A& unit_;
  std::function<void(const std::string&)> message_;
};

class E34aExportationSource : public IExportation_ {
 public:
  explicit E34aExportationSource(Unit_LandisGyr_E34A& unit) : unit_(unit) {}

  // "Landis+Gyr-E34A-" and the unit's Id.
  std::string Id() const override;
  void EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) override;
  void EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) override;
  // The load profile of the period, read for the export alone: the graph's
  // loaded period stays as it was. Written beside the target and renamed
  // over it; a FileType other than 0 or 1 is refused with a text.
  std::int32_t Export(const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                      const ExportationOptions& ExportationOptions, std::string& ErrorDescription) override;
  std::int32_t GetExportationOptions() override { return kOptions; }
  std::vector<std::int32_t> GetIntervals() override { return {15, 30, 60, 180, 360, 720, 1440}; }
  // The billing periods with the stored data around them, else calendar months.
  std::vector<ReportPeriod> GetPeriodDates(std::int32_t Options) override;

  static constexpr std::int32_t kOptions = ExportationOption::OpenFile | ExportationOption::MergeDateTime |
                                           ExportationOption::StartEnd | ExportationOption::InsertMissing;

 private:
  Unit_LandisGyr_E34A& unit_;
};

}  // namespace vexor
