#include "app/shell/MsgBoxQueue.h"

namespace vexor {

MsgBoxQueue::MsgBoxQueue(IMessagePresenter_& presenter, QObject* parent) : QObject(parent), presenter_(presenter) {
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, &MsgBoxQueue::Tick);
}

void MsgBoxQueue::MsgBoxAdd(const std::string& Prompt, std::int32_t Buttons, const std::string& Title,
                            std::function<void(std::int32_t)> answered) {
  queue_.push_back({{Prompt, Buttons, Title}, std::move(answered)});
  if (!showing_ && !closed_) timer_.start();
}

void MsgBoxQueue::Close() {
  closed_ = true;
  timer_.stop();
}

void MsgBoxQueue::Tick() {
  if (!enabled_ || showing_ || closed_) return;
  timer_.stop();
  if (queue_.empty()) return;
  showing_ = true;
  const Queued head = queue_.front();
  std::int32_t answer = presenter_.Show(head.box);
  // A box the program closed on its way out was not answered by anyone,
  // whatever the presenter could tell.
  if (closed_) answer = kAnswerClosed;
  queue_.pop_front();
  showing_ = false;
  if (!queue_.empty() && !closed_) timer_.start();
  // Last: what the answer does may queue another box.
  if (head.answered) head.answered(answer);
}

}  // namespace vexor
