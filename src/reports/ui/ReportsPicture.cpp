/*
 * Paints a retained image and forwards input to callbacks that the owner may leave unset. Fit
 * sizes the image, the owner draws into it, and paintEvent only copies it out. Mouse positions are
 * converted from pixels to twips on the way.
 */
#include "reports/ui/ReportsPicture.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace vexor {

ReportsPicture::ReportsPicture(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  // Qt no longer erases the background, so the image has to cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

void ReportsPicture::Detach() {
  onPress = {};
  onMove = {};
  onRelease = {};
  onLeave = {};
  onKey = {};
  onFocus = {};
  onWheel = {};
}

void ReportsPicture::Fit() {
  // At least one pixel each way, because a QImage with a zero side is null and cannot be painted
  // on.
  const QSize s(std::max(1, width()), std::max(1, height()));
  // At an unchanged size the picture already drawn is kept.
  if (image.size() != s) {
    image = QImage(s, QImage::Format_RGB32);
    image.fill(Qt::white);
  }
}

void ReportsPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image);
}

void ReportsPicture::mousePressEvent(QMouseEvent* e) {
  // Pixel 10 becomes 150 twips.
  if (onPress) onPress(e->position().x() * reports_panel::kTwips, e->position().y() * reports_panel::kTwips);
}

void ReportsPicture::mouseMoveEvent(QMouseEvent* e) {
  if (onMove)
    onMove(e->position().x() * reports_panel::kTwips, e->position().y() * reports_panel::kTwips,
           e->buttons() != Qt::NoButton);
}

void ReportsPicture::mouseReleaseEvent(QMouseEvent*) {
  if (onRelease) onRelease();
}

void ReportsPicture::leaveEvent(QEvent*) {
  if (onLeave) onLeave();
}

void ReportsPicture::wheelEvent(QWheelEvent* e) {
  // A callback returning false passes the event on to Qt's default handling.
  if (onWheel && onWheel(e)) return;
  QWidget::wheelEvent(e);
}

void ReportsPicture::keyPressEvent(QKeyEvent* e) {
  if (onKey && onKey(e->key(), (e->modifiers() & Qt::ControlModifier) != 0)) return;
  QWidget::keyPressEvent(e);
}

void ReportsPicture::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  if (onFocus) onFocus(true);
}

void ReportsPicture::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  if (onFocus) onFocus(false);
}

}  // namespace vexor
