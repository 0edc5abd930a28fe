// The measurement exportation of the flow (HX) and quantities (HY)
// registrars: the intervals of a period, from the unit database, written
// through the shared interval table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reports/IExportation_.h"
#include "reports/UnitSources.h"

namespace vexor {

class DaoDatabase;
class Unit_Vexor_Channels;

// Both take the open unit database and return an ExportationStatus; the
// target is replaced only by a complete file.
namespace modUnit_Vexor_HX {
// The totals in litres of each channel's forward and reverse counters at the
// end of each interval (the last reading in it; gaps after the first reading
// repeat the totals before them) and the volumes since the interval before.
std::int32_t ExportMeasurements(const std::string& FileName, std::int32_t FileType, DaoDatabase& db,
                                double StartDate, double EndDate, const ExportationOptions& ExportationOptions,
                                std::string& ErrorDescription);
}  // namespace modUnit_Vexor_HX

namespace modUnit_Vexor_HY {
// Each channel's mean, lowest minimum and highest maximum over the readings
// after StartDate in each interval; a reading the registrar marks missing
// (-1) takes no part in its channel's figures.
std::int32_t ExportMeasurements(const std::string& FileName, std::int32_t FileType, DaoDatabase& db,
                                double StartDate, double EndDate, const ExportationOptions& ExportationOptions,
                                std::string& ErrorDescription);
}  // namespace modUnit_Vexor_HY

// The registrar as the exportation panel's source.
class ChannelsExportationSource : public UnitExportationSource {
 public:
  explicit ChannelsExportationSource(Unit_Vexor_Channels& unit);

  // "Vexor-HX-" or "Vexor-HY-" and the unit's own Id.
  std::string Id() const override;
  std::int32_t Export(const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                      const ExportationOptions& ExportationOptions, std::string& ErrorDescription) override;
  std::int32_t GetExportationOptions() override { return kOptions; }
  std::vector<std::int32_t> GetIntervals() override { return Intervals(); }
  // One period per calendar month of the stored data.
  std::vector<ReportPeriod> GetPeriodDates(std::int32_t Options) override;

  static constexpr std::int32_t kOptions = ExportationOption::OpenFile | ExportationOption::MergeDateTime |
                                           ExportationOption::InsertMissing | ExportationOption::Interval;
  static std::vector<std::int32_t> Intervals() { return {15, 30, 60, 180, 360, 720, 1440}; }

 private:
  Unit_Vexor_Channels& unit_;
};

}  // namespace vexor
