// The report area's two jobs over a display list: drawing the current
// report scrolled on the screen, and printing an array of reports page by
// page. Both read the items from the start and keep no copy of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reports/classReport.h"
#include "views/graph/GraphSurface.h"

namespace vexor {

inline constexpr std::int32_t kReportScrollMax = 32767;
// Report point (0, 0) lies this far inside the area's top-left corner.
inline constexpr double kReportAreaMargin = 120;

struct ReportScroll {
  bool Visible = false;
  std::int32_t Max = 0;
  std::int32_t LargeChange = 1;
  std::int32_t SmallChange = 1;
  // The value to show: the last one, lowered to the maximum.
  std::int32_t Value = 0;
  bool operator==(const ReportScroll&) const = default;
};

// The scroll bar over a report of reportHeight in an area of areaHeight
// (twips); lineHeight is the area's text height of "0". The whole report
// maps onto at most 32767 steps, a screen page is one large change (45 steps
// short of a full page) and a line 1.1 text heights. An area lower than one
// line, or a report that fits, has no bar.
ReportScroll ReportScrollFor(std::int32_t reportHeight, std::int32_t areaHeight, double lineHeight,
                             std::int32_t lastValue);

// How far the report is moved up (a negative number of twips) at a value.
double ReportScrollOffset(std::int32_t reportHeight, std::int32_t areaHeight, std::int32_t max, std::int32_t value);

// Clears the area (white), puts report point (0, 0) 120 twips inside its
// corner and draws the report moved by offset. Texts above the area are
// skipped and the first text below it ends the pass; lines are drawn
// wherever they fall; page breaks and pictures are not drawn.
void DrawReportArea(graph::GraphSurface& area, classReport& report, double offset);

// What a printed page gets around the report's items.
struct ReportPageFrame {
  // The header and footer of the page just filled; pageText "2/5".
  std::function<void(const std::string& pageText)> EndPage;
  std::function<void()> NewPage;
};

// Prints every report with pages on the page surface (in page units), a
// frame around each page. Without colour, texts, lines and outlines are
// black and filled boxes keep their colour. A new page starts only before a
// report with pages, so an empty report adds no sheet. The pages printed.
std::int32_t PrintReportItems(graph::GraphSurface& page, std::vector<classReport>& reports, bool colour,
                              const ReportPageFrame& frame);

}  // namespace vexor
