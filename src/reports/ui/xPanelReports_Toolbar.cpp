// The report panel's toolbar: the tools asked for, drawn with their
// pictures, and run by pointer or keys.
#include "reports/ui/xPanelReports.h"

#include <QPainter>
#include <algorithm>

#include "platform/WindowHelpers.h"
#include "reports/ui/ReportsPicture.h"
#include "ui/ShellPictures.h"
#include "views/graph/PainterSurface.h"

namespace vexor {

using namespace reports_panel;

// Lays out, draws and runs a column of tools, each in a slot 420 twips high, so three slots make a
// toolbar of 3 * 420 - 150 = 1110 twips. The slot number ties everything together: drawing, hit
// testing, keyboard focus and running a tool all use it to look up tools_. Pointer and key input
// act only while reports are ready, and changes of focus become visible through DrawToolbar, which
// paints the whole image again.
void xPanelReports::SetTools(std::int32_t tools) {
  const std::size_t n = tools_.Set(tools);
  if (n == 0) {
    picToolbar_->hide();
    return;
  }
  toolbarHeight_ = static_cast<std::int32_t>(n) * 420 - 150;
  // Its foot stays above the period row, as Resize places it.
  toolbarTop_ = height_ - toolbarHeight_ - 750;
  picToolbar_->setGeometry(Px(180), Px(toolbarTop_), Px(1200), Px(toolbarHeight_));
  picToolbar_->show();
  DrawToolbar();
}

void xPanelReports::DrawToolbar() {
  picToolbar_->Fit();
  // Until reports are ready, the toolbar takes focus neither by Tab nor by click.
  picToolbar_->setFocusPolicy(readyToPrint_ ? Qt::StrongFocus : Qt::NoFocus);
  graph::PainterSurface s(picToolbar_->image, false);
  s.Clear(kWhite);
  s.SetScale(0, 0, picToolbar_->image.width() * kTwips, picToolbar_->image.height() * kTwips);
  s.SetFontName(kPanelFace);
  s.SetFontSize(kPanelPoints);
  s.SetForeColor(readyToPrint_ ? 0x000000 : kGreyText);
  // Pictures are only collected in the loop and drawn after Flush, by a separate QPainter on the
  // same image.
  std::vector<std::pair<QPoint, QPixmap>> pictures;
  for (std::size_t i = 0; i < tools_.Size(); ++i) {
    const std::int32_t code = tools_.Code(i);
    // An empty slot draws nothing but keeps its height, so the slots below it stay where they are.
    if (code == 0) continue;
    // Slot 2 starts at 840, with its picture at 855 and its caption at 900.
    const double rowTop = static_cast<double>(i) * 420;
    std::string key = code == ReportTool::Copy ? "Copy" : code == ReportTool::Export ? "Export" : "Print";
    if (!readyToPrint_) key += "Grayed";
    pictures.emplace_back(QPoint(0, Px(rowTop + 15)), ImageListPicture("imlxPanelReports", key));
    s.SetCurrentX(360);
    s.SetCurrentY(rowTop + 60);
    s.Print(tools_.Caption(i), false);
    // The underline needs all three: the focused slot, focus on the toolbar and the keyboard cue.
    if (static_cast<std::int32_t>(i) == tools_.Focused() && toolbarFocus_ && keyboardCue_) {
      s.SetForeColor(0x000000);
      s.Line(360, rowTop + 240, 360 + s.TextWidth(tools_.Caption(i)), rowTop + 240);
    }
  }
  s.Flush();
  QPainter p(&picToolbar_->image);
  for (const auto& [at, picture] : pictures) p.drawPixmap(QRect(at, QSize(Px(240), Px(240))), picture);
  p.end();
  picToolbar_->update();
}

// Returns the slot under the point, or -1. Only the picture and caption count, not the rest of the
// row: a caption 500 wide is hit for x above 0 and below 860.
std::int32_t xPanelReports::ToolbarHitTest(double x, double y) const {
  const std::int32_t row = tools_.RowAt(y);
  if (row < 0) return -1;
  // One pixel is enough, as the surface only measures text. Font and scale must match DrawToolbar,
  // or the hit area would differ from the drawn caption.
  QImage probe(1, 1, QImage::Format_RGB32);
  graph::PainterSurface s(probe, false);
  s.SetFontName(kPanelFace);
  s.SetFontSize(kPanelPoints);
  s.SetScale(0, 0, kTwips, kTwips);
  const double captionWidth = s.TextWidth(tools_.Caption(static_cast<std::size_t>(row)));
  return x > 0 && x < captionWidth + 360 ? row : -1;
}

void xPanelReports::RunTool(std::int32_t slot) {
  switch (tools_.Code(static_cast<std::size_t>(slot))) {
    case ReportTool::Copy: CopyReports(); break;
    case ReportTool::Export: ExportReports(); break;
    case ReportTool::Print: PrintReports(); break;
    default: break;
  }
}

// Returns true when the key was used. Space runs the focused tool; a key for which tools_ gives no
// target is left to the caller.
bool xPanelReports::ToolbarKey(int key) {
  if (!readyToPrint_) return false;
  if (key == Qt::Key_Space) {
    RunTool(tools_.Focused());
    return true;
  }
  const std::optional<std::int32_t> to = tools_.KeyTarget(key);
  if (!to) return false;
  // A move that ends on the same slot still counts as used, but needs no redraw.
  if (*to != tools_.Focused()) {
    tools_.Focus(*to);
    DrawToolbar();
  }
  return true;
}

void xPanelReports::ToolbarMouseDown(double x, double y) {
  // Using the pointer turns the focus underline off at the next redraw.
  keyboardCue_ = false;
  if (!readyToPrint_) {
    DrawToolbar();
    return;
  }
  const std::int32_t row = ToolbarHitTest(x, y);
  if (row >= 0) {
    tools_.Focus(row);
    RunTool(row);
  }
  // Drawn last, so the toolbar shows the state the tool left behind.
  DrawToolbar();
}

void xPanelReports::ToolbarMouseMove(double x, double y) {
  if (!readyToPrint_) return;
  if (ToolbarHitTest(x, y) >= 0)
    picToolbar_->setCursor(HandCursor(2, false));
  else
    picToolbar_->unsetCursor();
}

// The underline depends on toolbarFocus_, so each change redraws.
void xPanelReports::ToolbarFocus(bool in) {
  toolbarFocus_ = in;
  DrawToolbar();
}

}  // namespace vexor
