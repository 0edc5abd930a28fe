// Every message box of the shell goes through one presenter; boxes raised by
// unit events wait in a queue and are shown one at a time, oldest first.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "ui/MessagePresenter.h"

namespace vexor {

class MsgBoxQueue : public QObject {
  Q_OBJECT
 public:
  explicit MsgBoxQueue(IMessagePresenter_& presenter, QObject* parent = nullptr);

  // `answered`, when given, is told the button chosen once the box closed.
  void MsgBoxAdd(const std::string& Prompt, std::int32_t Buttons, const std::string& Title,
                 std::function<void(std::int32_t answer)> answered = {});
  // Boxes show from the next tick on; the timer is not started here.
  void MsgBoxEnable() { enabled_ = true; }
  [[nodiscard]] bool MsgBoxEnabled() const { return enabled_; }
  // The program is ending: nothing more is shown.
  void Close();
  [[nodiscard]] std::size_t Pending() const { return queue_.size(); }
  [[nodiscard]] QTimer& tmrMsgBox() { return timer_; }
  void Tick();

 private:
  IMessagePresenter_& presenter_;
  struct Queued {
    MsgBoxEntry box;
    std::function<void(std::int32_t)> answered;
  };
  std::deque<Queued> queue_;
  QTimer timer_;
  bool enabled_ = false;
  bool closed_ = false;
  // A tick that comes while a box is open (its event loop runs timers) must
  // not show the head entry a second time.
  bool showing_ = false;
};

}  // namespace vexor
