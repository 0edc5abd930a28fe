// The texts of the connection panel and what its button shows and does, from
// what a unit tells of its link; no window involved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "units/framework/ConnStats.h"
#include "units/framework/cConnPars.h"

namespace vexor {

class Unit_;

std::string ConnectionKindText(const cConnPars& pars);
// Why the serial port of a unit last failed to open; empty for other links.
std::string PortFaultOf(const cConnPars& pars);
std::string ConnectionStatusText(std::int32_t status, bool locked, bool onLine);
// Under a port error the line names the device and the system's reason,
// when the transport gave them.
std::string ConnectionProgressText(std::int32_t status, const std::string& progressInfo,
                                   const std::string& portFault = {});
// nowMs on the clock of ConnStats::StartTimestamp.
// What the unit and its transport know beside the status: a wait that keeps
// the unit from storing anything, and requests unanswered one after another.
struct ConnectionState {
  std::int32_t Status = 0;
  bool Locked = false;
  bool OnLine = true;
  std::string ProgressInfo;  // asked of the unit only while connected
  std::string WaitInfo;
  std::string StoreFailure;
  std::string PortFault;
  std::int32_t FailuresInARow = 0;
};
struct ConnectionLines {
  std::string Status;
  std::string Progress;
};
// Unanswered requests in a row from which a connected unit reads as silent.
inline constexpr std::int32_t kSilentAfterFailures = 3;
// A connected unit whose last requests went unanswered: what it showed is
// no longer current.
constexpr bool UnitSilent(std::int32_t status, std::int32_t failuresInARow) {
  return status == ConnStatusConnected && failuresInARow >= kSilentAfterFailures;
}
// The status and progress lines: the status table and the unit's progress
// text, except that a unit polled while it waits says so whatever its
// status, and a connected unit whose requests go unanswered is not shown as
// reading.
ConnectionLines ConnectionLinesFor(const ConnectionState& state);
std::string ConnectionPerformanceText(const ConnStats& stats, bool locked, bool onLine, std::int32_t connType,
                                      double nowMs);
// The last modem call of a dial-up unit.
std::string LastAccessText(const cConnPars& pars);
// The call in progress, or the next one; now as a day serial.
std::string AccessLineText(std::int32_t status, const cConnPars& pars, double now);

// A date as the panel writes it: the user's long date pattern and "  hh:mm".
std::string AccessDateText(double date);

enum class ConnectionAction { None, Connect, Disconnect };

// What the dial-up button reads and whether the access line runs on its
// 1000 ms timer; nothing: both stay as they are.
struct ConnectionButton {
  bool Disconnect = false;  // "&Desconectar", the timer running
};
std::optional<ConnectionButton> ConnectionButtonFor(std::int32_t status);
ConnectionAction ConnectionButtonAction(std::int32_t status);

inline constexpr const char* kConnectText = "&Conectar";
inline constexpr const char* kDisconnectText = "&Desconectar";

}  // namespace vexor
