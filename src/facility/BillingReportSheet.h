// The facility billing report as one table of eight columns: what the web
// page, the workbook and the document are written from.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/ExportSheet.h"

namespace vexor {

// How a cell stands in the clipboard HTML: its class (c1 to c13), inline
// style and further attributes; a name cell keeps its first IdLength bytes
// (the member's Id, followed by two blanks in the sheet) in a small span.
struct BillingHtmlLook {
  std::string Class;
  std::string Style;
  std::string Attributes;
  std::size_t IdLength = std::string::npos;
};

inline constexpr std::size_t kBillingSheetColumns = 8;

struct BillingReportSheet {
  // Numbers carry their pattern, dates the report's date pattern.
  ExportSheet Sheet;
  std::vector<std::array<BillingHtmlLook, kBillingSheetColumns>> Looks;
  // Rows whose end the HTML writes as " </tr>".
  std::vector<bool> BlankBeforeEnd;
};

// Takes the rows of the sheet one at a time (cells, looks, the blank before
// the row's end); it may move from them.
using BillingRowSink = std::function<void(std::vector<ExportCell>& cells,
                                          std::array<BillingHtmlLook, kBillingSheetColumns>& looks,
                                          bool blankBeforeEnd)>;

}  // namespace vexor
