/*
 * Draws a column of view buttons from a prepared picture and turns mouse, keyboard and focus
 * events into calls on a PanelSelectorModel, which keeps the state of each slot. A mouse release
 * or a handled key press may bring back a panel from the model, and Report sends it on as the
 * Click signal. paintEvent reads the slot states back and cuts the matching cells out of the
 * strip, so the control stays white until SetImageList has supplied one. PanelSelectorStrip paints
 * such a strip in code, so no picture file is needed.
 */
#include "views/panels/xPanelSelector.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vexor {

namespace {

// Serves both as the button's height on screen and as the cell's side in the strip. The symbols
// and frames below use fixed coordinates meant for 32, so another size would need new drawings.
constexpr int kCell = PanelSelectorModel::kButtonPx;
// One pixel is 15 twips; the control is 480 twips wide.
constexpr int kWidthPx = 480 / 15;

// A symbol of each view, drawn in a 32 x 32 cell.
void DrawSymbol(QPainter& p, int row, const QColor& ink) {
  p.setPen(QPen(ink, 1.5));
  p.setBrush(Qt::NoBrush);
  switch (row) {
    case 0: {  // graphs: bars over an axis
      p.drawLine(QPointF(7, 25), QPointF(26, 25));
      const int heights[] = {7, 12, 9, 15};
      p.setBrush(ink);
      // Bar k starts at x = 9 + 4.5k and stands on y = 24, just above the axis: the second, 12
      // high, covers y 12 to 24 from x 13.5.
      for (int k = 0; k < 4; ++k) p.drawRect(QRectF(9 + k * 4.5, 24 - heights[k], 2.5, heights[k]));
      break;
    }
    case 1: {  // reports: a page with lines
      p.drawRect(QRectF(9.5, 6.5, 13, 19));
      for (int k = 0; k < 4; ++k) p.drawLine(QPointF(12, 11 + k * 3.5), QPointF(20, 11 + k * 3.5));
      break;
    }
    case 2: {  // data exportation: a tray and an arrow leaving it
      p.drawPolyline(QPolygonF({QPointF(7, 18), QPointF(7, 25), QPointF(25, 25), QPointF(25, 18)}));
      p.drawLine(QPointF(16, 21), QPointF(16, 7));
      p.drawPolyline(QPolygonF({QPointF(11, 12), QPointF(16, 7), QPointF(21, 12)}));
      break;
    }
    case 3: {  // connection: two plugs meeting
      p.drawLine(QPointF(5, 16), QPointF(11, 16));
      p.drawRect(QRectF(11, 12, 5, 8));
      p.drawRect(QRectF(17, 12, 5, 8));
      p.drawLine(QPointF(22, 16), QPointF(27, 16));
      p.drawLine(QPointF(14, 14), QPointF(14, 18));
      break;
    }
    default: {  // the fifth view: a dial
      p.drawEllipse(QPointF(16, 16), 8.5, 8.5);
      p.drawLine(QPointF(16, 16), QPointF(21, 11));
      break;
    }
  }
}

}  // namespace

QImage PanelSelectorStrip() {
  QImage strip(3 * kCell, 5 * kCell, QImage::Format_RGB32);
  strip.fill(Qt::white);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Moves the origin to the cell, so every symbol is drawn in coordinates from 0 to 32;
      // restore() also drops the pen and brush set for the frame.
      p.save();
      p.translate(col * kCell, row * kCell);
      QColor ink(64, 64, 64);
      if (col == 1) {  // hover: a light frame
        p.setPen(QPen(QColor(120, 150, 200), 1));
        p.setBrush(QColor(232, 240, 252));
        p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 3, 3);
        ink = QColor(20, 60, 140);
      } else if (col == 2) {  // selected: a pressed, darker button
        p.setPen(QPen(QColor(40, 80, 160), 1));
        p.setBrush(QColor(196, 214, 244));
        p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 3, 3);
        ink = QColor(0, 32, 112);
      }
      // Comes after the frame, whose filled brush would otherwise cover the symbol.
      DrawSymbol(p, row, ink);
      p.restore();
    }
  }
  return strip;
}

xPanelSelector::xPanelSelector(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt sends moves only while a button is held, and hovering would go unnoticed.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background first, so paintEvent has to fill the whole rectangle
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Whoever resizes the control gets it back at its own size.
  setFixedSize(kWidthPx, wantedHeight_);
}

void xPanelSelector::SetImageList(const QPixmap& strip) {
  strip_ = strip;
  model_.SetImageList(!strip_.isNull());
  update();
}

void xPanelSelector::SetPanels(std::int32_t panels) {
  // The model answers in buttons, not pixels: 4 buttons of 32 pixels make a height of 128.
  wantedHeight_ = model_.SetPanels(panels) * kCell;
  setFixedSize(kWidthPx, wantedHeight_);
  update();
}

void xPanelSelector::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (strip_.isNull()) return;
  // Centres the button in the 480 twips: 32 pixels are 480 twips and leave 0, while a 24-pixel
  // button would start at (480 - 360) / 2 / 15 = 4.
  const int left = static_cast<int>(std::lround((480 - kCell * 15) / 2.0 / 15));
  for (int k = 0; k < PanelSelectorModel::kSlots; ++k) {
    const auto state = model_.SlotState(k);
    const std::int32_t panel = model_.SlotPanel(k);
    if (state == PanelSelectorModel::Undrawn || panel == 0) continue;
    const int col = state == PanelSelectorModel::Hover ? 1 : state == PanelSelectorModel::Selected ? 2 : 0;
    // The row is the position of the panel's bit: 8 gives row 3, as 1 << 3 is 8. The search ends
    // only for an identifier with a single bit set; 0 is skipped above.
    int row = 0;
    while ((1 << row) != panel) ++row;
    p.drawPixmap(QPoint(left, k * kCell), strip_, QRect(col * kCell, row * kCell, kCell, kCell));
  }
}

// Repaints even without a panel, because the model's button states may have changed although
// nothing was chosen.
void xPanelSelector::Report(std::optional<std::int32_t> panel) {
  update();
  if (panel) Q_EMIT Click(*panel);
}

void xPanelSelector::mousePressEvent(QMouseEvent* event) {
  model_.Press(static_cast<int>(std::lround(event->position().y())));
  update();
}

void xPanelSelector::mouseReleaseEvent(QMouseEvent* event) {
  // Qt keeps sending mouse events here while a button is held, even from outside; a release out
  // there emits no Click.
  if (rect().contains(event->position().toPoint())) Report(model_.Click());
}

void xPanelSelector::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  model_.Move(at.x(), at.y(), width(), height());
  update();
}

void xPanelSelector::leaveEvent(QEvent*) {
  model_.Leave();
  update();
}

void xPanelSelector::keyPressEvent(QKeyEvent* event) {
  // Other is only a starting value: a key not listed goes to QWidget, which leaves it to the
  // parent, and the model is not asked.
  PanelSelectorModel::Key key = PanelSelectorModel::Key::Other;
  switch (event->key()) {
    case Qt::Key_Space: key = PanelSelectorModel::Key::Space; break;
    case Qt::Key_Up: key = PanelSelectorModel::Key::Up; break;
    case Qt::Key_Down: key = PanelSelectorModel::Key::Down; break;
    default: QWidget::keyPressEvent(event); return;
  }
  Report(model_.KeyDown(key));
}

void xPanelSelector::keyReleaseEvent(QKeyEvent* event) {
  // A held key repeats as pairs of press and release marked auto-repeat.
  if (!event->isAutoRepeat()) model_.KeyUp();
  QWidget::keyReleaseEvent(event);
}

void xPanelSelector::focusInEvent(QFocusEvent* event) {
  model_.FocusIn();
  QWidget::focusInEvent(event);
}

void xPanelSelector::focusOutEvent(QFocusEvent* event) {
  model_.FocusOut();
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace vexor
