// The registrar's interval data exportation: its 15-minute records summed
// into integration intervals of 15 minutes to 24 hours, one line each, to a
// tab-separated text file or a workbook of the same fields.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/EventHandler.h"
#include "platform/ExportSheet.h"
#include "reports/IExportation_.h"
#include "reports/UnitSources.h"
#include "units/exports/IntervalTable.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor {

class Unit_Vexor;

// The most integration intervals one export holds.
inline constexpr std::int64_t kMaxExportIntervals = exports::kMaxIntervalLines;

// Integration intervals of a period: the first one's start (minutes from day
// 0) and the last column N (-1: none).
struct IntegrationIntervals {
  std::int64_t FirstBoundary = 0;
  std::int64_t N = -1;
};
IntegrationIntervals IntegrationIntervalsOf(double StartDate, double EndDate, std::int32_t Interval);

// One column of the interval table: row 0 the records, 1 to 3 of the last
// record, then sums, least and greatest values.
using IntervalColumn = std::array<double, 13>;

// The records summed into columns 0 to N; a record outside them is left out.
std::vector<IntervalColumn> IntervalTable(const std::vector<SimulationVars0>& records,
                                          const IntegrationIntervals& intervals, std::int32_t Interval);

// The exported table: the header, an empty line, one line per integration
// interval (an interval without records only when `insertUnrecorded`).
struct IntervalExport {
  std::int32_t Interval = 15;
  bool MergeDateTime = false;
  bool InsertUnrecorded = false;
  IntegrationIntervals Intervals;
  std::vector<IntervalColumn> Table;
};
// The text file: fields by tabs, the header ending in CR LF and each line
// beginning with one, numbers in the locale's general form (UTF-8 here).
std::string IntervalExportText(const IntervalExport& e);
// The workbook of the same fields: numbers, times as day serials, labels as
// text; the header bold and centred, the columns' formats, and with
// `InsertUnrecorded` the incomplete intervals' figures red.
ExportSheet IntervalExportSheet(const IntervalExport& e, double StartDate, double EndDate);

// The unit as the exportation panel's source.
class VexorExportationSource : public UnitExportationSource {
 public:
  explicit VexorExportationSource(Unit_Vexor& unit);

  std::string Id() const override;
  std::int32_t Export(const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                      const ExportationOptions& ExportationOptions, std::string& ErrorDescription) override;
  std::int32_t GetExportationOptions() override {
    return ExportationOption::OpenFile | ExportationOption::MergeDateTime | ExportationOption::InsertMissing |
           ExportationOption::Interval;
  }
  std::vector<std::int32_t> GetIntervals() override { return {15, 30, 60, 180, 360, 720, 1440}; }
  std::vector<ReportPeriod> GetPeriodDates(std::int32_t Options) override;

 private:
  Unit_Vexor& unit_;
};

}  // namespace vexor
