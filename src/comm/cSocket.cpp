// A TCP socket on QTcpSocket / QTcpServer whose failures reach the owner
// only from the manager's error timer, never from inside the failing call.
#include "comm/cSocket.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include "comm/ISocketEventListener_.h"
#include "comm/modSocketManager.h"

namespace vexor {

namespace {

// Runs one TCP connection or listener by turning Qt signals into listener callbacks. The
// connecting calls and Accept pass a handle to Adopt, which wires its signals to the On handlers;
// a server handle instead leads to ConnectionRequest, where the owner can call Accept on another
// cSocket. The shared status decides what a call does: opening calls return unless it is Closed,
// and Send queues its bytes until it is Connected. Failures pass through RecordFailure, which
// closes at once and arms a timer, and ReportPendingError tells the owner later.
std::int32_t WsaCode(QAbstractSocket::SocketError e) {
  switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return kWsaEConnRefused;
    case QAbstractSocket::HostNotFoundError: return kWsaHostNotFound;
    case QAbstractSocket::SocketAccessError: return kWsaEAccess;
    case QAbstractSocket::SocketResourceError: return kWsaENoBufs;
    case QAbstractSocket::SocketTimeoutError: return kWsaETimedOut;
    case QAbstractSocket::NetworkError: return kWsaENetUnreach;
    case QAbstractSocket::AddressInUseError: return kWsaEAddrInUse;
    case QAbstractSocket::SocketAddressNotAvailableError: return kWsaEAddrNotAvail;
    case QAbstractSocket::RemoteHostClosedError: return kWsaEConnReset;
    default: return kWsaENetDown;
  }
}

}  // namespace

const char* SocketFailureText(int qtSocketError, bool connecting, const std::string& remoteHost) {
  const auto e = static_cast<QAbstractSocket::SocketError>(qtSocketError);
  if (e == QAbstractSocket::HostNotFoundError && QHostAddress(QString::fromStdString(remoteHost)).isNull())
    return "RESOLVE error.";
  // Tested before the connecting flag, because the status is still Connecting during a handshake
  // and a TLS failure would otherwise read as a failed connection.
  if (e == QAbstractSocket::SslHandshakeFailedError || e == QAbstractSocket::SslInternalError ||
      e == QAbstractSocket::SslInvalidUserDataError)
    return "TLS error.";
  if (connecting || e == QAbstractSocket::HostNotFoundError) return "SockConnect error.";
  return "FD_READ error.";
}

cSocket::cSocket(ISocketEventListener_& Listener) : listener_(Listener) { SocketRegister(this); }

cSocket::~cSocket() {
  *alive_ = false;
  // Cuts the handle's signals while the members its handlers use still exist.
  DropHandle();
  SocketUnregister(this);
}

void cSocket::DropHandle() {
  // The handle may be the one whose signal is being handled right now, so it
  // is never deleted on the spot.
  if (socket_ != nullptr) {
    // Signals are cut before abort, which can emit disconnected at once and would run
    // OnDisconnected in the middle of this cleanup.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    // Null is what the handlers test to see that the handle is gone, for instance when a queued
    // OnDisconnected runs after a close.
    socket_ = nullptr;
  }
  if (server_ != nullptr) {
    server_->disconnect(this);
    server_->close();
    server_->deleteLater();
    server_ = nullptr;
  }
}

// Closes at once but leaves the report to the timer. The receive buffer is kept, so bytes that
// arrived before the failure can still be fetched with GetData.
void cSocket::RecordFailure(std::int32_t number, const char* description) {
  errorNumber_ = number;
  errorDescription_ = description;
  DropHandle();
  status_ = Closed;
  sendQueue_.clear();
  SocketManagerArmErrorTimer();
}

void cSocket::ReportPendingError() {
  if (errorNumber_ == 0) return;
  const std::int32_t number = errorNumber_;
  // Cleared before the callback, so a failure is reported once and a new one recorded during the
  // callback stays pending. The text is passed as a local copy, which stays valid even if the
  // owner destroys this socket.
  errorNumber_ = 0;
  const std::string description = errorDescription_;
  listener_.Error(*this, number, description);
}

void cSocket::Adopt(QTcpSocket* socket, bool reportWhenEncrypted) {
  socket_ = socket;
  // An accepted socket is a child of its QTcpServer and would be deleted with it; without a parent
  // it outlives the listener.
  socket_->setParent(nullptr);
  if (auto* tls = qobject_cast<QSslSocket*>(socket_)) {
    // Wired for every TLS-capable handle, so a tunnel reports Connect twice: for the plain
    // connection, then after StartEncryption.
    connect(tls, &QSslSocket::encrypted, this, &cSocket::OnEncrypted);
  }
  // With direct TLS, connected comes before the handshake, so it is left unwired and OnEncrypted
  // alone reports the connection.
  if (!reportWhenEncrypted) connect(socket_, &QTcpSocket::connected, this, &cSocket::OnConnected);
  connect(socket_, &QTcpSocket::readyRead, this, &cSocket::OnReadyRead);
  connect(socket_, &QTcpSocket::bytesWritten, this, &cSocket::OnBytesWritten);
  connect(socket_, &QTcpSocket::disconnected, this, &cSocket::OnDisconnected);
  connect(socket_, &QTcpSocket::errorOccurred, this, &cSocket::OnSocketError);
}

void cSocket::Connect(const std::string& RemoteHost, std::uint16_t RemotePort) {
  if (status_ != Closed) return;
  DropHandle();
  Adopt(new QTcpSocket());
  // Status and host are set before connecting starts, since OnSocketError uses both to choose the
  // failure text.
  status_ = Connecting;
  remoteHost_ = RemoteHost;
  // No cache of earlier lookups: a moved host is found at the next connection.
  socket_->connectToHost(QString::fromStdString(RemoteHost), RemotePort, QIODevice::ReadWrite,
                         QAbstractSocket::IPv4Protocol);
}

void cSocket::ConnectEncrypted(const std::string& RemoteHost, std::uint16_t RemotePort) {
  if (status_ != Closed) return;
  DropHandle();
  auto* tls = new QSslSocket();
  Adopt(tls, true);
  status_ = Connecting;
  remoteHost_ = RemoteHost;
  tls->connectToHostEncrypted(QString::fromStdString(RemoteHost), RemotePort, QIODevice::ReadWrite,
                              QAbstractSocket::IPv4Protocol);
}

void cSocket::ConnectTunnel(const std::string& ProxyHost, std::uint16_t ProxyPort) {
  if (status_ != Closed) return;
  DropHandle();
  Adopt(new QSslSocket());
  status_ = Connecting;
  remoteHost_ = ProxyHost;
  socket_->connectToHost(QString::fromStdString(ProxyHost), ProxyPort, QIODevice::ReadWrite,
                         QAbstractSocket::IPv4Protocol);
}

void cSocket::StartEncryption(const std::string& PeerName) {
  auto* tls = qobject_cast<QSslSocket*>(socket_);
  // Ignored for a plain or missing handle, before the tunnel is connected, and when encryption
  // already stands.
  if (tls == nullptr || status_ != Connected || tls->isEncrypted()) return;
  // Nothing goes out until the handshake is done.
  status_ = Connecting;
  // The handle was connected to the proxy, so without this name the certificate would be checked
  // against the proxy's host.
  tls->setPeerVerifyName(QString::fromStdString(PeerName));
  tls->startClientEncryption();
}

bool cSocket::Encrypted() const {
  const auto* tls = qobject_cast<const QSslSocket*>(socket_);
  return tls != nullptr && tls->isEncrypted();
}

void cSocket::Listen(const std::string& LocalIP, std::uint16_t LocalPort) {
  if (status_ != Closed || server_ != nullptr) return;
  QHostAddress address;
  // An IPv6 address parses but is not accepted here, so it too ends up listening on all IPv4
  // addresses.
  if (!address.setAddress(QString::fromStdString(LocalIP)) || address.protocol() != QAbstractSocket::IPv4Protocol) {
    address = QHostAddress::AnyIPv4;
  }
  server_ = new QTcpServer();
  connect(server_, &QTcpServer::newConnection, this, &cSocket::OnNewConnection);
  if (!server_->listen(address, LocalPort)) {
    // The code is read from the server as an argument, before RecordFailure drops it.
    RecordFailure(WsaCode(server_->serverError()), "SockBind error.");
    return;
  }
  status_ = Listening;
}

void cSocket::Accept(cSocket& SocketId) {
  if (status_ != Closed) return;
  QTcpSocket* incoming = SocketId.server_ != nullptr ? SocketId.server_->nextPendingConnection() : nullptr;
  // With no connection waiting, the failure is recorded on this socket and the listening one is
  // left as it is.
  if (incoming == nullptr) {
    RecordFailure(kWsaEWouldBlock, "SockAccept error.");
    return;
  }
  DropHandle();
  Adopt(incoming);
  status_ = Connected;
  // Bytes or a close that came before this socket took the connection.
  if (incoming->bytesAvailable() > 0) {
    // The earlier signal is not repeated, so the handler is queued to run after Accept returns.
    // Data is queued ahead of the close below, keeping their order.
    QMetaObject::invokeMethod(this, &cSocket::OnReadyRead, Qt::QueuedConnection);
  }
  if (incoming->state() != QAbstractSocket::ConnectedState) {
    QMetaObject::invokeMethod(this, &cSocket::OnDisconnected, Qt::QueuedConnection);
  }
}

void cSocket::Send(const ByteString& Data) {
  if (Data.empty()) return;
  if (status_ != Connected) {
    // OnConnected flushes this queue, also after a handshake begun by StartEncryption.
    sendQueue_ += Data;
    return;
  }
  if (socket_->write(Data.data(), static_cast<qint64>(Data.size())) < 0) {
    RecordFailure(WsaCode(socket_->error()), "SockSend error.");
  }
}

void cSocket::Flush() {
  if (sendQueue_.empty() || socket_ == nullptr) return;
  const ByteString queued = std::move(sendQueue_);
  // A moved-from string has no guaranteed content, so it is cleared explicitly.
  sendQueue_.clear();
  if (socket_->write(queued.data(), static_cast<qint64>(queued.size())) < 0) {
    RecordFailure(WsaCode(socket_->error()), "SockSend error.");
  }
}

ByteString cSocket::GetData() {
  ByteString out;
  out.swap(receiveBuffer_);
  return out;
}

// Bytes already received stay available to GetData.
void cSocket::CloseConnection() {
  DropHandle();
  status_ = Closed;
  sendQueue_.clear();
}

std::uint16_t cSocket::LocalPort() const {
  if (server_ != nullptr) return server_->serverPort();
  return socket_ != nullptr ? socket_->localPort() : 0;
}

// Adds the two places where bytes can wait: our queue before the connection and Qt's write buffer
// after it.
std::int64_t cSocket::BytesQueued() const {
  return static_cast<std::int64_t>(sendQueue_.size()) + (socket_ != nullptr ? socket_->bytesToWrite() : 0);
}

void cSocket::OnConnected() {
  status_ = Connected;
  // What was sent before the connection goes out first, ahead of anything
  // the owner sends from its Connect callback.
  Flush();
  // Flush may have failed and closed the socket; the owner then gets the error from the timer
  // instead of a Connect.
  if (status_ != Connected) return;
  listener_.Connect(*this);
}

void cSocket::OnEncrypted() { OnConnected(); }

bool cSocket::ReadAvailable() {
  if (socket_ == nullptr) return false;
  const QByteArray data = socket_->readAll();
  if (data.isEmpty()) return false;
  receiveBuffer_.append(data.constData(), static_cast<std::size_t>(data.size()));
  return true;
}

void cSocket::OnReadyRead() {
  if (!ReadAvailable()) return;
  // Passes the whole buffered amount, not just the new bytes: 100 unread plus 50 new gives 150.
  listener_.DataArrival(*this, BytesBuffered());
}

void cSocket::OnBytesWritten() {
  // Reports only when both buffers are empty, so several Sends may share one SendComplete.
  if (socket_ == nullptr || socket_->bytesToWrite() > 0 || !sendQueue_.empty()) return;
  listener_.SendComplete(*this);
}

void cSocket::OnDisconnected() {
  if (socket_ == nullptr) return;
  // End of stream: whatever came before the close is delivered first.
  if (ReadAvailable()) {
    const std::weak_ptr<bool> alive = alive_;
    listener_.DataArrival(*this, BytesBuffered());
    // The owner may have destroyed this socket or closed it in the callback. The weak pointer is
    // tested first, since socket_ must not be read on a destroyed object.
    if (alive.expired() || socket_ == nullptr) return;
  }
  // The state is settled before the callback, so the owner can connect again from inside it.
  DropHandle();
  status_ = Closed;
  sendQueue_.clear();
  listener_.CloseConnection(*this);
}

void cSocket::OnSocketError() {
  if (socket_ == nullptr) return;
  const QAbstractSocket::SocketError e = socket_->error();
  // The peer's close is reported by OnDisconnected, as a close and not a failure.
  if (e == QAbstractSocket::RemoteHostClosedError) return;
  const char* text = SocketFailureText(e, status_ == Connecting, remoteHost_);
  // Saves bytes still in the handle before RecordFailure aborts it; they wait in the buffer
  // without a DataArrival.
  ReadAvailable();
  RecordFailure(WsaCode(e), text);
}

void cSocket::OnNewConnection() {
  if (server_ == nullptr) return;
  // Passed twice: as the source of the event and as the socket to hand to Accept.
  listener_.ConnectionRequest(*this, *this);
}

}  // namespace vexor
