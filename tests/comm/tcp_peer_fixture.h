// A scripted device on loopback TCP for transport tests: answers each
// request it receives with a reply the test chooses, and counts connections.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <string>
#include <vector>

namespace vexor::test {

class TcpPeer {
 public:
  // reply(request) gives the bytes to send back (empty: stay silent).
  explicit TcpPeer(std::function<std::string(const std::string&)> reply) : reply_(std::move(reply)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        ++accepted;
        open.push_back(s);
        QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
          const std::string got = s->readAll().toStdString();
          requests.push_back(got);
          const std::string answer = reply_(got);
          if (!answer.empty()) s->write(answer.data(), static_cast<qint64>(answer.size()));
        });
        QObject::connect(s, &QTcpSocket::disconnected, [this, s] {
          ++closed;
          std::erase(open, s);
          s->deleteLater();
        });
      }
    });
  }
  [[nodiscard]] std::uint16_t Port() const { return server_.serverPort(); }

  int accepted = 0;
  int closed = 0;
  std::vector<QTcpSocket*> open;
  std::vector<std::string> requests;

 private:
  std::function<std::string(const std::string&)> reply_;
  QTcpServer server_;
};

}  // namespace vexor::test
