// Icon frames drawn once, and the timer that cycles them.
#include "units/vexor/settings/ui/IconAnimation.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <cmath>
#include <vector>

#include "common/Timing.h"

namespace vexor {

// The frames are drawn on the first call and kept in a function static, so a QGuiApplication must
// exist by then.
QIcon IconAnimation::Frame(int index) {
  static const std::vector<QIcon> frames = [] {
    std::vector<QIcon> out;
    for (int i = 0; i < kFrameCount; ++i) {
      QPixmap pm(16, 16);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 70, 140));
      p.drawEllipse(QRectF(1, 1, 14, 14));
      // A bright sweep that goes once round in forty frames, over the maker's "V".
      p.setBrush(QColor(110, 190, 255));
      // Qt counts pie angles in sixteenths of a degree, anticlockwise from three o'clock. Frame 0
      // starts at 90 degrees, the top; frame 10 starts at 90 - 10 * 9 = 0, a quarter turn
      // clockwise.
      p.drawPie(QRectF(2, 2, 12, 12), 90 * 16 - i * 9 * 16, -90 * 16);
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(4.5, 5), QPointF(8, 11.5), QPointF(11.5, 5)}));
      p.end();
      out.emplace_back(pm);
    }
    return out;
  }();
  // The double remainder brings a negative index into range: with forty frames, -1 gives -1 + 40 =
  // 39, the last frame.
  return frames[static_cast<std::size_t>(((index % kFrameCount) + kFrameCount) % kFrameCount)];
}

IconAnimation::IconAnimation(QWidget* window) : QObject(window), window_(window) {
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &IconAnimation::Tick);
  window_->installEventFilter(this);
  window_->setWindowIcon(Frame(0));
  if (OSVersionIndex() > 0) timer_.start();
}

void IconAnimation::Tick() {
  // A window that loses activation finishes its sweep and rests on frame 0; the timer keeps
  // ticking, so activation resumes it.
  if (!active_ && frame_ == 0) return;
  frame_ = (frame_ + 1) % kFrameCount;
  window_->setWindowIcon(Frame(frame_));
}

bool IconAnimation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::ActivationChange) active_ = window_->isActiveWindow();
  return QObject::eventFilter(watched, event);
}

}  // namespace vexor
