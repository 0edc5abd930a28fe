// Helpers for socket tests: run the event loop until a condition holds, and
// a listener that records every callback in order.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <string>
#include <vector>

#include "comm/ISocketEventListener_.h"
#include "comm/cSocket.h"
#include "comm/modSocketManager.h"
#include "support/EventLoopWait.h"

namespace vexor::test {

struct RecordingListener : ISocketEventListener_ {
  std::vector<std::string> events;
  std::string received;
  std::int32_t errorNumber = 0;
  std::string errorText;
  std::function<void(cSocket&)> onConnect;
  std::function<void(cSocket&, cSocket&)> onRequest;
  std::function<void(cSocket&)> onClose;

  void Connect(cSocket& s) override {
    events.push_back("connect");
    if (onConnect) onConnect(s);
  }
  void ConnectionRequest(cSocket& s, cSocket& id) override {
    events.push_back("request");
    if (onRequest) onRequest(s, id);
  }
  void CloseConnection(cSocket& s) override {
    events.push_back("close");
    if (onClose) onClose(s);
  }
  void DataArrival(cSocket& s, std::int32_t) override {
    events.push_back("data");
    received += s.GetData();
  }
  void Error(cSocket&, std::int32_t n, const std::string& d) override {
    events.push_back("error");
    errorNumber = n;
    errorText = d;
  }
  void SendComplete(cSocket&) override { events.push_back("sent"); }

  [[nodiscard]] bool Has(const std::string& e) const {
    for (const auto& x : events)
      if (x == e) return true;
    return false;
  }
};

// Starts the socket manager before the fixture's transports make their sockets.
struct SocketManagerStarted {
  SocketManagerStarted() { SocketManagerInit(); }
};

// A port on loopback that nothing listens on (taken and released at once).
inline std::uint16_t UnusedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const std::uint16_t p = s.serverPort();
  s.close();
  return p;
}

}  // namespace vexor::test
