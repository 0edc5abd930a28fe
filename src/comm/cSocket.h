// One non-blocking TCP socket (outgoing, listening or accepted) on the Qt
// event loop, reporting to its owner through ISocketEventListener_.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

#include "common/ByteString.h"

class QTcpServer;
class QTcpSocket;

namespace vexor {

class ISocketEventListener_;

// The text a socket failure is recorded with. Only a name is ever looked up,
// so a failure to reach a dotted address is a failed connection, never a
// failed lookup, whatever the toolkit calls it.
const char* SocketFailureText(int qtSocketError, bool connecting, const std::string& remoteHost);

class cSocket : public QObject {
  Q_OBJECT

 public:
  enum StatusCode : std::int32_t { Closed = 0, Listening = 1, Connecting = 2, Connected = 3 };

  explicit cSocket(ISocketEventListener_& Listener);
  ~cSocket() override;
  cSocket(const cSocket&) = delete;
  cSocket& operator=(const cSocket&) = delete;

  // Host name or dotted IPv4 address; a name is looked up at every call.
  // Nothing happens unless the socket is closed.
  void Connect(const std::string& RemoteHost, std::uint16_t RemotePort);
  // TLS to the host: its certificate is verified against the system's
  // authorities and RemoteHost; Connect is reported once encryption stands.
  void ConnectEncrypted(const std::string& RemoteHost, std::uint16_t RemotePort);
  // In the clear to a proxy, able to turn to TLS inside the tunnel later.
  void ConnectTunnel(const std::string& ProxyHost, std::uint16_t ProxyPort);
  // Starts TLS on a tunnel, verifying the certificate against PeerName;
  // Connect is reported again once encryption stands.
  void StartEncryption(const std::string& PeerName);
  [[nodiscard]] bool Encrypted() const;
  // LocalIP that is not a dotted address listens on every local address.
  // Port 0 takes a free port (see LocalPort). Nothing happens unless closed.
  void Listen(const std::string& LocalIP, std::uint16_t LocalPort);
  // Takes the oldest waiting connection of the listening socket SocketId.
  void Accept(cSocket& SocketId);
  // Queues the bytes; they go out once connected.
  void Send(const ByteString& Data);
  // Hands out and empties the receive buffer.
  [[nodiscard]] ByteString GetData();
  // Closes without a callback; the send queue is dropped so that nothing of
  // this connection goes out on the next one.
  void CloseConnection();

  [[nodiscard]] std::int32_t Status() const { return status_; }
  // Port actually listened on, for a Listen with port 0.
  [[nodiscard]] std::uint16_t LocalPort() const;
  [[nodiscard]] std::int32_t ErrorNumber() const { return errorNumber_; }
  [[nodiscard]] const std::string& ErrorDescription() const { return errorDescription_; }
  [[nodiscard]] std::int32_t BytesBuffered() const { return static_cast<std::int32_t>(receiveBuffer_.size()); }
  // Bytes given to Send and not yet handed to the network.
  [[nodiscard]] std::int64_t BytesQueued() const;

  // Called by the manager's error timer: reports a pending failure once.
  void ReportPendingError();

 private:
  void Adopt(QTcpSocket* socket, bool reportWhenEncrypted = false);
  void DropHandle();
  void RecordFailure(std::int32_t number, const char* description);
  void OnConnected();
  void OnEncrypted();
  void OnReadyRead();
  void OnBytesWritten();
  void OnDisconnected();
  void OnSocketError();
  void OnNewConnection();
  bool ReadAvailable();
  void Flush();

  ISocketEventListener_& listener_;
  QTcpSocket* socket_ = nullptr;
  QTcpServer* server_ = nullptr;
  std::string remoteHost_;  // of the last connection begun
  std::int32_t status_ = Closed;
  ByteString receiveBuffer_;
  // Bytes given to Send before the connection was made.
  ByteString sendQueue_;
  std::int32_t errorNumber_ = 0;
  std::string errorDescription_;
  // Lets a handler notice that the owner destroyed this socket in a callback.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vexor
