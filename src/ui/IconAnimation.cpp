// Icon frames drawn once, and the timer that cycles them.
#include "ui/IconAnimation.h"

#include <QEvent>
#include <QWidget>
#include <vector>

#include "common/Timing.h"
#include "platform/ProgramIcons.h"

namespace vexor {

QIcon IconAnimation::Frame(int index) {
  // Drawn at the first call and kept; a tick then just copies a QIcon.
  static const std::vector<QIcon> frames = [] {
    std::vector<QIcon> out;
    for (int i = 0; i < kFrameCount; ++i) out.emplace_back(ProgramIconPixmap(16, i));
    return out;
  }();
  // Wraps negative indexes too: -1 gives (-1 + 40) % 40 = 39, and 40 gives 0.
  return frames[static_cast<std::size_t>(((index % kFrameCount) + kFrameCount) % kFrameCount)];
}

IconAnimation::IconAnimation(QWidget* window, Mode mode) : QObject(window), window_(window), timer_(this), mode_(mode) {
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &IconAnimation::Tick);
  window_->installEventFilter(this);
  window_->setWindowIcon(Frame(0));
  if (OSVersionIndex() > 0) timer_.start();
}

void IconAnimation::Tick() {
  // An inactive window rests only at frame 0: deactivated at 37, it still shows 38, 39 and 0. The
  // timer keeps running, so activation resumes the cycle without a restart.
  if (mode_ == Mode::WhileActive && !active_ && frame_ == 0) return;
  frame_ = (frame_ + 1) % kFrameCount;
  window_->setWindowIcon(Frame(frame_));
}

bool IconAnimation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::ActivationChange) active_ = window_->isActiveWindow();
  return QObject::eventFilter(watched, event);
}

}  // namespace vexor
