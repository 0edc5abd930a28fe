// The shared polling cycle of the device transports.
#include "comm/xConnectionCycle.h"

#include <algorithm>

#include "comm/ConnTotals.h"
#include "units/framework/Unit_.h"

namespace vexor {

xConnectionCycle::Entry* xConnectionCycle::ClientList::Find(const IConnClient_* unit) {
  for (auto& e : entries)
    if (e.unit == unit) return &e;
  return nullptr;
}

xConnectionCycle::xConnectionCycle(std::shared_ptr<ClientList> list, QObject* parent)
    : QObject(parent), list_(list ? std::move(list) : std::make_shared<ClientList>()) {
  for (QTimer* t : {&tmrClients_, &tmrTimeout_, &tmrDelay_}) {
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
  }
  connect(&tmrClients_, &QTimer::timeout, this, &xConnectionCycle::ClientTick);
  connect(&tmrTimeout_, &QTimer::timeout, this, [this] {
    tmrTimeout_.stop();
    AnswerTimedOut();
  });
  connect(&tmrDelay_, &QTimer::timeout, this, [this] { ConnSendMessage(); });
}

xConnectionCycle::~xConnectionCycle() = default;

void xConnectionCycle::ArmClientTimer(std::int64_t ms) {
  if (ms < 1) ms = 1;
  if (ms > kLongPauseStepMs) {
    longPauseLeft_ = ms - kLongPauseStepMs;
    tmrClients_.start(kLongPauseStepMs);
  } else {
    longPauseLeft_ = 0;
    tmrClients_.start(static_cast<int>(ms));
  }
}

void xConnectionCycle::AddClient(IConnClient_& Client, bool AddAsCurrentClient, bool RemoveWhenFinished,
                                 bool AutomaticDialing) {
  if (list_->entries.empty()) {
    ArmClientTimer(1);
    current_ = &Client;
    currentIndex_ = 0;
  } else if (tmrClients_.isActive()) {
    ArmClientTimer(1);
  }
  list_->entries.push_back({&Client, RemoveWhenFinished, AutomaticDialing});
  if (AddAsCurrentClient) list_->pending = &Client;
}

void xConnectionCycle::RemoveClient(IConnClient_& Client) {
  if (list_->Contains(&Client)) list_->removals.push_back(&Client);
}

void xConnectionCycle::BeforeRemoval(IConnClient_&) {}

void xConnectionCycle::OnFinished(IConnClient_& unit) { unit.ConnStatus(ConnStatusIdle); }

std::int64_t xConnectionCycle::PauseWhenUnfinished(bool) const { return 1; }

std::size_t xConnectionCycle::CurrentPosition() const {
  const auto& entries = list_->entries;
  if (currentIndex_ < entries.size() && entries[currentIndex_].unit == current_) return currentIndex_;
  const auto it = std::find_if(entries.begin(), entries.end(), [this](const Entry& e) { return e.unit == current_; });
  return static_cast<std::size_t>(it - entries.begin());
}

void xConnectionCycle::AfterAdvance(bool, std::int64_t) {}

void xConnectionCycle::ClientTick() {
  tmrClients_.stop();
  if (longPauseLeft_ > 0) {
    ArmClientTimer(longPauseLeft_);
    return;
  }
  if (!TickAllowed()) return;

  ClientList& list = *list_;
  // Taken out of the queue one by one: a unit's callbacks may queue more.
  while (!list.removals.empty()) {
    IConnClient_* gone = list.removals.front();
    list.removals.pop_front();
    auto it = std::find_if(list.entries.begin(), list.entries.end(),
                           [gone](const Entry& e) { return e.unit == gone; });
    if (it == list.entries.end()) continue;
    BeforeRemoval(*gone);
    // BeforeRemoval may have changed the list: find the entry again.
    it = std::find_if(list.entries.begin(), list.entries.end(),
                      [gone](const Entry& e) { return e.unit == gone; });
    if (it == list.entries.end()) continue;
    list.entries.erase(it);
    if (list.pending == gone && !list.Contains(gone)) list.pending = nullptr;
    gone->ConnResetProcess();
    gone->ConnStatus(ConnStatusIdle);
  }
  if (list.entries.empty()) {
    OnAllRemoved();
    current_ = nullptr;
    return;
  }
  // A current unit that was removed (here or by another connection of the
  // same list) gives its turn to the first unit.
  if (!list.Contains(current_)) current_ = list.entries.front().unit;
  currentIndex_ = CurrentPosition();

  if (list.pending != nullptr) {
    IConnClient_* pending = list.pending;
    list.pending = nullptr;
    if (pending != current_ && list.Contains(pending)) {
      current_->ConnResetProcess();
      current_ = pending;
      currentIndex_ = CurrentPosition();
    }
  }
  ServeCurrent();
}

bool xConnectionCycle::AskCurrent() {
  IConnClient_* unit = current_;
  if (unit == nullptr) return false;
  NextMessage next = unit->ConnGetNextMessage();
  if (current_ != unit || !list_->Contains(unit)) return false;  // ended from inside the unit's events
  request_ = std::move(next.Message);
  expected_ = next.ResponseLength;
  messageDelay_ = next.MessageDelay;
  return true;
}

void xConnectionCycle::SetDue(bool useSilentInterval) {
  std::int32_t delay = messageDelay_;
  if (useSilentInterval && current_ != nullptr) delay = std::max(delay, current_->ConnPars().SilentInterval);
  due_ = Clock::now() + std::chrono::milliseconds(std::max(delay, 0));
}

void xConnectionCycle::ConnSendMessage() {
  tmrDelay_.stop();
  const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(due_ - Clock::now()).count();
  if (remaining >= 1) {
    awaiting_ = false;
    tmrDelay_.start(static_cast<int>(std::min<std::int64_t>(remaining, INT32_MAX)));
    return;
  }
  buffer_.clear();
  bytesDropped_ = 0;
  DiscardInput();
  bytesSent_ += static_cast<double>(request_.size());
  if (request_.empty()) {
    ConnEndTransaction(false);
    return;
  }
  if (expected_ < 1 && !EndsWithoutAnswerAtOnce()) awaitingSend_ = true;
  WriteRequest(request_);
  if (expected_ < 1) {
    if (EndsWithoutAnswerAtOnce()) ConnEndTransaction(false);
    return;
  }
  tmrTimeout_.start(answerTimeout_);
  awaiting_ = true;
}

std::size_t xConnectionCycle::BufferCap() const {
  return static_cast<std::size_t>(std::max(expected_, 0)) + static_cast<std::size_t>(kReplyMargin);
}

void xConnectionCycle::ReceiveBytes(const char* data, std::size_t size) {
  // Bytes nobody waits for are noise or a late answer: they are dropped
  // here rather than piling up until the next request.
  if (!awaiting_) return;
  const std::size_t room = BufferCap() > buffer_.size() ? BufferCap() - buffer_.size() : 0;
  const std::size_t take = std::min(room, size);
  buffer_.append(data, take);
  bytesDropped_ += static_cast<double>(size - take);
  if (buffer_.size() >= static_cast<std::size_t>(expected_)) {
    tmrTimeout_.stop();
    ConnEndTransaction(false);
  }
}

void xConnectionCycle::AnswerTimedOut() {
  if (!awaiting_) return;
  ConnEndTransaction(true);
}

void xConnectionCycle::CountExchange(IConnClient_& unit, bool error) {
  ConnStats attempt;
  attempt.Attempts = 1;
  attempt.BytesSent = bytesSent_;
  attempt.BytesReceived = bytesReceived_;
  attempt.StartTimestamp = -1;
  unit.ConnStats(attempt, false);
  ConnRequestsTotal += 1;
  if (error) {
    ConnStats failed;
    failed.Errors = 1;
    failed.StartTimestamp = -1;
    unit.ConnStats(failed, false);
    ConnErrorsTotal += 1;
  }
  bytesSent_ = 0;
  bytesReceived_ = 0;
}

void xConnectionCycle::ConnEndTransaction(bool timedOut) {
  awaitingSend_ = false;
  IConnClient_* unit = current_;
  if (unit == nullptr) {
    awaiting_ = false;
    return;
  }
  const ResponseOutcome out =
      unit->ConnProcessResponse(buffer_, static_cast<std::int32_t>(buffer_.size()), timedOut);
  if (out.ExtraBytes > 0 && !out.Error) {
    expected_ += out.ExtraBytes;
    awaiting_ = true;
    tmrTimeout_.start(answerTimeout_);
    return;
  }
  bytesReceived_ += static_cast<double>(buffer_.size()) + bytesDropped_;
  bytesDropped_ = 0;
  if (!out.PerformanceVarsLocked) CountExchange(*unit, out.Error);
  awaiting_ = false;
  buffer_.clear();
  FinishExchange(*unit, out.Finished, out.Error);
}

void xConnectionCycle::FailedExchange() {
  awaitingSend_ = false;
  awaiting_ = false;
  IConnClient_* unit = current_;
  if (unit == nullptr) return;
  CountExchange(*unit, true);
  FinishExchange(*unit, false, true);
}

void xConnectionCycle::FinishExchange(IConnClient_& unit, bool finished, bool error) {
  ClientList& list = *list_;
  if (list.entries.empty()) return;  // terminated from inside the unit's events
  std::int64_t pause = PauseWhenUnfinished(error);
  bool wrapped = false;
  if (finished) {
    OnFinished(unit);
    // The unit's listeners may have changed the list: find it again.
    const bool stillCurrent = current_ == &unit;
    std::size_t at = CurrentPosition();
    if (!stillCurrent) {
      at = static_cast<std::size_t>(std::find_if(list.entries.begin(), list.entries.end(),
                                                 [&](const Entry& e) { return e.unit == &unit; }) -
                                    list.entries.begin());
    }
    if (stillCurrent && at < list.entries.size() && list.entries[at].RemoveWhenFinished) {
      list.removals.push_back(&unit);
    }
    if (list.entries.empty()) return;
    const std::size_t next = at >= list.entries.size() ? 0 : (at + 1) % list.entries.size();
    wrapped = next == 0;
    current_ = list.entries[next].unit;
    currentIndex_ = next;
    pause = current_->ConnPars().Delay;
    if (pause <= 0) pause = 1;
    AfterAdvance(wrapped, pause);
  }
  if (list_->entries.empty()) return;
  ArmClientTimer(pause);
}

void xConnectionCycle::ConnClose() {
  buffer_.clear();
  bytesDropped_ = 0;
  ClosePort();
  tmrClients_.stop();
  tmrTimeout_.stop();
  tmrDelay_.stop();
  longPauseLeft_ = 0;
  awaiting_ = false;
  awaitingSend_ = false;
  if (ZeroStatusOnClose() && current_ != nullptr && list_->Contains(current_)) current_->ConnStatus(ConnStatusIdle);
}

void xConnectionCycle::Terminate() {
  ConnClose();
  list_->entries.clear();
  list_->removals.clear();
  list_->pending = nullptr;
  current_ = nullptr;
}

}  // namespace vexor
