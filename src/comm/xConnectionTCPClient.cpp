// The polling cycle over an outgoing TCP connection.
#include "comm/xConnectionTCPClient.h"

#include "comm/cSocket.h"
#include "comm/modSocketManager.h"
#include "units/framework/Unit_.h"

namespace vexor {

xConnectionTCPClient::xConnectionTCPClient(QObject* parent)
    : xConnectionCycle(nullptr, parent), socket_(SocketCreate(*this)) {}

xConnectionTCPClient::~xConnectionTCPClient() = default;

bool xConnectionTCPClient::IsConnected() const { return socket_->Status() == cSocket::Connected; }

bool xConnectionTCPClient::ConnOpenSocket() {
  const cConnPars& pars = current_->ConnPars();
  remoteHost_ = pars.IpAddress;
  remotePort_ = pars.Port;
  if (remoteHost_ != connectedHost_ || remotePort_ != connectedPort_) {
    socket_->CloseConnection();
    connectedHost_ = remoteHost_;
    connectedPort_ = remotePort_;
  }
  const bool connected = IsConnected();
  if (!connected) {
    // Drops an attempt still under way.
    socket_->CloseConnection();
    // A port outside 1..65535 is refused, as the peer would refuse it.
    socket_->Connect(connectedHost_,
                     static_cast<std::uint16_t>((connectedPort_ >= 1 && connectedPort_ <= 65535) ? connectedPort_ : 0));
  }
  answerTimeout_ = pars.Timeout > 0 ? pars.Timeout : kDefaultTimeoutMs;
  return connected;
}

void xConnectionTCPClient::ServeCurrent() {
  IConnClient_* unit = current_;
  if (!AskCurrent()) return;
  const std::uint64_t turn = turn_;
  if (ConnOpenSocket()) {
    // Before the send, so that an exchange ending at once leaves status 0.
    unit->ConnStatus(ConnStatusConnected);
    if (!StillCurrent(unit, turn)) return;
    SetDue(true);
    ConnSendMessage();
  } else {
    connecting_ = true;
    tmrTimeout_.start(answerTimeout_);
    unit->ConnStatus(ConnStatusConnecting);
  }
}

void xConnectionTCPClient::WriteRequest(const ByteString& request) { socket_->Send(request); }

void xConnectionTCPClient::ClosePort() {
  connecting_ = false;
  socket_->CloseConnection();
}

std::int64_t xConnectionTCPClient::PauseWhenUnfinished(bool error) const { return error ? kRetryAfterErrorMs : 1; }

void xConnectionTCPClient::AfterAdvance(bool wrapped, std::int64_t pause) {
  // No connection is held across the end of a cycle or a long pause.
  if (wrapped || (pause > kHoldOpenMs && IsConnected())) ConnClose();
}

void xConnectionTCPClient::AnswerTimedOut() {
  if (connecting_) {
    // The connection was not made in time: a time-out with nothing received.
    connecting_ = false;
    socket_->CloseConnection();
    DropAnswer();
    ConnEndTransaction(true);
    return;
  }
  xConnectionCycle::AnswerTimedOut();
}

void xConnectionTCPClient::Connect(cSocket&) {
  if (!connecting_ || current_ == nullptr) return;
  Dispatch busy(list_);
  connecting_ = false;
  tmrTimeout_.stop();
  IConnClient_* unit = current_;
  const std::uint64_t turn = turn_;
  unit->ConnStatus(ConnStatusConnected);
  if (!StillCurrent(unit, turn)) return;
  SetDue(true);
  ConnSendMessage();
}

void xConnectionTCPClient::DataArrival(cSocket& SocketPtr, std::int32_t) {
  if (SocketPtr.Status() != cSocket::Connected) return;
  Dispatch busy(list_);
  const ByteString data = SocketPtr.GetData();
  ReceiveBytes(data.data(), data.size());
}

void xConnectionTCPClient::SendComplete(cSocket&) {
  Dispatch busy(list_);
  if (awaitingSend_) ConnEndTransaction(false);
}

void xConnectionTCPClient::SocketLost() {
  if (current_ == nullptr || list_->entries.empty()) return;
  Dispatch busy(list_);
  ConnClose();
  FailedExchange();
}

void xConnectionTCPClient::CloseConnection(cSocket&) { SocketLost(); }

void xConnectionTCPClient::Error(cSocket&, std::int32_t, const std::string&) { SocketLost(); }

void xConnectionTCPClient::CurrentGone() {
  // A connection being made for the unit that left serves the next one.
  connecting_ = false;
  xConnectionCycle::CurrentGone();
}

void xConnectionTCPClient::Terminate() {
  xConnectionCycle::Terminate();
  remotePort_ = -1;
}

}  // namespace vexor
