// TCP client transport: polls the units behind one remote host and port over
// one connection, opened for each cycle through the units.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "comm/ISocketEventListener_.h"
#include "comm/xConnectionCycle.h"

namespace vexor {

class cSocket;

class xConnectionTCPClient : public xConnectionCycle, public ISocketEventListener_ {
  Q_OBJECT

 public:
  explicit xConnectionTCPClient(QObject* parent = nullptr);
  ~xConnectionTCPClient() override;

  [[nodiscard]] const std::string& RemoteHost() const { return remoteHost_; }
  void RemoteHost(const std::string& value) { remoteHost_ = value; }
  // -1 while the instance is free; otherwise 0 to 65535, never folded.
  [[nodiscard]] std::int32_t RemotePort() const { return remotePort_; }
  void RemotePort(std::int32_t value) { remotePort_ = (value >= 0 && value <= 65535) ? value : -1; }

  void Terminate() override;

  [[nodiscard]] bool IsConnected() const;

  // Closed before any pause longer than this.
  static constexpr std::int64_t kHoldOpenMs = 1000;
  static constexpr std::int32_t kDefaultTimeoutMs = 30000;
  static constexpr std::int64_t kRetryAfterErrorMs = 100;

 protected:
  void ServeCurrent() override;
  void WriteRequest(const ByteString& request) override;
  void ClosePort() override;
  [[nodiscard]] bool EndsWithoutAnswerAtOnce() const override { return false; }
  [[nodiscard]] std::int64_t PauseWhenUnfinished(bool error) const override;
  void AfterAdvance(bool wrapped, std::int64_t pause) override;
  void AnswerTimedOut() override;
  void CurrentGone() override;

  // ISocketEventListener_
  void Connect(cSocket& SocketPtr) override;
  void ConnectionRequest(cSocket&, cSocket&) override {}
  void CloseConnection(cSocket& SocketPtr) override;
  void DataArrival(cSocket& SocketPtr, std::int32_t BytesBuffered) override;
  void Error(cSocket& SocketPtr, std::int32_t Number, const std::string& Description) override;
  void SendComplete(cSocket& SocketPtr) override;

 private:
  // Connects for the current unit; true when the connection is up already.
  bool ConnOpenSocket();
  void SocketLost();

  std::string remoteHost_;
  std::int32_t remotePort_ = -1;
  std::string connectedHost_;
  std::int32_t connectedPort_ = -1;
  // Waiting for the connection; the answer timer times the connection.
  bool connecting_ = false;
  std::unique_ptr<cSocket> socket_;
};

}  // namespace vexor
