// The Itron Q1000 unit as a source of the exportation panel, and the
// automatic exportation the end of a session runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reports/IExportation_.h"
#include "reports/UnitSources.h"

namespace vexor {

class Unit_Itron_Q1000;

class ItronQ1000ExportationSource : public UnitExportationSource {
 public:
  explicit ItronQ1000ExportationSource(Unit_Itron_Q1000& unit);
  std::string Id() const override;
  // The stored records of the period as an interval table.
  std::int32_t Export(const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                      const ExportationOptions& ExportationOptions, std::string& ErrorDescription) override;
  // 43: open the file, merge date and time, insert missing intervals, interval.
  std::int32_t GetExportationOptions() override { return 43; }
  std::vector<std::int32_t> GetIntervals() override { return {5, 10, 15, 30, 60, 180, 360, 720, 1440}; }
  // Calendar months between the first and last stored records.
  std::vector<ReportPeriod> GetPeriodDates(std::int32_t Options) override;

 private:
  Unit_Itron_Q1000& unit_;
};

// What a session that stored new records runs before it raises event 6:
// brings the unit's CCEE folders up to date; tests may put a double in the
// place of the program's run.
class ItronQ1000AutomaticExportation {
 public:
  virtual ~ItronQ1000AutomaticExportation() = default;
  virtual void RunAutomaticExportation(Unit_Itron_Q1000& unit) = 0;
};

}  // namespace vexor
