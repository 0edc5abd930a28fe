// The program-wide registry of sockets and the shared timer that reports
// socket failures from a later turn of the event loop.
#pragma once

#include <memory>
#include <vector>

namespace vexor {

class cSocket;
class ISocketEventListener_;

// Starts the manager: from now on failures are reported by its error timer.
void SocketManagerInit();
void SocketManagerTerminate();
[[nodiscard]] bool SocketManagerStarted();

// A new socket reporting to Listener; the caller owns it.
[[nodiscard]] std::unique_ptr<cSocket> SocketCreate(ISocketEventListener_& Listener);

// Entered by every socket at creation and taken out when it ends.
void SocketRegister(cSocket* SocketPtr);
void SocketUnregister(const cSocket* SocketPtr);

// Sockets alive now, in order of creation.
[[nodiscard]] const std::vector<cSocket*>& SocketRegistry();

// Asks for a report of pending failures at the next turn of the event loop.
void SocketManagerArmErrorTimer();

// Windows Sockets error codes the sockets report.
inline constexpr int kWsaEAccess = 10013;
inline constexpr int kWsaEInval = 10022;
inline constexpr int kWsaEWouldBlock = 10035;
inline constexpr int kWsaEAddrInUse = 10048;
inline constexpr int kWsaEAddrNotAvail = 10049;
inline constexpr int kWsaENetDown = 10050;
inline constexpr int kWsaENetUnreach = 10051;
inline constexpr int kWsaEConnReset = 10054;
inline constexpr int kWsaENoBufs = 10055;
inline constexpr int kWsaETimedOut = 10060;
inline constexpr int kWsaEConnRefused = 10061;
inline constexpr int kWsaHostNotFound = 11001;

}  // namespace vexor
