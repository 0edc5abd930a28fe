// What every measurement export over an interval table does around it: the
// checks before anything is read, and the writing of the finished table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "reports/IExportation_.h"
#include "units/exports/IntervalTable.h"

namespace vexor {
class DaoDatabase;
class DaoRecordset;
class cUnitBase;
}  // namespace vexor

namespace vexor::exports {

// How an export reads its records, and what it names instead of writing a
// period it cannot show whole.
struct PeriodRead {
  // Runs `read` on the open file: what it gave (a repaired file is read again).
  std::function<DaoStatus(const std::function<DaoStatus(DaoDatabase&)>& read)> Run;
  // For the read's result and the ends of the intervals it found records in:
  // what stands instead of the file; empty to write it.
  std::function<std::string(const DaoStatus& read, const std::vector<double>& intervalEnds)> Unread;
  // For the same ends, of a read written: the days a loss took that nothing
  // brings back, named; empty when none. Nothing of a read that cannot know.
  std::function<std::string(const std::vector<double>& intervalEnds)> Lost;

  // `status` as the writer gave it; a file written without days a loss took
  // leaves them named in ErrorDescription, for the box that reports the export.
  std::int32_t NamingLost(std::int32_t status, const std::vector<double>& intervalEnds,
                          std::string& ErrorDescription) const;
};

// The 5-minute records of `rs` (its stamp at `dateAt`) stamped after
// StartDate up to EndDate, each to record(k) with k its interval of `grid`
// (OfFiveMinuteRecords) and its stamp added to `stamps`; a record outside
// every interval fails the read.
DaoStatus ReadFiveMinuteRecords(DaoRecordset& rs, int dateAt, const IntervalGrid& grid, double StartDate,
                                double EndDate, std::vector<double>& stamps,
                                const std::function<void(std::int64_t k)>& record);

// On a database the caller opened: a failed read gives its own description.
PeriodRead ReadOn(DaoDatabase& db);
// The same on the database at path, opened for the read.
PeriodRead ReadAt(const std::string& path);
// The unit's own file, opened for the read: a damage the read meets is
// repaired then, as a graph's or a bill's read repairs it; a failure, or the
// days the unit's running restore still owes, named with the unit.
PeriodRead UnitRead(cUnitBase& unit, double StartDate, double EndDate);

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
