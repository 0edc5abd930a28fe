// The Itron Q1000 records of a period as an interval table: energies,
// demands, voltages and currents per integration interval, to a workbook or
// a tab-separated text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "reports/IExportation_.h"
#include "units/exports/IntervalExportFile.h"

namespace vexor::itron {

inline constexpr std::int32_t kExportOptions = 43;  // open, merge date and time, insert missing, interval

// Records stamped after StartDate up to EndDate of the database, scaled by
// K, Kv and Ki. The statuses of the exportation contract; -4 with its reason
// for every failure (refused options or period, an unreadable database, a
// record outside the period's intervals); the target is replaced only by
// the finished file.
std::int32_t ExportRecords(const std::string& DatabasePath, const std::array<double, 3>& MeterConstants,
                           const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                           const ExportationOptions& ExportationOptions, std::string& ErrorDescription);
// The same through `reading`, which names what stands instead of a period
// not read whole.
std::int32_t ExportRecords(const exports::PeriodRead& reading, const std::array<double, 3>& MeterConstants,
                           const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                           const ExportationOptions& ExportationOptions, std::string& ErrorDescription);

}  // namespace vexor::itron
