// Where the print dialog puts the report options it offers and what the
// ticked boxes ask of each report: a plain layout its window binds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reports/classReport.h"

namespace vexor {

struct ReportPrintListEntry {
  // A check box, or a report's caption without one.
  bool Box = true;
  std::string Caption;
  // Twips inside the list's frame; a caption's width follows its text (0).
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t ReportPosition = 0;
  std::int32_t Value = 0;
};

struct ReportPrintListLayout {
  std::vector<ReportPrintListEntry> Entries;
  // Twips: the window's outer height, the list frame's and its rectangle's
  // heights and the top of "&Imprimir"; a short list keeps the design's.
  std::int32_t FormHeight = 0;
  std::int32_t FrameHeight = 0;
  std::int32_t ShapeHeight = 0;
  std::int32_t ButtonTop = 0;
};

// A report box or caption starts the next report position; a part belongs to
// the report started last, and a part before any report is left out. Other
// kinds show nothing. Any number of entries fits (the window scrolls).
ReportPrintListLayout LayOutReportPrintList(const ReportPrintOptions& reports);

// One element per report position up to that of the last box, each the sum
// of its ticked boxes' values; `ticked` runs along the layout's boxes.
std::vector<std::int32_t> SumReportAssemblyOptions(const ReportPrintListLayout& layout,
                                                   const std::vector<bool>& ticked);

}  // namespace vexor
