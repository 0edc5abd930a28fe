// The two questions the report panel asks its user before printing and
// exporting. The panel holds them behind this interface so that its own
// tests answer them without a modal window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reports/IReport_.h"
#include "reports/classReport.h"

class QWidget;

namespace vexor {

struct ReportPrintChoice {
  // One value per report position up to the last check box: the sum of the
  // ticked parts' option values (0 none ticked).
  std::vector<std::int32_t> AssemblyOptions;
  // Bit 1: print in colour.
  std::int32_t PrintOptions = 1;
};

struct ReportExportChoice {
  // Extension included: the format's.
  std::string FileName;
  ReportExportationOptions Options;
};

class IReportDialogs_ {
 public:
  virtual ~IReportDialogs_() = default;
  // `reports` is every report's print options joined, report after report;
  // `currentReport` a report position. Nothing when the user did not ask to
  // print.
  virtual std::optional<ReportPrintChoice> AskPrint(QWidget* owner, const ReportPrintOptions& reports,
                                                    std::int32_t currentReport) = 0;
  // `destination` is the path without its extension. Nothing when the user
  // cancelled.
  virtual std::optional<ReportExportChoice> AskExport(QWidget* owner, const std::string& destination,
                                                      const ReportExportationOptions& initial) = 0;
};

}  // namespace vexor
