// The polling cycle over one serial port.
#include "comm/xConnectionComm.h"

#include <algorithm>

#include "comm/ConnTotals.h"
#include "comm/SerialPortPath.h"
#include "units/framework/Unit_.h"

namespace vexor {

std::int32_t SerialAnswerTimeoutMs(std::int32_t timeout, std::int32_t baud, std::int32_t stopBits,
                                   std::int32_t requestBytes, std::int32_t expectedBytes) {
  if (timeout > 0) return timeout;
  if (baud <= 0) return 0;
  const std::int64_t legacy = 1152000 / baud + 500;
  // 1152000 / baud alone is shorter than a long answer at low rates, so the
  // line time of the whole exchange (start, 8 data and the stop bits) counts.
  const std::int64_t bits = 1 + 8 + (stopBits == 2 ? 2 : 1);
  const std::int64_t bytes = std::max<std::int32_t>(requestBytes, 0) + std::max<std::int32_t>(expectedBytes, 0);
  const std::int64_t line = bytes * bits * 1000 / baud + 500;
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::max(legacy, line), INT32_MAX));
}

xConnectionComm::xConnectionComm(QObject* parent) : QObject(parent), port_(this) {
  for (QTimer* t : {&tmrClients_, &tmrTimeout_, &tmrDelay_}) {
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
  }
  connect(&tmrClients_, &QTimer::timeout, this, &xConnectionComm::ClientTick);
  connect(&tmrTimeout_, &QTimer::timeout, this, &xConnectionComm::OnAnswerTimeout);
  connect(&tmrDelay_, &QTimer::timeout, this, &xConnectionComm::ConnSendMessage);
  connect(&port_, &QSerialPort::readyRead, this, &xConnectionComm::OnReadyRead);
}

xConnectionComm::~xConnectionComm() {
  if (port_.isOpen()) {
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.close();
  }
}

Unit_* xConnectionComm::Current() const {
  return current_ < clients_.size() ? clients_[current_] : nullptr;
}

void xConnectionComm::ArmClientTimer(std::int64_t ms) {
  if (ms < 1) ms = 1;
  if (ms > kLongPauseStepMs) {
    longPauseLeft_ = ms - kLongPauseStepMs;
    tmrClients_.start(kLongPauseStepMs);
  } else {
    longPauseLeft_ = 0;
    tmrClients_.start(static_cast<int>(ms));
  }
}

void xConnectionComm::AddClient(Unit_& Client, bool AddAsCurrentClient, bool RemoveWhenFinished) {
  if (clients_.empty()) {
    ArmClientTimer(1);
    current_ = 0;
  } else if (tmrClients_.isActive()) {
    ArmClientTimer(1);
  }
  clients_.push_back(&Client);
  removeWhenFinished_.push_back(RemoveWhenFinished);
  if (AddAsCurrentClient) pendingCurrent_ = &Client;
}

void xConnectionComm::RemoveClient(Unit_& Client) {
  if (std::find(clients_.begin(), clients_.end(), &Client) != clients_.end()) {
    removals_.push_back(&Client);
  }
}

void xConnectionComm::ClientTick() {
  tmrClients_.stop();
  if (longPauseLeft_ > 0) {
    ArmClientTimer(longPauseLeft_);
    return;
  }

  if (!removals_.empty()) {
    Unit_* remembered = Current();
    bool rememberedGone = false;
    // Taken out of the queue one by one: a unit's callbacks may queue more.
    while (!removals_.empty()) {
      Unit_* gone = removals_.front();
      removals_.pop_front();
      auto it = std::find(clients_.begin(), clients_.end(), gone);
      if (it == clients_.end()) continue;
      const auto index = static_cast<std::size_t>(it - clients_.begin());
      clients_.erase(it);
      removeWhenFinished_.erase(removeWhenFinished_.begin() + static_cast<std::ptrdiff_t>(index));
      if (gone == remembered &&
          std::find(clients_.begin(), clients_.end(), gone) == clients_.end()) {
        rememberedGone = true;
      }
      if (pendingCurrent_ == gone &&
          std::find(clients_.begin(), clients_.end(), gone) == clients_.end()) {
        pendingCurrent_ = nullptr;
      }
      gone->ConnResetProcess();
      gone->ConnStatus(0);
    }
    if (clients_.empty()) {
      current_ = 0;
      ConnClose();
      return;
    }
    current_ = 0;
    if (!rememberedGone && remembered != nullptr) {
      auto it = std::find(clients_.begin(), clients_.end(), remembered);
      if (it != clients_.end()) current_ = static_cast<std::size_t>(it - clients_.begin());
    }
  }
  if (clients_.empty()) return;
  if (current_ >= clients_.size()) current_ = 0;

  if (pendingCurrent_ != nullptr) {
    Unit_* pending = pendingCurrent_;
    pendingCurrent_ = nullptr;
    auto it = std::find(clients_.begin(), clients_.end(), pending);
    if (it != clients_.end() && pending != Current()) {
      Current()->ConnResetProcess();
      current_ = static_cast<std::size_t>(it - clients_.begin());
    }
  }

  Unit_* unit = Current();
  NextMessage next = unit->ConnGetNextMessage();
  request_ = std::move(next.Message);
  expected_ = next.ResponseLength;
  if (Current() != unit) return;  // terminated from inside the unit's events

  std::int32_t status = 2;
  if (ConnOpen()) {
    const std::int32_t delay = std::max(next.MessageDelay, unit->ConnPars().SilentInterval);
    due_ = Clock::now() + std::chrono::milliseconds(std::max(delay, 0));
    ConnSendMessage();
  } else {
    ArmClientTimer(kOpenRetryMs);
    status = -1;
  }
  if (Unit_* now = Current()) now->ConnStatus(status);
}

bool xConnectionComm::ConnOpen() {
  Unit_* unit = Current();
  if (unit == nullptr) return false;
  const cConnPars& pars = unit->ConnPars();
  const std::int32_t baud = pars.Baudrate;
  const std::int32_t stop = pars.StopBit;
  if (appliedPort_ != commPort_ || appliedBaud_ != baud || appliedStop_ != stop) {
    if (port_.isOpen()) {
      port_.setDataTerminalReady(false);
      port_.setRequestToSend(false);
      port_.close();
    }
    appliedPort_ = commPort_;
    appliedBaud_ = baud;
    appliedStop_ = stop;
    port_.setPortName(QString::fromStdString(SerialPortPath(commPort_)));
  }
  if (appliedBaud_ <= 0) return false;
  if (!port_.isOpen()) {
    if (commPort_ < 0 || !port_.open(QIODevice::ReadWrite)) return false;
    if (!port_.setBaudRate(appliedBaud_) || !port_.setDataBits(QSerialPort::Data8) ||
        !port_.setParity(QSerialPort::NoParity) ||
        !port_.setStopBits(appliedStop_ == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) ||
        !port_.setFlowControl(QSerialPort::NoFlowControl)) {
      port_.close();
      return false;
    }
    // Line-control signals: a pseudo-terminal or a three-wire adapter has
    // none, which must not keep the port from being used.
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(true);
    port_.clearError();
  }
  answerTimeout_ = SerialAnswerTimeoutMs(pars.Timeout, appliedBaud_, appliedStop_,
                                         static_cast<std::int32_t>(request_.size()), expected_);
  return true;
}

void xConnectionComm::ConnSendMessage() {
  tmrDelay_.stop();
  const auto remaining =
      std::chrono::ceil<std::chrono::milliseconds>(due_ - Clock::now()).count();
  if (remaining >= 1) {
    awaiting_ = false;
    tmrDelay_.start(static_cast<int>(std::min<std::int64_t>(remaining, INT32_MAX)));
    return;
  }
  buffer_.clear();
  bytesDropped_ = 0;
  port_.clear(QSerialPort::Input);
  port_.readAll();
  bytesSent_ += static_cast<double>(request_.size());
  if (request_.empty()) {
    ConnEndTransaction(false);
    return;
  }
  port_.write(request_.data(), static_cast<qint64>(request_.size()));
  if (expected_ < 1) {
    ConnEndTransaction(false);
    return;
  }
  tmrTimeout_.start(answerTimeout_);
  awaiting_ = true;
}

std::size_t xConnectionComm::BufferCap() const {
  return static_cast<std::size_t>(std::max(expected_, 0)) + static_cast<std::size_t>(kReplyMargin);
}

void xConnectionComm::OnReadyRead() {
  const QByteArray data = port_.readAll();
  // Bytes nobody waits for are noise or a late answer: they are dropped
  // here rather than piling up until the next request.
  if (!awaiting_) return;
  const std::size_t room = BufferCap() > buffer_.size() ? BufferCap() - buffer_.size() : 0;
  const auto take = std::min<std::size_t>(room, static_cast<std::size_t>(data.size()));
  buffer_.append(data.constData(), take);
  bytesDropped_ += static_cast<double>(static_cast<std::size_t>(data.size()) - take);
  if (buffer_.size() >= static_cast<std::size_t>(expected_)) {
    tmrTimeout_.stop();
    ConnEndTransaction(false);
  }
}

void xConnectionComm::OnAnswerTimeout() {
  tmrTimeout_.stop();
  if (!awaiting_) return;
  ConnEndTransaction(true);
}

void xConnectionComm::ConnEndTransaction(bool timedOut) {
  Unit_* unit = Current();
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
  if (!out.PerformanceVarsLocked) {
    ConnStats attempt;
    attempt.Attempts = 1;
    attempt.BytesSent = bytesSent_;
    attempt.BytesReceived = bytesReceived_;
    attempt.StartTimestamp = -1;
    unit->ConnStats(attempt, false);
    ConnRequestsTotal += 1;
    if (out.Error) {
      ConnStats failed;
      failed.Errors = 1;
      failed.StartTimestamp = -1;
      unit->ConnStats(failed, false);
      ConnErrorsTotal += 1;
    }
    bytesSent_ = 0;
    bytesReceived_ = 0;
  }
  awaiting_ = false;
  buffer_.clear();
  if (clients_.empty()) return;  // terminated from inside the unit's events
  std::int64_t pause = 1;
  if (out.Finished) {
    unit->ConnStatus(0);
    // The unit's listeners may have changed the list: find it again.
    auto it = std::find(clients_.begin(), clients_.end(), unit);
    if (it != clients_.end()) {
      const auto index = static_cast<std::size_t>(it - clients_.begin());
      if (index == current_ && removeWhenFinished_[index]) removals_.push_back(unit);
    }
    if (!clients_.empty()) {
      current_ = (current_ + 1) % clients_.size();
      pause = clients_[current_]->ConnPars().Delay;
      if (pause <= 0) pause = 1;
    }
  }
  if (clients_.empty()) return;
  ArmClientTimer(pause);
}

void xConnectionComm::ConnClose() {
  buffer_.clear();
  bytesDropped_ = 0;
  if (port_.isOpen()) {
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.close();
  }
  tmrClients_.stop();
  tmrTimeout_.stop();
  tmrDelay_.stop();
  longPauseLeft_ = 0;
  awaiting_ = false;
  if (Unit_* unit = Current()) unit->ConnStatus(0);
}

void xConnectionComm::Terminate() {
  ConnClose();
  clients_.clear();
  removeWhenFinished_.clear();
  removals_.clear();
  pendingCurrent_ = nullptr;
  current_ = 0;
  commPort_ = -1;
}

}  // namespace vexor
