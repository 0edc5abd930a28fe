// What the report panel asks of the object that owns a window's reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/EventHandler.h"
#include "reports/ReportTextMeter.h"
#include "reports/classReport.h"

namespace vexor {

// The groups the panel listens to: records and billing changes (2) and the
// unit's own events (4).
inline constexpr std::uint8_t ReportEventGroup = EventGroupData | EventGroupUnit;

struct ReportPeriod {
  double StartDate = 0;
  double EndDate = 0;
  bool operator==(const ReportPeriod&) const = default;
};

struct ReportPeriodDates {
  // In the order the panel lists them; empty when the source has none.
  std::vector<ReportPeriod> Periods;
  // Only these periods may be processed.
  bool Restricted = false;
  // Why there is no period to process, and where the user gets one; shown
  // where the reports go while the list is empty.
  std::string NoPeriods;
};

// One value per report position: 0 leaves the report out, any other value
// asks for it with those option bits (-1 everything). Nothing at all asks
// only for the titles.
using ReportAssemblyOptions = std::optional<std::vector<std::int32_t>>;

// The option of one report position: 0 past the end of the list or when
// only the titles are asked for.
std::int32_t ReportAssemblyOption(const ReportAssemblyOptions& options, std::size_t position);

// Format codes of an export.
namespace ReportExportFormat {
inline constexpr std::int32_t Text = 0;
inline constexpr std::int32_t Csv = 1;
inline constexpr std::int32_t Html = 2;
inline constexpr std::int32_t Spreadsheet = 3;
inline constexpr std::int32_t Document = 4;
}  // namespace ReportExportFormat

struct ReportExportationOptions {
  std::int32_t FormatCode = ReportExportFormat::Text;
  bool OpenFile = false;
};

class IReport_ {
 public:
  virtual ~IReport_() = default;

  virtual std::string Id() const = 0;
  virtual std::string Identification() const = 0;
  // 1 a facility, 0 a unit.
  virtual std::int32_t DataSourceType() const = 0;
  // The same reports, in the same order and with the same titles, on every
  // call; at least one. Built reports are laid out on the meter's device.
  virtual std::vector<classReport> AssemblyReports(double StartDate, double EndDate,
                                                   const ReportTextMeter& OutputDevice,
                                                   const ReportAssemblyOptions& AssemblyOptions = {}) = 0;
  virtual void CopyReports(double StartDate, double EndDate) = 0;
  virtual void EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) = 0;
  virtual void EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) = 0;
  // Writes FileName (its extension already the format's); a status and a
  // text the caller may show.
  virtual std::int32_t ExportReports(double StartDate, double EndDate, const std::string& FileName,
                                     const ReportExportationOptions& ExportationOptions,
                                     std::string& ErrorDescription) = 0;
  virtual ReportPeriodDates GetPeriodDates() = 0;
};

}  // namespace vexor
