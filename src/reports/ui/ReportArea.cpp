/*
 * Turns a report's item list into drawing calls, for the screen and for print, and works out the
 * scroll bar that moves the screen view. ReportScrollFor gives the bar's range, ReportScrollOffset
 * turns its value into a shift in twips, and DrawReportArea applies that shift to the items.
 * PrintReportItems takes the same items unshifted and closes and opens pages through the frame's
 * callbacks. Both passes rewind the report's own pointer first, so two passes over one report must
 * not be interleaved.
 */
#include "reports/ui/ReportArea.h"

#include <algorithm>
#include <cmath>

#include "views/graph/GraphMath.h"

namespace vexor {

namespace {

constexpr graph::Colour kWhite = 0xFFFFFF;

// Sets only what differs: every change rebuilds the device's font.
void TakeFont(graph::GraphSurface& s, const ReportTextItem& t, graph::Colour colour) {
  if (s.FontName() != t.FontName) s.SetFontName(t.FontName);
  if (s.FontSize() != t.FontSize) s.SetFontSize(t.FontSize);
  if (s.ForeColor() != colour) s.SetForeColor(colour);
  if (s.FontBold() != t.FontBold) s.SetFontBold(t.FontBold);
  if (s.FontItalic() != t.FontItalic) s.SetFontItalic(t.FontItalic);
}

void DrawLine(graph::GraphSurface& s, const ReportLineItem& l, double offset, graph::Colour outline) {
  const double y1 = l.Y1 + offset;
  const double y2 = l.Y2 + offset;
  // A filled bar takes the item's own colour and not the outline passed in, which is why printing
  // without colour leaves it coloured.
  if (l.Bar && l.Filled) {
    s.FillBox(l.X1, y1, l.X2, y2, static_cast<graph::Colour>(l.LineColor));
    return;
  }
  s.SetForeColor(outline);
  if (!l.Bar) {
    s.Line(l.X1, y1, l.X2, y2);
    return;
  }
  // Each side leaves out its end point, which the next side starts from.
  s.Line(l.X1, y1, l.X2, y1);
  s.Line(l.X2, y1, l.X2, y2);
  s.Line(l.X2, y2, l.X1, y2);
  s.Line(l.X1, y2, l.X1, y1);
}

}  // namespace

ReportScroll ReportScrollFor(std::int32_t reportHeight, std::int32_t areaHeight, double lineHeight,
                             std::int32_t lastValue) {
  ReportScroll s;
  s.Value = lastValue;
  // A minimised area would divide by nothing.
  if (areaHeight <= 0 || areaHeight < lineHeight) return s;
  const double area = areaHeight;
  const double r = reportHeight / area;
  if (r < 1) return s;
  double large, small, max;
  // Below two area heights the range shrinks with the hidden part, and a step stays worth
  // areaHeight / 32767 twips. With a report of 15000 over an area of 10000, max is about 16384.
  if (r < 2) {
    large = 32722;
    small = lineHeight * 1.1 * 32722 / area;
    max = (r - 1) * kReportScrollMax;
  } else {
    // With a report of 30000 over an area of 10000, r is 3, large about 16338 and a step 20000 /
    // 32767 twips, so a page change moves some 9972 twips.
    large = kReportScrollMax / (r - 1) - 45;
    small = large * lineHeight * 1.1 / area;
    max = kReportScrollMax;
  }
  s.Visible = true;
  s.Max = graph::RoundEven(max);
  // Above 729 area heights a large change would turn negative.
  s.LargeChange = std::max(1, graph::RoundEven(large));
  s.SmallChange = std::max(1, graph::RoundEven(small));
  s.Value = std::clamp(lastValue, 0, s.Max);
  return s;
}

double ReportScrollOffset(std::int32_t reportHeight, std::int32_t areaHeight, std::int32_t max, std::int32_t value) {
  if (max == 0) return 0;
  // Value 0 gives no shift and max the full hidden height: -20000 for 30000 over 10000.
  return static_cast<double>(reportHeight - areaHeight) / max * -static_cast<double>(value);
}

void DrawReportArea(graph::GraphSurface& area, classReport& report, double offset) {
  area.Clear(kWhite);
  const double widthUnits = area.DeviceWidthPx() * 15;
  const double heightUnits = area.DeviceHeightPx() * 15;
  area.SetScale(-kReportAreaMargin, -kReportAreaMargin, widthUnits, heightUnits);
  // One text height above the edge, so that a text cut by the top is still drawn.
  const double top = area.ScaleTop() - area.TextHeight("0");
  const double bottom = area.ScaleTop() + heightUnits;
  report.ResetPointer();
  for (ReportItem item = report.NextItem(); item.Type() != ReportItemType::Empty; item = report.NextItem()) {
    if (const ReportTextItem* t = item.Text()) {
      const double y = t->Y + offset;
      if (y < top) continue;
      // Ends the whole pass, so texts have to come in rising Y order; lines listed after this text
      // are not reached either.
      if (y > bottom) break;
      TakeFont(area, *t, static_cast<graph::Colour>(t->FontColor));
      area.SetCurrentX(t->X);
      area.SetCurrentY(y);
      area.Print(t->Text, false);
    } else if (const ReportLineItem* l = item.Line()) {
      DrawLine(area, *l, offset, static_cast<graph::Colour>(l->LineColor));
    }
  }
}

std::int32_t PrintReportItems(graph::GraphSurface& page, std::vector<classReport>& reports, bool colour,
                              const ReportPageFrame& frame) {
  const graph::Colour mask = colour ? 0xFFFFFFFFu : 0u;
  std::int32_t total = 0;
  // Counted up front because the first page's text already shows the total.
  for (const classReport& r : reports) total += r.GetPages();
  const std::string suffix = total > 0 ? "/" + std::to_string(total) : std::string();
  std::int32_t pageNumber = 0;
  const auto endPage = [&] {
    ++pageNumber;
    frame.EndPage(std::to_string(pageNumber) + suffix);
  };
  for (classReport& report : reports) {
    if (report.GetPages() == 0) continue;
    if (pageNumber > 0) frame.NewPage();
    report.ResetPointer();
    for (ReportItem item = report.NextItem(); item.Type() != ReportItemType::Empty; item = report.NextItem()) {
      if (const ReportTextItem* t = item.Text()) {
        TakeFont(page, *t, static_cast<graph::Colour>(t->FontColor) & mask);
        page.SetCurrentX(t->X);
        page.SetCurrentY(t->Y);
        page.Print(t->Text, false);
      } else if (const ReportLineItem* l = item.Line()) {
        DrawLine(page, *l, 0, static_cast<graph::Colour>(l->LineColor) & mask);
      } else if (item.Type() == ReportItemType::PageBreak) {
        endPage();
        frame.NewPage();
      }
    }
    // Closes the page left open after the last item; the numbering runs on across the reports.
    endPage();
  }
  return pageNumber;
}

}  // namespace vexor
