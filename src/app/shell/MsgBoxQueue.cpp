#include "app/shell/MsgBoxQueue.h"

namespace vexor {

MsgBoxQueue::MsgBoxQueue(IMessagePresenter_& presenter, QObject* parent) : QObject(parent), presenter_(presenter) {
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, &MsgBoxQueue::Tick);
}

void MsgBoxQueue::MsgBoxAdd(const std::string& Prompt, std::int32_t Buttons, const std::string& Title) {
  queue_.push_back({Prompt, Buttons, Title});
  if (!showing_) timer_.start();
}

void MsgBoxQueue::Tick() {
  if (!enabled_ || showing_) return;
  timer_.stop();
  if (queue_.empty()) return;
  showing_ = true;
  const MsgBoxEntry head = queue_.front();
  presenter_.Show(head);
  queue_.pop_front();
  showing_ = false;
  if (!queue_.empty()) timer_.start();
}

}  // namespace vexor
