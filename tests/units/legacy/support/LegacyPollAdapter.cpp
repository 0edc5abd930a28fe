// The legacy polling pairs on the transport's client interface.
#include "units/legacy/support/LegacyPollAdapter.h"

#include <algorithm>
#include <utility>

namespace vexor::test {

// Puts a pair of polling callbacks behind the transport's client interface, logs the traffic and
// bounds the length of a pass. The request/verdict constructor wraps its callbacks into the
// next/process shape, so both kinds run through the same two methods. ConnGetNextMessage opens an
// exchange and ConnProcessResponse fills in the last one opened, so a request has to come before
// its answer. A pass length below 1 is raised to 1.
LegacyPollAdapter::LegacyPollAdapter(NextFn next, ProcessFn process, int passLength)
    : next_(std::move(next)), process_(std::move(process)), passLength_(std::max(1, passLength)) {}

LegacyPollAdapter::LegacyPollAdapter(RequestFn request, VerdictFn verdict, int passLength)
    : LegacyPollAdapter(
          [request = std::move(request)] {
            NextMessage m;
            request(m.Message, m.ResponseLength);
            return m;
          },
          [verdict = std::move(verdict)](const ByteString& Response, std::int32_t ResponseLength, bool) {
            // The verdict judges the data alone: a negative length becomes an empty string, a
            // length past the end is cut by substr, and the time-out flag is not passed on.
            const ByteString data = Response.substr(0, static_cast<std::size_t>(std::max(0, ResponseLength)));
            bool corrupted = false;
            // A verdict that leaves this flag untouched ends the pass after one answer.
            bool finished = true;
            verdict(data, corrupted, finished);
            ResponseOutcome out;
            out.Error = corrupted;
            out.Finished = finished;
            return out;
          },
          passLength) {}

void LegacyPollAdapter::ConnResetProcess() {
  // Clears the count of the running pass alone; the pass totals and the logged exchanges live on
  // across resets.
  inPass_ = 0;
  if (Reset) Reset();
}

void LegacyPollAdapter::ConnStats(const vexor::ConnStats& stats, bool ResetStats) {
  conn_.WriteStats(stats, ResetStats, [](std::int32_t) {});
}

void LegacyPollAdapter::ConnStatus(ConnStatusCode lngNewValue) {
  conn_.WriteStatus(lngNewValue, pars_.ConnType, 0, [](std::int32_t) {});
}

NextMessage LegacyPollAdapter::ConnGetNextMessage() {
  NextMessage m = next_();
  // The answer fields stay empty until ConnProcessResponse completes this entry, so a request that
  // got no answer is still logged.
  exchanges_.push_back(Exchange{m.Message, {}, false, {}});
  return m;
}

ResponseOutcome LegacyPollAdapter::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength,
                                                       bool Timeout) {
  ResponseOutcome out = process_(Response, ResponseLength, Timeout);
  // An answer with no logged request is not recorded, yet it still counts towards the bound below.
  if (!exchanges_.empty()) {
    Exchange& e = exchanges_.back();
    e.Response = Response.substr(0, static_cast<std::size_t>(std::clamp<std::int32_t>(
                                        ResponseLength, 0, static_cast<std::int32_t>(Response.size()))));
    e.Timeout = Timeout;
    e.Outcome = out;
  }
  ++inPass_;
  // With a pass length of 4, three unfinished answers go through unchanged and the fourth comes
  // back as finished and counts as cut. If the unit finishes on the fourth by itself, the pass is
  // not a cut one.
  if (!out.Finished && inPass_ >= passLength_) {
    out.Finished = true;
    ++cut_;
  }
  if (out.Finished) {
    // The next pass gets the full bound again.
    inPass_ = 0;
    ++passes_;
  }
  return out;
}

void LegacyPollAdapter::UseSerialPort(std::int32_t port, std::int32_t timeoutMs) {
  pars_.ConnType = ConnTypeSerial;
  pars_.Port = port;
  pars_.Baudrate = 9600;
  pars_.Timeout = timeoutMs;
}

}  // namespace vexor::test
