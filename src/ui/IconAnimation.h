// The small icon of a dialog turning through its forty frames every 33 ms:
// either while the window is active (after deactivation it runs on to frame
// 0 and stops there) or all the time.
#pragma once

#include <QIcon>
#include <QObject>
#include <QTimer>
#include <array>

class QWidget;

namespace vexor {

class IconAnimation : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFrameCount = 40;
  static constexpr int kIntervalMs = 33;

  enum class Mode { WhileActive, Always };

  // Starts only when the system version class is above 0, as the program's
  // windows do.
  explicit IconAnimation(QWidget* window, Mode mode = Mode::WhileActive);

  bool WindowActive() const { return active_; }
  int IconFrame() const { return frame_; }
  bool Running() const { return timer_.isActive(); }
  // One timer tick, for tests.
  void Tick();

  // The frame "ICVEXORMONDREL" + two digits, drawn at 16 x 16.
  static QIcon Frame(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  QTimer timer_;
  Mode mode_;
  bool active_ = false;
  int frame_ = 0;
};

}  // namespace vexor
