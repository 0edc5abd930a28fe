// Carries a device's pseudo-terminal over loopback TCP, so that a simulator
// on a serial line can be reached by the TCP transports: either serving the
// line on a port (the device as a TCP server) or dialling out to a port (the
// device connecting to us).
#pragma once

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <string>

namespace vexor::test {

class PtyTcpBridge {
 public:
  // The device answers on a loopback port (Port()) for one connection at a time.
  static std::unique_ptr<PtyTcpBridge> Serve(const std::string& pty) {
    std::unique_ptr<PtyTcpBridge> b(new PtyTcpBridge(pty));
    b->server_ = std::make_unique<QTcpServer>();
    b->server_->listen(QHostAddress::LocalHost, 0);
    QObject::connect(b->server_.get(), &QTcpServer::newConnection, [p = b.get()] {
      while (QTcpSocket* s = p->server_->nextPendingConnection()) p->Attach(s);
    });
    return b;
  }
  // The device connects to `port` and connects again whenever it is dropped.
  static std::unique_ptr<PtyTcpBridge> Dial(const std::string& pty, std::uint16_t port) {
    std::unique_ptr<PtyTcpBridge> b(new PtyTcpBridge(pty));
    b->dialPort_ = port;
    b->redial_.setSingleShot(true);
    QObject::connect(&b->redial_, &QTimer::timeout, [p = b.get()] { p->DialNow(); });
    b->DialNow();
    return b;
  }
  ~PtyTcpBridge() {
    if (tcp_ != nullptr) tcp_->disconnect();
    redial_.stop();
  }

  [[nodiscard]] bool IsOpen() const { return line_.isOpen(); }
  [[nodiscard]] std::uint16_t Port() const { return server_ ? server_->serverPort() : 0; }
  [[nodiscard]] int Connections() const { return connections_; }

 private:
  explicit PtyTcpBridge(const std::string& pty) {
    line_.setPortName(QString::fromStdString(pty));
    if (line_.open(QIODevice::ReadWrite)) {
      line_.clear();
      QObject::connect(&line_, &QSerialPort::readyRead, [this] {
        const QByteArray data = line_.readAll();
        if (tcp_ != nullptr && tcp_->state() == QAbstractSocket::ConnectedState) tcp_->write(data);
      });
    }
  }
  void Attach(QTcpSocket* s) {
    if (tcp_ != nullptr) {
      tcp_->disconnect();
      tcp_->deleteLater();
    }
    tcp_ = s;
    ++connections_;
    line_.clear();
    QObject::connect(s, &QTcpSocket::readyRead, [this, s] { line_.write(s->readAll()); });
    QObject::connect(s, &QTcpSocket::disconnected, [this, s] {
      if (tcp_ == s) tcp_ = nullptr;
      s->deleteLater();
      if (dialPort_ != 0) redial_.start(50);
    });
  }
  void DialNow() {
    auto* s = new QTcpSocket(&owner_);
    QObject::connect(s, &QTcpSocket::connected, [this, s] { Attach(s); });
    QObject::connect(s, &QTcpSocket::errorOccurred, [this, s](QAbstractSocket::SocketError e) {
      if (e == QAbstractSocket::RemoteHostClosedError || tcp_ == s) return;
      s->deleteLater();
      redial_.start(50);
    });
    s->connectToHost(QHostAddress::LocalHost, dialPort_);
  }

  // Parent of the dialled sockets, which end with the bridge.
  QObject owner_;
  QSerialPort line_;
  std::unique_ptr<QTcpServer> server_;
  QTcpSocket* tcp_ = nullptr;
  std::uint16_t dialPort_ = 0;
  QTimer redial_;
  int connections_ = 0;
};

}  // namespace vexor::test
