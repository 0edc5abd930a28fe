// Write rules of the connection counters and status.
#include "units/framework/ConnStats.h"

#include "common/EventHandler.h"
#include "units/framework/cConnPars.h"

namespace vexor {

namespace {
constexpr std::int32_t kConnStatusChanged = ObjectEventCode::ConnStatusChanged;
constexpr std::int32_t kConnProgress = ObjectEventCode::ConnProgress;
constexpr std::int32_t kConnStatsChanged = ObjectEventCode::ConnStatsChanged;
}  // namespace

void ConnState::WriteStats(const ConnStats& given, bool ResetStats, const RaiseEvent& raise) {
  // On a reset the counts in given are dropped, not added.
  if (ResetStats) {
    stats_ = ConnStats{};
    ResetFailures();
  } else {
    if (given.Attempts > given.Errors && given.Errors > 0) {
      // A batch with answers in it: the line is not silent.
      ResetFailures();
    } else if (given.Errors > 0) {
      // Nothing in this batch shows an answer, so all its errors extend the run, and the open
      // request is settled.
      failuresInARow_ += static_cast<std::int32_t>(given.Errors);
      requestPending_ = false;
    } else if (given.Attempts > 0) {
      // The request before this one had no error: it was answered.
      if (requestPending_) failuresInARow_ = 0;
      // Whether this request is answered shows at a later call: an error alone adds to the run,
      // another attempt without one ends it.
      requestPending_ = true;
    }
    stats_.Attempts += given.Attempts;
    stats_.Errors += given.Errors;
    stats_.BytesSent += given.BytesSent;
    stats_.BytesReceived += given.BytesReceived;
    // -1 or less leaves the start time as it was.
    if (given.StartTimestamp > -1) stats_.StartTimestamp = given.StartTimestamp;
  }
  if (raise) raise(kConnStatsChanged);
}

void ConnState::WriteStatus(ConnStatusCode lngNewValue, std::int32_t connType, double elapsedMs,
                            const RaiseEvent& raise) {
  if (lngNewValue == status_) return;
  if (lngNewValue == ConnStatusConnected) {
    // A modem connection starts its counts anew; other kinds keep theirs and set the start time if
    // it is still 0.
    if (connType == ConnTypeModem) {
      stats_ = ConnStats{};
      ResetFailures();
      stats_.StartTimestamp = elapsedMs;
      if (raise) raise(kConnStatsChanged);
    } else if (stats_.StartTimestamp == 0) {
      stats_.StartTimestamp = elapsedMs;
    }
  }
  // Stored before the status events, so a handler reading the state meets the new code.
  status_ = lngNewValue;
  if (raise) {
    raise(kConnStatusChanged);
    raise(kConnProgress);
  }
}

}  // namespace vexor
