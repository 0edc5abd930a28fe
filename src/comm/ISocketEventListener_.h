// What the owner of a socket is told: the six socket callbacks, in their order.
#pragma once

#include <cstdint>
#include <string>

namespace vexor {

class cSocket;

// Every SocketPtr is the reporting socket; owners compare it with their own.
class ISocketEventListener_ {
 public:
  virtual ~ISocketEventListener_() = default;

  // The outgoing connection is made.
  virtual void Connect(cSocket& SocketPtr) = 0;
  // A listening socket has a connection waiting; SocketId is the listening
  // socket, to be handed to Accept of a fresh socket.
  virtual void ConnectionRequest(cSocket& SocketPtr, cSocket& SocketId) = 0;
  // The peer closed the connection; the socket is closed already and every
  // byte that came before the close has been reported by DataArrival.
  virtual void CloseConnection(cSocket& SocketPtr) = 0;
  // BytesBuffered: bytes now waiting in the receive buffer.
  virtual void DataArrival(cSocket& SocketPtr, std::int32_t BytesBuffered) = 0;
  // Number: the Windows Sockets error code; Description: the short English text.
  virtual void Error(cSocket& SocketPtr, std::int32_t Number, const std::string& Description) = 0;
  // Every queued byte has been handed to the network.
  virtual void SendComplete(cSocket& SocketPtr) = 0;
};

}  // namespace vexor
