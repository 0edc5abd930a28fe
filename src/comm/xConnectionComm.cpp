// The polling cycle over one serial port.
#include "comm/xConnectionComm.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "comm/ConnTotals.h"
#include "comm/SerialPortPath.h"
#include "platform/moduleFileIO.h"
#include "units/framework/SerialPortFaults.h"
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

xConnectionComm::xConnectionComm(QObject* parent) : xConnectionCycle(nullptr, parent), port_(this) {
  connect(&port_, &QSerialPort::readyRead, this, &xConnectionComm::OnReadyRead);
}

xConnectionComm::~xConnectionComm() { ClosePort(); }

void xConnectionComm::ServeCurrent() {
  if (!AskCurrent()) return;
  if (!ConnOpen()) {
    ArmClientTimer(kOpenRetryMs);
    if (IConnClient_* now = Current()) {
      ReportOpenFailure();
      now->ConnStatus(ConnStatusPortError);
    }
    return;
  }
  // Connected before the send: an exchange that ends at once (nothing to
  // send) then leaves the unit at 0, not shown as connected between passes.
  IConnClient_* unit = current_;
  SetSerialPortFault(commPort_, {});
  const std::uint64_t turn = turn_;
  unit->ConnStatus(ConnStatusConnected);
  if (!StillCurrent(unit, turn)) return;  // left from inside the status events
  SetDue(true);
  ConnSendMessage();
}

bool xConnectionComm::ConnOpen() {
  IConnClient_* unit = Current();
  if (unit == nullptr) return false;
  const cConnPars& pars = unit->ConnPars();
  const std::int32_t baud = pars.Baudrate;
  const std::int32_t stop = pars.StopBit;
  if (appliedPort_ != commPort_ || appliedBaud_ != baud || appliedStop_ != stop) {
    ClosePort();
    appliedPort_ = commPort_;
    appliedBaud_ = baud;
    appliedStop_ = stop;
  }
  openFailure_.clear();
  if (appliedBaud_ <= 0) {
    openFailure_ = "velocidade " + std::to_string(appliedBaud_) + " inválida";
    return false;
  }
  if (!port_.isOpen()) {
    if (commPort_ < 0) return false;
    // The device is looked up at every open: a path chosen in the settings
    // takes effect without a restart.
    const SerialPortTarget target = ResolveSerialPort(commPort_);
    openDevice_ = target.Path;
    if (target.Refusal) {
      openFailure_ = *target.Refusal;
      return false;
    }
    port_.setPortName(QString::fromStdString(target.Path));
    if (!port_.open(QIODevice::ReadWrite)) {
      openFailure_ = port_.errorString().toStdString();
      return false;
    }
    if (!port_.setBaudRate(appliedBaud_) || !port_.setDataBits(QSerialPort::Data8) ||
        !port_.setParity(QSerialPort::NoParity) ||
        !port_.setStopBits(appliedStop_ == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) ||
        !port_.setFlowControl(QSerialPort::NoFlowControl)) {
      openFailure_ = port_.errorString().toStdString();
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

void xConnectionComm::ReportOpenFailure() {
  // Each refused open is a failed request for the status bar, so a dead
  // port never reads as "0 erros"; the unit's own statistics stay for
  // exchanges that reached the line.
  ConnRequestsTotal += 1;
  ConnErrorsTotal += 1;
  std::string fault = "COMM " + std::to_string(commPort_) + " (\"" + openDevice_ + "\")";
  if (!openFailure_.empty()) fault += ": " + openFailure_;
  if (fault == SerialPortFault(commPort_)) return;  // retried every 333 ms: logged once per cause
  SetSerialPortFault(commPort_, fault);
  WriteLog("Erro na porta serial " + fault);
}

void xConnectionComm::WriteRequest(const ByteString& request) {
  const char* data = request.data();
  std::size_t left = request.size();
  // Onto the line now, not at the event loop's next turn: the answer's wait
  // starts with the request. Written straight to the descriptor when nothing
  // is queued before it: the port's own buffered write arms a write watch
  // that costs two extra event-loop turns per exchange.
  if (port_.bytesToWrite() == 0 && port_.handle() >= 0) {
    while (left > 0) {
      const ssize_t n = ::write(port_.handle(), data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // full or failed: the port's own write retries and reports it
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  if (left == 0) return;
  port_.write(data, static_cast<qint64>(left));
  port_.flush();
}

void xConnectionComm::DiscardInput() {
  // Empties the port's own buffer as well as the line's.
  port_.clear(QSerialPort::Input);
}

void xConnectionComm::OnReadyRead() {
  Dispatch busy(list_);
  // Everything that has arrived, in one hand-over, through a buffer kept
  // from read to read.
  received_.resize(static_cast<std::size_t>(std::max<qint64>(port_.bytesAvailable(), 0)));
  const qint64 got = received_.empty() ? 0 : port_.read(received_.data(), static_cast<qint64>(received_.size()));
  ReceiveBytes(received_.data(), static_cast<std::size_t>(std::max<qint64>(got, 0)));
}

void xConnectionComm::ClosePort() {
  if (port_.isOpen()) {
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.close();
  }
}

void xConnectionComm::Terminate() {
  xConnectionCycle::Terminate();
  commPort_ = -1;
}

}  // namespace vexor
