// The graph control's navigation bar, pointer interaction, keys and axis
// limit editors.
#include <QApplication>
#include <QBitmap>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "common/LocaleFormat.h"
#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"
#include "views/graph/GraphMath.h"
#include "views/graph/GraphNavigation.h"
#include "views/graph/GraphPicture.h"
#include "views/graph/GraphPlot.h"
#include "views/graph/xGraph.h"

namespace vexor::graph {
namespace {

// True for Ctrl with or without Alt and false as soon as Shift is down: the state adds 1 for
// Shift, 2 for Ctrl and 4 for Alt, so 2 and 6 pass while 3 (Shift+Ctrl) falls to the Shift
// branches of HandleGraphInput.
bool CtrlOnly(std::int32_t ss) { return ss == 2 || ss == 6; }

NavDates DatesOf(const GraphState& g) {
  return {g.RangeKind, g.GraphDate, g.GraphStartDate, g.GraphEndDate, g.CurrentDay};
}

// Pointer pictures of our own: an arrow with a mark per input mode.
QCursor PointerCursor(const std::string& key) {
  // Each picture is drawn once and kept for the life of the program, since the pointer key can
  // change with every mouse move.
  static std::map<std::string, QCursor> cache;
  const auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is handed to QCursor; a pixmap should not
    // be copied while it is still being painted on.
    QPainter p(&pm);
    const QPolygon arrow(
        {QPoint(0, 0), QPoint(0, 16), QPoint(4, 12), QPoint(7, 18), QPoint(9, 17), QPoint(6, 11), QPoint(11, 11)});
    p.setPen(Qt::white);
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    p.setPen(QPen(Qt::black, 2));
    // A key without a branch here, such as "Normal", gets the plain arrow.
    if (key == "ShowSelectionInfo") {
      p.setBrush(Qt::yellow);
      p.drawRect(16, 16, 10, 12);
    } else if (key == "SwitchGraph") {
      p.drawLine(14, 22, 28, 22);
      p.drawLine(24, 18, 28, 22);
      p.drawLine(24, 26, 28, 22);
    } else if (key == "DownloadGraph") {
      p.drawLine(21, 14, 21, 28);
      p.drawLine(17, 24, 21, 28);
      p.drawLine(25, 24, 21, 28);
    } else if (key == "EditLabel") {
      p.drawLine(14, 28, 28, 14);
      p.drawLine(14, 28, 17, 28);
    }
  }
  // The hot spot 0,0 is the tip of the arrow drawn above.
  return cache.emplace(key, QCursor(pm, 0, 0)).first->second;
}

}  // namespace

// --- navigation -----------------------------------------------------------

void xGraph::StepGraphDate(std::int32_t GraphDate, double StartDate, double EndDate, bool Clamp, bool KeepLength) {
  // Without Clamp, or without a unit, the limits stay at the ends of the integer range and so hold
  // back no day.
  StoredDays days{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
  if (Clamp && unit_ != nullptr) days = StoredDaysOf(unit_->MemMassStartDate(), unit_->MemMassEndDate(), g_.CurrentDay);
  // RangeKind picks which arguments count: 0 reads GraphDate alone, 1 and 2 read StartDate and
  // EndDate. Callers pass 0 for the unused ones.
  if (g_.RangeKind == 0) {
    std::int32_t d = GraphDate;
    // std::clamp is undefined when the upper limit lies below the lower one, so a Last before
    // First is raised to First.
    if (Clamp) d = std::clamp(d, days.First, std::max(days.First, days.Last));
    // An unchanged day returns before VarsLoaded is cleared, which spares a reload and a redraw. A
    // caller that needs the redraw must change GraphDate first, as the drill-down in
    // HandleGraphInput does.
    if (d == g_.GraphDate) return;
    g_.VarsLoaded = false;
    g_.GraphDate = d;
    g_.FollowCurrent = d == g_.CurrentDay || d == days.Last;
    ShowGraph(0);
    return;
  }
  if (g_.RangeKind != 1 && g_.RangeKind != 2) return;
  // Kinds 1 and 2 keep their periods apart in slots 0 and 1, so changing one leaves the dates of
  // the other as they were.
  const std::size_t k = static_cast<std::size_t>(g_.RangeKind - 1);
  ClampedRange r{StartDate, EndDate};
  if (Clamp)
    r = ClampRange(g_.RangeKind, days, StartDate, EndDate, g_.GraphStartDate[k], g_.GraphEndDate[k], KeepLength);
  if (r.Start == g_.GraphStartDate[k] && r.End == g_.GraphEndDate[k]) return;
  g_.GraphStartDate[k] = r.Start;
  g_.GraphEndDate[k] = r.End;
  // The end date is exclusive: a period from 45000 to 45007 follows the current day up to 45006,
  // not on 45007.
  g_.FollowCurrent = g_.GraphStartDate[k] <= g_.CurrentDay && g_.CurrentDay < g_.GraphEndDate[k];
  g_.VarsLoaded = false;
  ShowGraph(0);
}

// Steps by button keep the period's length when they meet the limits of the stored days (the last
// argument), whereas typed dates in NavTextKey do not ask for that.
void xGraph::NavButtonClick(std::int32_t index) {
  const NavTarget t = NavButtonTarget(DatesOf(g_), index);
  if (g_.RangeKind == 0)
    StepGraphDate(t.Day, 0, 0, true, true);
  else
    StepGraphDate(0, t.Start, t.End, true, true);
}

void xGraph::UpdateNavCaption() {
  const NavCaption c = NavCaptionFor(DatesOf(g_));
  // Texts are set only when they differ, because setText on a line edit also drops its selection
  // and moves the cursor.
  if (txtNavBar_->text() != QString::fromStdString(c.Text)) txtNavBar_->setText(QString::fromStdString(c.Text));
  if (cmdNavBar_[6]->text() != QString::fromStdString(c.ButtonCaption))
    cmdNavBar_[6]->setText(QString::fromStdString(c.ButtonCaption));
  if (cmdNavBar_[6]->toolTip() != QString::fromStdString(c.ButtonToolTip))
    cmdNavBar_[6]->setToolTip(QString::fromStdString(c.ButtonToolTip));
  g_.NavCaptionValid = true;
}

void xGraph::CycleGraph(bool Previous) {
  // When no other graph code comes back, 0 goes to ShowGraph, the value used elsewhere here to
  // draw the current graph again.
  const auto code = CycleGraphCode(g_.Props.Graph, Previous);
  ShowGraph(code ? *code : 0);
}

// Enter applies the typed date or period. Escape applies nothing; for both, moving the focus to
// the picture sends the box a FocusOut, where eventFilter puts the caption back if it is still
// marked invalid.
void xGraph::NavTextKey(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    const std::string text = txtNavBar_->text().toStdString();
    if (g_.RangeKind == 0) {
      const double d = WholeDay(ParseDateTimeText(text));
      // 0 stands for text that gave no date, so the graph stays where it was.
      if (d != 0) StepGraphDate(static_cast<std::int32_t>(d), 0, 0, true, false);
    } else {
      const PeriodText p = ParsePeriodText(text);
      const double start = RoundDateToInterval(p.earlier, 4);
      const double end = RoundDateToInterval(p.later, 5);
      // Both ends must be readable: a period with one date missing is ignored as a whole.
      if (start != 0 && end != 0) StepGraphDate(0, start, end, true, false);
    }
  }
  picGraph_->setFocus();
}

// --- keys and the pointer ---------------------------------------------------

bool xGraph::eventFilter(QObject* watched, QEvent* event) {
  // The control sees the key strokes of its boxes before they do.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
    KeyPreview(static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
  if (watched == txtNavBar_) {
    // On entry the caption gives way to a form meant for editing. NavCaptionValid goes false so
    // that leaving the box restores the caption, unless UpdateNavCaption has already run in
    // between.
    if (event->type() == QEvent::FocusIn) {
      txtNavBar_->setText(QString::fromStdString(NavEditText(DatesOf(g_))));
      txtNavBar_->selectAll();
      g_.NavCaptionValid = false;
    } else if (event->type() == QEvent::FocusOut) {
      if (!g_.NavCaptionValid) UpdateNavCaption();
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Returning true consumes the key; other keys return false below and reach the box as usual.
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        NavTextKey(key);
        return true;
      }
    }
    return false;
  }
  // Index 0 is the editor of the left axis and 1 that of the right one. Enter stores the value
  // through ApplyLimitEditor, Escape only hides the box and leaves the limit alone.
  for (int i = 0; i < 2; ++i) {
    if (watched != txtLabelY_[static_cast<std::size_t>(i)] || event->type() != QEvent::KeyPress) continue;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ApplyLimitEditor(i);
      return true;
    }
    if (key == Qt::Key_Escape) {
      txtLabelY_[static_cast<std::size_t>(i)]->hide();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void xGraph::KeyStateChanged(std::int32_t shift, bool down) {
  // Auto-repeat of a held modifier, or a letter typed without one, leaves the state equal and ends
  // here, so the pointer is worked out again only on a real change.
  if (shift == g_.ShiftState) return;
  g_.ShiftState = shift;
  HandleGraphInput(down ? 0 : 1);
}

namespace {
std::int32_t ShiftAfterKey(const QKeyEvent* e, bool down) {
  const Qt::KeyboardModifiers m = e->modifiers();
  std::int32_t s = (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
  // The key that changed may or may not be in the modifiers yet.
  const std::int32_t bit = e->key() == Qt::Key_Shift ? 1 : e->key() == Qt::Key_Control ? 2 : 0;
  // The bit of the changed key is forced to its new value. Releasing Ctrl with Shift still held
  // may report 3; 3 & ~2 gives 1, Shift alone.
  if (bit != 0) s = down ? (s | bit) : (s & ~bit);
  return s;
}
}  // namespace

void xGraph::KeyPreview(const QKeyEvent* e, bool down) {
  if (e->key() == Qt::Key_Alt) return;
  // Presses count only while the last known pointer position lies in the plot, 0 to 1000 on both
  // axes. Releases are let through anywhere, or a modifier let go outside the plot would stay set.
  if (down) {
    const bool inside = g_.MouseX >= 0 && g_.MouseX <= 1000 && g_.MouseY >= 0 && g_.MouseY <= 1000;
    if (!inside) return;
  }
  KeyStateChanged(ShiftAfterKey(e, down), down);
}

void xGraph::keyPressEvent(QKeyEvent* e) { KeyPreview(e, true); }

void xGraph::keyReleaseEvent(QKeyEvent* e) { KeyPreview(e, false); }

float xGraph::PlotXOfPixel(double px) const { return static_cast<float>(surface_->XFromPixel(px)); }
float xGraph::PlotYOfPixel(double py) const { return static_cast<float>(surface_->YFromPixel(py)); }

void xGraph::PictureMouseDown(std::int32_t Button, std::int32_t Shift, float X, float Y) {
  // The press is remembered whole because PictureDblClick replays it.
  lastDown_ = {Button, Shift, X, Y};
  g_.MouseButton = Button;
  g_.MouseX = X;
  g_.MouseY = Y;
  HandleGraphInput(2);
}

void xGraph::PictureMouseMove(std::int32_t Button, float X, float Y, bool outside) {
  // Qt grabs the mouse while a button is held; without one, leaving the
  // picture ends what the capture stood for.
  captured_ = !(Button == 0 && outside);
  // In an active window the control takes the focus so that key changes reach it. In an inactive
  // one it may miss key releases, so modifiers and buttons count as up.
  if (window()->isActiveWindow()) {
    setFocus();
  } else {
    g_.ShiftState = 0;
    Button = 0;
  }
  g_.MouseButton = Button;
  g_.MouseX = X;
  g_.MouseY = Y;
  HandleGraphInput(3);
}

void xGraph::PictureMouseUp(std::int32_t Button, float X, float Y) {
  captured_ = false;
  // The state is filled before the call because HandleGraphInput and RaiseMouseEvent read button
  // and position from g_, not from arguments.
  g_.MouseButton = Button;
  g_.MouseX = X;
  g_.MouseY = Y;
  HandleGraphInput(4);
}

// Qt reports the second press of a fast pair as a double click, not as a press. Replaying the last
// press makes two quick clicks act as two clicks.
void xGraph::PictureDblClick() { PictureMouseDown(lastDown_.button, lastDown_.shift, lastDown_.x, lastDown_.y); }

void xGraph::ShowPointer(const std::string& key) {
  // Comparing with the key last shown keeps mouse moves from setting the same cursor again; an
  // empty key gives the widget its default pointer back.
  if (key == pointerKey_) return;
  if (key.empty())
    picGraph_->unsetCursor();
  else
    picGraph_->setCursor(PointerCursor(key));
  pointerKey_ = key;
}

void xGraph::Redraw() {
  // The flag marks this drawing as one made for the selection and must be true only while
  // ShowGraph runs.
  g_.SelectionRedraw = true;
  ShowGraph(0);
  g_.SelectionRedraw = false;
}

void xGraph::RaiseMouseEvent(bool down, std::int32_t element) {
  // Twips from the bottom-left corner of the plot; negative above it.
  const float X = static_cast<float>(surface_->XToPixels(g_.MouseX) * 15);
  // A pixel counts as 15 twips, so a point 100 pixels right of the corner is reported as X = 1500.
  const float Y = static_cast<float>(surface_->YToPixels(g_.MouseY) * 15);
  if (down)
    Q_EMIT MouseDown(g_.MouseButton, g_.ShiftState, X, Y, element);
  else
    Q_EMIT MouseUp(g_.MouseButton, g_.ShiftState, X, Y, element);
}

// Central handler for input, reading position, button and modifiers from g_. Action is 0 for a key
// down, 1 for a key up, 2 for a press, 3 for a move and 4 for a release. Only a press changes
// graphs, selects bars or opens an editor; the others choose the pointer, and a release also
// clears the selection and raises MouseUp.
void xGraph::HandleGraphInput(std::int32_t Action) {
  // With the dynamic pointer off, clicks do nothing either: no selection, no editor and no mouse
  // events.
  if (!g_.Props.DynamicMousePointer) {
    if (!pointerKey_.empty()) ShowPointer("");
    return;
  }
  if (Action < 0 || Action > 4) return;
  // A negative target means that no bar is under the pointer.
  std::int32_t target = graph::HitTestBar(g_, true);
  const std::int32_t layout = g_.PlotScaleKind;
  if (layout != 0 && layout != 1) return;
  const std::int32_t ss = g_.ShiftState;
  const float X = g_.MouseX, Y = g_.MouseY;
  const double h = std::fabs(surface_->TextHeight("0"));
  // Y grows upwards, so a label fills the band from its top down to one text height below: with
  // top 1000 and h 40, Y from 960 to 1000 hits it.
  auto inBand = [&](std::int32_t top) { return Y <= top && Y >= top - h; };
  auto onLabel = [&](const AxisLimitLabel& l, bool& upper) {
    // The lower label is tested first and wins where the two bands overlap.
    if (inBand(l.LowerY)) {
      upper = false;
      return true;
    }
    if (inBand(l.UpperY)) {
      upper = true;
      return true;
    }
    return false;
  };

  if (Action != 2) {
    std::string key;
    if (CtrlOnly(ss))
      key = "SwitchGraph";
    else if (ss & 1)
      key = target >= 0 ? (layout == 0 ? "ShowSelectionInfo" : "DownloadGraph") : "Normal";
    else
      key = target >= 0 ? "ShowSelectionInfo" : "Normal";
    if (g_.MouseButton != 0) key = "Normal";
    // Beside the plot the axis labels decide and override the key chosen above; an axis whose
    // labels were not placed leaves that key as it is.
    const AxisLimitLabel* side = X < 0 ? &g_.AxisLimitLabels[0] : X > 1000 ? &g_.AxisLimitLabels[1] : nullptr;
    if (side != nullptr) {
      bool upper = false;
      if (side->Placed) key = onLabel(*side, upper) ? "EditLabel" : "";
    } else if (Y < 0 || Y > 1000) {
      key = "";
    }
    ShowPointer(key);
    if (Action == 4) {
      if (graph::ClearSelection(g_)) Redraw();
      RaiseMouseEvent(false, target);
    }
    return;
  }

  const bool inside = X >= 0 && X <= 1000 && Y >= 0 && Y <= 1000;
  if (inside) {
    // With no bars this is -1, so the target <= last tests fail and SelectedBars is not indexed.
    const std::int32_t last = static_cast<std::int32_t>(g_.SelectedBars.size()) - 1;
    if (g_.MouseButton & 1) {
      if (CtrlOnly(ss)) {
        CycleGraph(false);
      } else if (ss & 1) {
        if (layout == 0) {
          if (target >= 0 && target <= last) {
            g_.SelectedBars[static_cast<std::size_t>(target)] = !g_.SelectedBars[static_cast<std::size_t>(target)];
            Redraw();
          }
        } else if (target >= 0 && g_.DrillDownGraph != 0 && g_.RangeKind == 1) {
          // Only a period of days opens a day: a monthly bar counts months,
          // and without a day graph code there is no graph to open.
          graph::ClearSelection(g_);
          // StepGraphDate branches on RangeKind, so the switch to a single day comes first.
          // GraphDate is zeroed so that a day equal to the one last shown does not return early.
          // Bar 3 of a period starting at 45000 opens day 45003.
          g_.SelectionRedraw = true;
          g_.Props.Graph = g_.DrillDownGraph;
          g_.RangeKind = 0;
          g_.GraphDate = 0;
          StepGraphDate(static_cast<std::int32_t>(WholeDay(g_.GraphStartDate[0] + target)), 0, 0, true, false);
          g_.SelectionRedraw = false;
        }
      } else {
        // A plain click replaces the selection with the clicked bar. On an empty spot it still
        // redraws if something had been selected.
        bool any = graph::ClearSelection(g_);
        if (target >= 0 && target <= last) {
          g_.SelectedBars[static_cast<std::size_t>(target)] = true;
          any = true;
        }
        if (any) Redraw();
      }
    } else if ((g_.MouseButton & 2) && CtrlOnly(ss)) {
      CycleGraph(true);
    }
    ShowPointer("Normal");
  } else {
    if (X < 0 || X > 1000) {
      const std::int32_t axis = X < 0 ? 0 : 1;
      const AxisLimitLabel& l = g_.AxisLimitLabels[static_cast<std::size_t>(axis)];
      bool upper = false;
      if (l.Placed && onLabel(l, upper)) OpenLimitEditor(axis, upper);
    } else {
      target = -1;
    }
  }
  // Ctrl clicks belong to stepping through the graphs and raise no MouseDown.
  if (CtrlOnly(ss)) return;
  RaiseMouseEvent(true, target);
}

// --- axis limit editors -----------------------------------------------------

void xGraph::OpenLimitEditor(std::int32_t axis, bool upper) {
  const std::size_t a = axis == 0 ? 0 : 1;
  QLineEdit* e = txtLabelY_[a];
  const AxisLimitLabel& l = g_.AxisLimitLabels[a];
  QPalette pal = e->palette();
  pal.setColor(QPalette::Base, ToQColor(g_.Props.BackColor));
  pal.setColor(QPalette::Text, ToQColor(g_.Props.AxesColor));
  e->setPalette(pal);
  // The tag, for example "Y1max", tells ApplyLimitEditor which limit is being edited: its second
  // character is the axis and the rest from the third on is max or min. Changing its form means
  // changing that reading too.
  labelTags_[a] = std::string(a == 0 ? "Y1" : "Y2") + (upper ? "max" : "min");
  const std::string& text = upper ? l.UpperText : l.LowerText;
  e->setText(QString::fromStdString(text));
  const double width = surface_->TextWidth(text) + 1000;
  // The left editor grows to the left of its label, the right one to the right. With a text width
  // of 60 and a label at -80, the left box runs from -1080 to -20.
  const double left = (upper ? l.UpperX : l.LowerX) - (a == 0 ? 1000.0 : 0.0);
  const double top = upper ? l.UpperY : l.LowerY;
  // A box that would start left of the picture is moved in whole: its
  // first digits would be cut by the picture's edge.
  const int px = std::max(0, RoundEven(surface_->PixelX(left)));
  const int pw = RoundEven(surface_->XToPixels(width));
  e->setGeometry(px, RoundEven(surface_->PixelY(top)), std::max(1, pw), e->height());
  // Shown before setFocus, because Qt gives a hidden widget the focus only once it becomes
  // visible.
  e->show();
  e->setSelection(0, static_cast<int>(e->text().size()));
  e->setFocus();
}

void xGraph::ApplyLimitEditor(std::int32_t index) {
  const std::size_t i = index == 0 ? 0 : 1;
  QLineEdit* e = txtLabelY_[i];
  const std::string tag = labelTags_[i];
  // Hidden before any check, so a refused entry closes the box as well and leaves the old limit.
  e->hide();
  std::string s = e->text().toStdString();
  const std::string sep(LocaleThousandsSeparator());
  // An empty separator must be skipped: find would match it at position 0 each time and erase
  // nothing, so the loop would not end.
  if (!sep.empty())
    for (std::size_t p; (p = s.find(sep)) != std::string::npos;) s.erase(p, sep.size());
  const auto number = ReadLocaleNumber(s);
  // Text that is not a number is refused rather than taken as 0.
  if (!number || !std::isfinite(*number) || tag.size() != 5) return;
  double v = *number < 0 ? 0 : *number;
  const std::size_t a = tag[1] == '1' ? 0 : 1;
  const bool upper = tag.substr(2) == "max";
  // A zero factor has no stored value for what was typed.
  if (g_.AxisPrefixFactor[a] == 0 || (a == 0 && upper && g_.Y1MaxScale == 0)) return;
  // The user types the value as the axis shows it, with the prefix factor applied. With a factor
  // of 0.001, a typed 25 becomes 25000.
  v /= g_.AxisPrefixFactor[a];
  // A limit is taken only if it differs from the current one and stays on its side of the other:
  // with a minimum of 60, a maximum of 50 is refused.
  if (upper ? !(v != g_.AxisYmax[a] && v > g_.AxisYmin[a]) : !(v != g_.AxisYmin[a] && v < g_.AxisYmax[a])) return;
  if (unit_ == nullptr) return;
  VarsGraphPars& pars = unit_->VarsGraphPars();
  const std::int32_t k = g_.AxisParsIndex[a];
  // The settings may have been reloaded since the graph was drawn.
  if (k < 0 || k > pars.UBound()) return;
  // The maximum of the first axis is stored without Y1MaxScale: with a scale of 1.25, a limit of
  // 125 is stored as 100. The other three limits are stored unscaled.
  if (upper)
    pars.Ymax(k, a == 0 ? v / g_.Y1MaxScale : v);
  else
    pars.Ymin(k, v);
  ShowGraph(0);
}

}  // namespace vexor::graph
