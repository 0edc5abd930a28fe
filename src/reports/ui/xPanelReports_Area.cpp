// The report panel's report area: the current report drawn at its scroll
// position, the scroll bar, and dragging and keys over the text.
#include "reports/ui/xPanelReports.h"

#include <QScrollBar>
#include <algorithm>

#include "platform/WindowHelpers.h"
#include "reports/ui/ReportArea.h"
#include "reports/ui/ReportsPicture.h"
#include "views/graph/PainterSurface.h"

namespace vexor {

using namespace reports_panel;

// Keeps the scroll bar in step with the current report and draws the report at the bar's position.
// UpdateScrollBar must run before UpdateReportsArea whenever the report or the area's size
// changes, since it sets the height, range and visibility that the drawing reads. Keys and
// dragging only set the bar's value, and its valueChanged signal leads back to the drawing.
// lastScrollValue_ carries the position over a resize or a time without a bar.
void xPanelReports::UpdateScrollBar() {
  // Setting range and value can emit valueChanged, which would draw with a half-set bar. The flag
  // holds UpdateReportsArea back, and callers draw afterwards.
  scrollUpdate_ = true;
  const bool valid = currentReport_ >= 0 && currentReport_ < static_cast<std::int32_t>(reports_.size());
  reportHeight_ = valid ? reports_[static_cast<std::size_t>(currentReport_)].Height() : 0;
  // The scale must be in twips before the text height is taken, as it is compared with heights in
  // twips.
  ScaleArea();
  const ReportScroll s = ReportScrollFor(reportHeight_, AreaHeight(), areaSurface_->TextHeight("0"), lastScrollValue_);
  scrollVisible_ = s.Visible;
  if (s.Visible) {
    lastScrollValue_ = s.Value;
    vsbReports_->setRange(0, s.Max);
    vsbReports_->setPageStep(s.LargeChange);
    vsbReports_->setSingleStep(s.SmallChange);
    vsbReports_->setValue(s.Value);
    vsbReports_->show();
  } else {
    // The value is kept for the next time the report needs the bar; the
    // hidden bar moves nothing.
    vsbReports_->setRange(0, 0);
    vsbReports_->hide();
  }
  scrollUpdate_ = false;
}

void xPanelReports::UpdateReportsArea() {
  if (scrollUpdate_) return;
  const bool valid = currentReport_ >= 0 && currentReport_ < static_cast<std::int32_t>(reports_.size());
  picReports_->Fit();
  ShowNoPeriods();
  if (!valid) {
    areaSurface_->Clear(kWhite);
    areaSurface_->Flush();
    vsbReports_->hide();
    scrollVisible_ = false;
    // The next report shown starts at its top, and a drag under way ends with the report it was
    // moving.
    lastScrollValue_ = 0;
    dragOrigin_ = kNoDrag;
    picReports_->update();
    update();
    return;
  }
  const std::int32_t v = vsbReports_->value();
  // A hidden bar stands at 0, and storing that would lose the kept position.
  if (scrollVisible_) lastScrollValue_ = v;
  const double offset = ReportScrollOffset(reportHeight_, AreaHeight(), vsbReports_->maximum(), v);
  // Under one line there is nothing to show (and nothing to divide by).
  ScaleArea();
  if (AreaHeight() <= 0 || AreaHeight() < areaSurface_->TextHeight("0")) {
    areaSurface_->Clear(kWhite);
  } else {
    DrawReportArea(*areaSurface_, reports_[static_cast<std::size_t>(currentReport_)], offset);
  }
  areaSurface_->Flush();
  picReports_->update();
}

bool xPanelReports::AreaKey(int key, bool ctrl) {
  if (ctrl) {
    switch (key) {
      // Going past either end needs no test here, as MoveInList ignores an index outside the list.
      // Other keys with Ctrl fall through and scroll as they do without it.
      case Qt::Key_Up: MoveInList(currentReport_ - 1); return true;
      case Qt::Key_Down: MoveInList(currentReport_ + 1); return true;
      case Qt::Key_Home: MoveInList(0); return true;
      case Qt::Key_End: MoveInList(lastReportIndex_); return true;
      default: break;
    }
  }
  if (!scrollVisible_) return false;
  QScrollBar& b = *vsbReports_;
  switch (key) {
    case Qt::Key_Up: b.setValue(std::max(b.minimum(), b.value() - b.singleStep())); return true;
    case Qt::Key_Down: b.setValue(std::min(b.maximum(), b.value() + b.singleStep())); return true;
    case Qt::Key_PageUp: b.setValue(std::max(b.minimum(), b.value() - b.pageStep())); return true;
    case Qt::Key_PageDown: b.setValue(std::min(b.maximum(), b.value() + b.pageStep())); return true;
    case Qt::Key_Home: b.setValue(b.minimum()); return true;
    case Qt::Key_End: b.setValue(b.maximum()); return true;
    default: return false;
  }
}

void xPanelReports::AreaMouseDown(double y) {
  dragOrigin_ = y;
  if (readyToPrint_ && scrollVisible_) picReports_->setCursor(HandCursor(4, false));
}

void xPanelReports::AreaMouseMove(double x, double y, bool buttons) {
  if (dragOrigin_ != kNoDrag && buttons && scrollVisible_) {
    const double span = reportHeight_ - AreaHeight();
    if (span > 0) {
      QScrollBar& b = *vsbReports_;
      // Pointer twips become bar units, and the text follows the pointer. With a report of 9000,
      // an area of 3000 and a maximum of 100, dragging down 600 moves the value from 50 to 40.
      const int v = graph::RoundEven(b.value() - (y - dragOrigin_) / span * b.maximum());
      b.setValue(std::clamp(v, b.minimum(), b.maximum()));
    }
    // The next move is measured from here, so each event adds just its own distance.
    dragOrigin_ = y;
  }
  if (!readyToPrint_) return;
  const bool inside = x >= 0 && x <= picReports_->width() * kTwips && y >= 0 && y <= AreaHeight();
  // areaCaptured_ remembers that the pointer is inside, so the cursor changes on crossing the edge
  // and not at each move. A drag that leaves the area keeps its cursor until the button is
  // released.
  if (!areaCaptured_ && inside) {
    areaCaptured_ = true;
    if (scrollVisible_) picReports_->setCursor(HandCursor(3, false));
  } else if (areaCaptured_ && !inside && dragOrigin_ == kNoDrag) {
    areaCaptured_ = false;
    picReports_->unsetCursor();
  }
}

void xPanelReports::AreaMouseUp() {
  dragOrigin_ = kNoDrag;
  if (readyToPrint_ && scrollVisible_) picReports_->setCursor(HandCursor(3, false));
}

void xPanelReports::AreaFocus(bool in) {
  areaFocus_ = in;
  update();
}

}  // namespace vexor
