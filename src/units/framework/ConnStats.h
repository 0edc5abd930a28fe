// A unit's connection counters and connection status, and what writing them does.
#pragma once

#include <cstdint>
#include <functional>

namespace vexor {

// Counters since StartTimestamp (milliseconds of ElapsedMilliseconds).
struct ConnStats {
  double Attempts = 0;
  double Errors = 0;
  double BytesSent = 0;
  double BytesReceived = 0;
  double StartTimestamp = 0;
};

// Values of ConnStatus; the numbers are those stored and shown.
enum ConnStatusCode : std::int32_t {
  ConnStatusIdle = 0,
  ConnStatusConnecting = 1,
  ConnStatusConnected = 2,
  ConnStatusPortError = -1,   // "COMM ERROR"
  ConnStatusNoDialTone = -2,  // "NO DIALTONE"
  ConnStatusLineBusy = -3,    // "LINE BUSY"
  ConnStatusNoAnswer = -4,    // "NO ANSWER"
  ConnStatusNoCarrier = -5,   // "NO CARRIER"
};

// Keeps ConnStats and ConnStatus for a unit class and applies the write rules;
// the unit passes how it raises its object events (code, EventArgs 0).
class ConnState {
 public:
  using RaiseEvent = std::function<void(std::int32_t code)>;

  const ConnStats& Stats() const { return stats_; }
  ConnStatusCode Status() const { return status_; }
  // Requests counted as errors since the last one answered: a line gone
  // silent shows here while the status still reads connected.
  std::int32_t FailuresInARow() const { return failuresInARow_; }

  // ResetStats zeroes all five; otherwise the counts are added and the start
  // replaced only by a value above -1. Either way ConnStatsChanged is raised.
  void WriteStats(const ConnStats& given, bool ResetStats, const RaiseEvent& raise);

  // Same value: nothing. Connected on a modem unit restarts the counters for
  // this call (ConnStatsChanged first); on other lines it only sets a start
  // still at 0. Then the value is stored and ConnStatusChanged, ConnProgress
  // are raised in that order.
  void WriteStatus(ConnStatusCode lngNewValue, std::int32_t connType, double elapsedMs, const RaiseEvent& raise);

 private:
  void ResetFailures() {
    failuresInARow_ = 0;
    requestPending_ = false;
  }
  ConnStats stats_;
  ConnStatusCode status_ = ConnStatusIdle;
  std::int32_t failuresInARow_ = 0;
  // A request counted and no error after it yet: the transport counts the
  // request first and its error, if any, in a second write.
  bool requestPending_ = false;
};

}  // namespace vexor
