// What every measurement export over an interval table does around it: the
// checks before anything is read, and the writing of the finished table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reports/IExportation_.h"
#include "units/exports/IntervalTable.h"

namespace vexor::exports {

// The export's choice, or nothing with ErrorDescription set (status Failed)
// or cleared (NotReplaced, in `status`). Refused before anything is touched:
// a FileType other than 0 and 1, options of another shape than `declared`,
// an interval not in `intervals`, a workbook name not ending in ".xlsx"
// (the format written), a period that is no period or holds more lines
// than a workbook; NotReplaced when the target cannot be replaced.
std::optional<ExportationChoice> CheckIntervalExport(const std::string& FileName, std::int32_t FileType,
                                                     double StartDate, double EndDate, std::int32_t declared,
                                                     const std::vector<std::int32_t>& intervals,
                                                     const ExportationOptions& options, std::int32_t& status,
                                                     std::string& ErrorDescription);

// Writes the table beside FileName and renames it over it when complete:
// the text (FileType 1) in Windows-1252, or the workbook (0). Written, or
// Failed with the reason; the old file is then as it was.
std::int32_t WriteIntervalTable(const IntervalTable& table, const std::string& FileName, std::int32_t FileType,
                                double StartDate, double EndDate, std::string& ErrorDescription);

}  // namespace vexor::exports
