// The shared polling cycle of the device transports.
#include "comm/xConnectionCycle.h"

#include <algorithm>
#include <string>

#include "comm/ConnTotals.h"
#include "platform/moduleFileIO.h"
#include "units/framework/UnitLogName.h"
#include "units/framework/Unit_.h"

namespace vexor {

xConnectionCycle::ClientList::~ClientList() { Clear(); }

void xConnectionCycle::ClientList::Add(const Entry& entry) {
  entry.unit->ConnAttach(*this);
  entries.push_back(entry);
}

xConnectionCycle::Entry xConnectionCycle::ClientList::EraseAt(std::size_t index) {
  const Entry e = entries[index];
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  if (pending == e.unit && !Contains(e.unit)) pending = nullptr;
  if (!Contains(e.unit)) removals.erase(std::remove(removals.begin(), removals.end(), e.unit), removals.end());
  return e;
}

void xConnectionCycle::ClientList::Clear() {
  for (const Entry& e : entries) e.unit->ConnDetach(*this);
  for (const Entry& e : detached) e.unit->ConnDetach(*this);
  entries.clear();
  detached.clear();
  removals.clear();
  pending = nullptr;
}

std::optional<std::size_t> xConnectionCycle::ClientList::IndexOf(const IConnClient_* unit) const {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].unit == unit) return i;
  return std::nullopt;
}

xConnectionCycle::Entry* xConnectionCycle::ClientList::Find(const IConnClient_* unit) {
  for (auto& e : entries)
    if (e.unit == unit) return &e;
  return nullptr;
}

void xConnectionCycle::ClientList::ClientDestroyed(IConnClient_& Client) {
  // Called once for each place the unit held; only the first finds anything.
  const auto same = [&](const Entry& e) { return e.unit == &Client; };
  const bool held =
      std::any_of(entries.begin(), entries.end(), same) || std::any_of(detached.begin(), detached.end(), same);
  entries.erase(std::remove_if(entries.begin(), entries.end(), same), entries.end());
  detached.erase(std::remove_if(detached.begin(), detached.end(), same), detached.end());
  removals.erase(std::remove(removals.begin(), removals.end(), &Client), removals.end());
  if (pending == &Client) pending = nullptr;
  if (held && onDestroyed) onDestroyed(&Client);
}

void xConnectionCycle::FinishDetached(ClientList& list, const std::function<void(IConnClient_&, const Entry&)>& before,
                                      bool reset) {
  // Each unit stays attached while it is called: one destroyed by its own
  // event leaves `detached`, and is not called again.
  const auto held = [&list](const IConnClient_* unit) {
    return std::any_of(list.detached.begin(), list.detached.end(), [unit](const Entry& e) { return e.unit == unit; });
  };
  while (!list.detached.empty()) {
    const Entry e = list.detached.front();
    if (before) before(*e.unit, e);
    if (reset && held(e.unit)) e.unit->ConnResetProcess();
    if (held(e.unit)) e.unit->ConnStatus(ConnStatusIdle);
    for (auto it = list.detached.begin(); it != list.detached.end(); ++it) {
      if (it->unit == e.unit) {
        list.detached.erase(it);
        e.unit->ConnDetach(list);
        break;
      }
    }
  }
}

xConnectionCycle::xConnectionCycle(std::shared_ptr<ClientList> list, QObject* parent)
    : QObject(parent), ownsList_(list == nullptr), list_(list ? std::move(list) : std::make_shared<ClientList>()) {
  if (ownsList_) {
    list_->onDestroyed = [this](IConnClient_* unit) {
      std::erase(boundLogged_, unit);
      if (current_ == unit) CurrentGone();
      if (list_->entries.empty()) OnAllRemoved();
    };
  }
  for (QTimer* t : {&tmrClients_, &tmrTimeout_, &tmrDelay_}) {
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
  }
  connect(&tmrClients_, &QTimer::timeout, this, &xConnectionCycle::ClientTick);
  connect(&tmrTimeout_, &QTimer::timeout, this, [this] {
    Dispatch busy(list_);
    tmrTimeout_.stop();
    AnswerTimedOut();
  });
  connect(&tmrDelay_, &QTimer::timeout, this, [this] {
    Dispatch busy(list_);
    ConnSendMessage();
  });
}

xConnectionCycle::~xConnectionCycle() {
  if (ownsList_) {
    list_->onDestroyed = nullptr;
    list_->Clear();
  }
}

void xConnectionCycle::SetCurrent(IConnClient_* unit, std::size_t index) {
  current_ = unit;
  currentIndex_ = index;
  ++turn_;
  passEmpty_ = true;
}

void xConnectionCycle::ArmClientTimer(std::int64_t ms) {
  if (ms < 0) ms = 0;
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
    SetCurrent(&Client, 0);
  } else if (tmrClients_.isActive()) {
    ArmClientTimer(1);
  }
  list_->Add({&Client, RemoveWhenFinished, AutomaticDialing});
  if (AddAsCurrentClient) list_->pending = &Client;
}

void xConnectionCycle::RemoveClient(IConnClient_& Client) {
  ClientList& list = *list_;
  const auto index = list.IndexOf(&Client);
  if (!index) return;
  list.detached.push_back(list.EraseAt(*index));
  // A unit made later at the same address is logged afresh.
  if (!list.Contains(&Client)) std::erase(boundLogged_, &Client);
  if (current_ == &Client && !list.Contains(&Client)) CurrentGone();
  if (list.dispatching == 0) {
    FinishDetached();
  } else {
    QTimer::singleShot(0, this, [this] { FinishDetached(); });
  }
  if (list.entries.empty() && list.dispatching == 0) {
    OnAllRemoved();
    SetCurrent(nullptr, 0);
  } else if (list.entries.empty()) {
    // The line closes once the handler under way has returned.
    QTimer::singleShot(0, this, [this] {
      if (!list_->entries.empty()) return;
      OnAllRemoved();
      SetCurrent(nullptr, 0);
    });
  }
}

void xConnectionCycle::FinishDetached() {
  Dispatch busy(list_);
  FinishDetached(
      *list_, [this](IConnClient_& unit, const Entry& e) { BeforeRemoval(unit, e); }, true);
}

void xConnectionCycle::CurrentGone() {
  tmrTimeout_.stop();
  tmrDelay_.stop();
  awaiting_ = false;
  awaitingSend_ = false;
  DropAnswer();
  timerAtDeadline_ = false;
  resumeAt_ = currentIndex_;
  current_ = nullptr;
  ++turn_;
  // A pause under way runs on; an exchange that was under way ends now.
  if (!tmrClients_.isActive() && !list_->entries.empty()) ArmClientTimer(1);
}

void xConnectionCycle::BeforeRemoval(IConnClient_&, const Entry&) {}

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
  Dispatch busy(list_);

  ClientList& list = *list_;
  // Taken out of the queue one by one: a unit's callbacks may queue more.
  while (!list.removals.empty()) {
    IConnClient_* gone = list.removals.front();
    list.removals.pop_front();
    if (const auto index = list.IndexOf(gone)) list.detached.push_back(list.EraseAt(*index));
  }
  FinishDetached();
  if (list.entries.empty()) {
    OnAllRemoved();
    SetCurrent(nullptr, 0);
    return;
  }
  // A current unit that was removed (here or by another connection of the
  // same list) gives its turn to the first unit.
  if (!list.Contains(current_)) {
    SetCurrent(list.entries.front().unit, 0);
  } else {
    currentIndex_ = CurrentPosition();
  }

  if (list.pending != nullptr) {
    IConnClient_* pending = list.pending;
    list.pending = nullptr;
    if (pending != current_ && list.Contains(pending)) {
      current_->ConnResetProcess();
      // The reset's events may have changed the list.
      if (list.entries.empty()) return;
      if (list.Contains(pending)) {
        SetCurrent(pending, 0);
        currentIndex_ = CurrentPosition();
      } else if (!list.Contains(current_)) {
        SetCurrent(list.entries.front().unit, 0);
      }
    }
  }
  if (!PassOverUnpollable()) return;
  ServeCurrent();
}

bool xConnectionCycle::PassOverUnpollable() {
  const ClientList& list = *list_;
  for (std::size_t tried = 0; tried < list.entries.size(); ++tried) {
    if (current_->ConnPollable()) return true;
    const std::size_t next = (CurrentPosition() + 1) % list.entries.size();
    SetCurrent(list.entries[next].unit, next);
  }
  // Nothing to ask on this line: it is not opened, and the list is looked at
  // again after the pause of the unit now current.
  ConnClose();
  if (list_->entries.empty() || current_ == nullptr) return false;
  ArmClientTimer(std::max<std::int64_t>(current_->ConnPars().Delay, kIdlePassPauseMs));
  return false;
}

bool xConnectionCycle::AskCurrent() {
  IConnClient_* unit = current_;
  if (unit == nullptr) return false;
  Dispatch busy(list_);
  const std::uint64_t turn = turn_;
  NextMessage next = unit->ConnGetNextMessage();
  if (!StillCurrent(unit, turn) || !list_->Contains(unit)) return false;  // left from inside its events
  request_ = std::move(next.Message);
  expected_ = next.ResponseLength;
  messageDelay_ = next.MessageDelay;
  declaredLimit_ = next.ResponseLimit;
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
  DropAnswer();
  timerAtDeadline_ = false;
  bound_ = AnswerBound(expected_, declaredLimit_);
  DiscardInput();
  bytesSent_ += static_cast<double>(request_.size());
  if (request_.empty()) {
    ConnEndTransaction(false);
    return;
  }
  passEmpty_ = false;
  if (expected_ < 1 && !EndsWithoutAnswerAtOnce()) awaitingSend_ = true;
  WriteRequest(request_);
  if (expected_ < 1) {
    if (EndsWithoutAnswerAtOnce()) ConnEndTransaction(false);
    return;
  }
  // The answer's window counts from the request, whatever arrives later.
  sentAt_ = Clock::now();
  std::int32_t baud = 0;
  std::int32_t stop = 1;
  if (current_ != nullptr) {
    baud = current_->ConnPars().Baudrate;
    stop = current_->ConnPars().StopBit;
  }
  answerDeadline_ =
      sentAt_ + std::chrono::milliseconds(AnswerBound::WindowMs(bound_.Limit(), answerTimeout_, baud, stop));
  awaiting_ = true;
  StartAnswerTimer();
}

void xConnectionCycle::StartAnswerTimer() {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(answerDeadline_ - Clock::now()).count();
  timerAtDeadline_ = left <= answerTimeout_;
  tmrTimeout_.start(static_cast<int>(std::clamp<std::int64_t>(timerAtDeadline_ ? left : answerTimeout_, 0, INT32_MAX)));
}

void xConnectionCycle::DropAnswer() {
  buffer_.clear();
  bytesDropped_ = 0;
}

void xConnectionCycle::LogBoundReached(IConnClient_& unit) {
  if (std::find(boundLogged_.begin(), boundLogged_.end(), &unit) != boundLogged_.end()) return;
  boundLogged_.push_back(&unit);
  const auto* named = dynamic_cast<const Unit_*>(&unit);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sentAt_).count();
  // Diagnostics only: a log that cannot be written changes nothing.
  (void)WriteLog((named != nullptr ? UnitLogName(*named) : std::string("Unidade ?")) +
                 ": resposta sem fim, encerrada com " + std::to_string(buffer_.size()) + " bytes após " +
                 std::to_string(ms) + " ms");
}

void xConnectionCycle::ReceiveBytes(const char* data, std::size_t size) {
  if (LineLost(std::string_view(data, size))) return;
  // Bytes nobody waits for are noise or a late answer: they are dropped
  // here rather than piling up until the next request.
  if (!awaiting_) return;
  const std::size_t take = std::min(bound_.Room(buffer_.size()), size);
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

bool xConnectionCycle::CountExchange(IConnClient_& unit, bool error, std::uint64_t turn) {
  ConnStats attempt;
  attempt.Attempts = 1;
  attempt.BytesSent = bytesSent_;
  attempt.BytesReceived = bytesReceived_;
  attempt.StartTimestamp = -1;
  bytesSent_ = 0;
  bytesReceived_ = 0;
  ConnRequestsTotal += 1;
  if (error) ConnErrorsTotal += 1;
  unit.ConnStats(attempt, false);
  if (!StillCurrent(&unit, turn)) return false;
  if (error) {
    ConnStats failed;
    failed.Errors = 1;
    failed.StartTimestamp = -1;
    unit.ConnStats(failed, false);
    if (!StillCurrent(&unit, turn)) return false;
  }
  return true;
}

void xConnectionCycle::ConnEndTransaction(bool timedOut) {
  answeredAt_ = PauseClock();
  awaitingSend_ = false;
  // The timer that fired closed the answer's window.
  const bool windowOver = timedOut && awaiting_ && timerAtDeadline_;
  timerAtDeadline_ = false;
  IConnClient_* unit = current_;
  if (unit == nullptr) {
    awaiting_ = false;
    return;
  }
  const std::uint64_t turn = turn_;
  Dispatch busy(list_);
  const auto size = [this] { return static_cast<std::int32_t>(buffer_.size()); };
  ResponseOutcome out = unit->ConnProcessResponse(buffer_, size(), timedOut);
  // Removed, destroyed or ended from inside its events: nothing more of it.
  if (!StillCurrent(unit, turn)) return;
  // An answer the unit took as whole stands, even at the window's end.
  bool bounded = windowOver && out.Error;
  if (out.ExtraBytes > 0 && !out.Error) {
    // More bytes are waited for only within the answer's length and window,
    // the timer restarting in full unless the window ends first.
    if (!windowOver && bound_.Extend(out.ExtraBytes, buffer_.size())) {
      expected_ = bound_.Expected();
      awaiting_ = true;
      StartAnswerTimer();
      return;
    }
    bounded = true;
    // The unit hears of it as of a time-out: its own failure rule (retry,
    // end of pass) applies.
    if (!timedOut) {
      out = unit->ConnProcessResponse(buffer_, size(), true);
      if (!StillCurrent(unit, turn)) return;
    }
  }
  if (bounded) {
    // One failed exchange, whatever the unit made of it.
    out.Error = true;
    out.PerformanceVarsLocked = false;
    LogBoundReached(*unit);
  } else if (!out.Error) {
    std::erase(boundLogged_, unit);
  }
  bytesReceived_ += static_cast<double>(buffer_.size()) + bytesDropped_;
  bytesDropped_ = 0;
  awaiting_ = false;
  buffer_.clear();
  if (!out.PerformanceVarsLocked && !CountExchange(*unit, out.Error, turn)) return;
  FinishExchange(*unit, out.Finished, out.Error, turn);
}

void xConnectionCycle::FailedExchange() {
  answeredAt_ = PauseClock();
  awaitingSend_ = false;
  awaiting_ = false;
  IConnClient_* unit = current_;
  if (unit == nullptr) return;
  const std::uint64_t turn = turn_;
  Dispatch busy(list_);
  if (!CountExchange(*unit, true, turn)) return;
  FinishExchange(*unit, false, true, turn);
}

void xConnectionCycle::FinishExchange(IConnClient_& unit, bool finished, bool error, std::uint64_t turn) {
  ClientList& list = *list_;
  if (list.entries.empty()) return;  // terminated from inside the unit's events
  std::int64_t pause = PauseWhenUnfinished(error);
  bool idle = false;
  if (finished) {
    idle = passEmpty_;
    OnFinished(unit);
    std::size_t next = 0;
    if (StillCurrent(&unit, turn)) {
      const std::size_t at = CurrentPosition();
      if (at < list.entries.size() && list.entries[at].RemoveWhenFinished) list.removals.push_back(&unit);
      next = at >= list.entries.size() ? 0 : (at + 1) % list.entries.size();
    } else {
      // The unit left during its own end of pass: the unit that followed it
      // took its place, unless the cycle was ended or moved on meanwhile.
      if (current_ != nullptr || list.entries.empty()) return;
      next = resumeAt_ < list.entries.size() ? resumeAt_ : 0;
    }
    const bool wrapped = next == 0;
    SetCurrent(list.entries[next].unit, next);
    pause = current_->ConnPars().Delay;
    if (pause <= 0) pause = 1;
    if (idle) pause = std::max(pause, kIdlePassPauseMs);
    AfterAdvance(wrapped, pause);
  }
  if (list_->entries.empty()) return;
  // The pause runs from the answer: the unit's handling of it (a durable
  // commit of the reading included) counts toward the pause instead of
  // lengthening every exchange by it. The line's own quiet time is the
  // silent interval kept before each send, not this. A pass that sent
  // nothing waits its whole pause.
  const std::int64_t left = idle ? pause
                                 : std::chrono::round<std::chrono::milliseconds>(std::chrono::milliseconds(pause) -
                                                                                 (PauseClock() - answeredAt_))
                                       .count();
  ArmClientTimer(left);
}

void xConnectionCycle::ConnClose() {
  Dispatch busy(list_);
  DropAnswer();
  ClosePort();
  tmrClients_.stop();
  tmrTimeout_.stop();
  tmrDelay_.stop();
  longPauseLeft_ = 0;
  awaiting_ = false;
  awaitingSend_ = false;
  timerAtDeadline_ = false;
  if (ZeroStatusOnClose() && current_ != nullptr && list_->Contains(current_)) current_->ConnStatus(ConnStatusIdle);
}

void xConnectionCycle::Terminate() {
  ConnClose();
  boundLogged_.clear();
  list_->Clear();
  SetCurrent(nullptr, 0);
}

}  // namespace vexor
