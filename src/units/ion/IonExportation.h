// The ION meter's stored 5-minute records as the exportation panel writes
// them (an interval table), and its CCEE files for the exportation-folder
// maintenance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reports/IExportation_.h"
#include "reports/UnitSources.h"
#include "units/exports/CceeFiles.h"
#include "units/exports/IntervalExportFile.h"
#include "units/framework/UnitTypes.h"

namespace vexor {

class Unit_PM_ION;

namespace ion {

inline constexpr std::int32_t kExportOptions = 43;  // open, merge date and time, insert missing, interval

// Records stamped after StartDate up to EndDate, per integration interval:
// energies summed, powers 12 / n times the energies of the n records
// present, voltages and currents their means; with InsertMissing an
// interval without records is a line of zeros and every interval not fully
// recorded is red. The statuses of the exportation contract, -4 with its
// reason for every failure; the target is replaced only by the finished file.
std::int32_t ExportRecords(const std::string& DatabasePath, const std::string& FileName, std::int32_t FileType,
                           double StartDate, double EndDate, const ExportationOptions& ExportationOptions,
                           std::string& ErrorDescription);
// The same through `reading`, which names what stands instead of a period
// not read whole.
std::int32_t ExportRecords(const exports::PeriodRead& reading, const std::string& FileName, std::int32_t FileType,
                           double StartDate, double EndDate, const ExportationOptions& ExportationOptions,
                           std::string& ErrorDescription);

// Folders end in "/"; a date 0 means from the first (up to the last) stored
// record, and the month (day) holding the end is never written. Empty texts
// take their defaults; a composition not known counts as "0". A name that
// cannot stay a plain name inside the folder fails every file of the period
// (-1, nothing written, Error says why); an unreadable database gives Error
// and the files written so far.
exports::CceeWriteResult ExportCCEETxt_PM_ION(const std::string& DatabasePath, const OpenFolder& Folder,
                                              double StartDate, double EndDate, const std::string& AgentCode,
                                              const std::string& AssetCode, const std::string& AssetType,
                                              const std::string& Composition, bool PropagateResiduals);
exports::CceeWriteResult ExportCCEEXml_PM_ION(const std::string& DatabasePath, const OpenFolder& Folder,
                                              double StartDate, double EndDate, const std::string& MeterIdentification,
                                              const std::string& Composition, bool PropagateResiduals);

// The writers the exportation-folder maintenance calls for type 200.
ExportWriters IonExportWriters();

}  // namespace ion

// The unit as a source of the exportation panel.
class IonExportationSource : public UnitExportationSource {
 public:
  explicit IonExportationSource(Unit_PM_ION& unit);
  std::string Id() const override;
  std::int32_t Export(const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                      const ExportationOptions& ExportationOptions, std::string& ErrorDescription) override;
  std::int32_t GetExportationOptions() override { return ion::kExportOptions; }
  std::vector<std::int32_t> GetIntervals() override { return {5, 10, 15, 30, 60, 180, 360, 720, 1440}; }
  // Calendar months between the first and last stored records.
  std::vector<ReportPeriod> GetPeriodDates(std::int32_t Options) override;

 private:
  Unit_PM_ION& unit_;
};

}  // namespace vexor
