// The report panel's list of report titles: its size, its drawing and its
// pointer and keys.
#include "reports/ui/xPanelReports.h"

#include <cmath>

#include "reports/ui/ReportsPicture.h"
#include "views/graph/PainterSurface.h"

namespace vexor {

using namespace reports_panel;

// Sizes and draws the list of titles and turns pointer and keys into a choice of report.
// BuildReportMenu runs when the set of reports changes; the handlers update rows_, redraw the list
// from it and, for a choice, call SelectReport to show the report. Drawing and sizing share one
// row pitch of 300 twips.
void xPanelReports::BuildReportMenu() {
  lastReportIndex_ = static_cast<std::int32_t>(reports_.size()) - 1;
  if (currentReport_ > lastReportIndex_) currentReport_ = lastReportIndex_;
  rows_.Reset(reports_.size(), currentReport_);
  // A one-pixel image is enough to measure text before the list has its size; scaled to one
  // pixel's twips, it gives widths in twips.
  QImage probe(1, 1, QImage::Format_RGB32);
  graph::PainterSurface s(probe, false);
  s.SetFontName(kPanelFace);
  s.SetFontSize(kPanelPoints);
  s.SetScale(0, 0, kTwips, kTwips);
  // Starting from the present width means the list grows but does not shrink. From 1500 the start
  // is 1260; a title 1800.4 wide makes it 1801 + 240 = 2041.
  double width = std::trunc(listWidth_ - 240.0);
  bool grown = false;
  for (const classReport& r : reports_) {
    const double w = s.TextWidth(r.Title());
    if (w > width) {
      width = w;
      grown = true;
    }
  }
  listWidth_ = static_cast<std::int32_t>(std::ceil(width)) + 240;
  listHeight_ = static_cast<std::int32_t>(reports_.size()) * 300 + 90;
  picMenu_->resize(Px(listWidth_), Px(listHeight_));
  picMenu_->Fit();
  DrawReportMenu();
  // The area, the bar and the period controls stand to the right of the list, so they are laid out
  // again when it widens.
  if (grown) Resize(width_, height_);
}

void xPanelReports::DrawReportMenu() {
  picMenu_->Fit();
  graph::PainterSurface s(picMenu_->image, false);
  s.Clear(kListBack);
  s.SetScale(0, 0, picMenu_->image.width() * kTwips, picMenu_->image.height() * kTwips);
  s.SetFontName(kPanelFace);
  s.SetFontSize(kPanelPoints);
  const double right = listWidth_ - 15.0;
  for (std::size_t i = 0; i < reports_.size(); ++i) {
    // Row 1 runs from 345 to 630 and row 2 starts at 645, which leaves one pixel between them.
    const double top = static_cast<double>(i) * 300 + 45;
    const double bottom = static_cast<double>(i) * 300 + 330;
    const std::int32_t state = rows_.State(i);
    const bool current = (state & ReportRow::Current) != 0;
    s.FillBox(15, top, right, bottom, current ? kWhite : kListBack);
    const auto outline = [&](graph::Colour c) {
      s.SetForeColor(c);
      s.Line(15, top, right, top);
      s.Line(right, top, right, bottom);
      s.Line(right, bottom, 15, bottom);
      s.Line(15, bottom, 15, top);
    };
    if ((state & ReportRow::Hover) != 0) outline(0xE0E0E0);
    // Drawn after the hover outline on the same lines, so a row with both states shows the focus
    // colour.
    if ((state & ReportRow::Focus) != 0) outline(0xD0D0D0);
    s.SetForeColor(current ? 0x000000 : 0xA0A0A0);
    s.SetCurrentX(150);
    s.SetCurrentY(static_cast<double>(i) * 300 + 90);
    s.Print(reports_[i].Title(), false);
  }
  s.Flush();
  picMenu_->update();
}

std::int32_t xPanelReports::MenuHitTest(double x, double y) const {
  return ReportListRows::RowAt(x, y, lastReportIndex_, listWidth_);
}

void xPanelReports::MoveInList(std::int32_t index) {
  // An empty list has a last index of -1, so the End key stops here too.
  if (index < 0 || index > lastReportIndex_ || index == currentReport_) return;
  rows_.MoveTo(index, picMenu_->hasFocus());
  DrawReportMenu();
  // currentReport_ is left for SelectReport to change, as it compares the two to send a new report
  // back to its top.
  SelectReport(index);
}

bool xPanelReports::ListKey(int key) {
  switch (key) {
    case Qt::Key_Up: MoveInList(currentReport_ - 1); return true;
    case Qt::Key_Down: MoveInList(currentReport_ + 1); return true;
    case Qt::Key_Home: MoveInList(0); return true;
    case Qt::Key_End: MoveInList(lastReportIndex_); return true;
    default: return false;
  }
}

void xPanelReports::ListFocus(bool in) {
  if (in) {
    if (reports_.empty()) return;
    if (currentReport_ < 0) currentReport_ = 0;
    rows_.FocusIn(currentReport_);
  } else {
    rows_.FocusOut();
  }
  DrawReportMenu();
}

void xPanelReports::ListMouseMove(double x, double y) {
  rows_.HoverOver(MenuHitTest(x, y));
  DrawReportMenu();
}

void xPanelReports::ListMouseDown(double x, double y) {
  const std::int32_t row = MenuHitTest(x, y);
  if (row < 0) return;
  rows_.Click(row);
  DrawReportMenu();
  // A click on the current row gets here as well; the index is then unchanged and the scroll
  // position stays.
  SelectReport(row);
}

}  // namespace vexor
