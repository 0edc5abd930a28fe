// What a transport sees of a unit: its connection settings, statistics and
// status, and the request/answer exchange. A unit that ends tells every
// transport still holding it, so none is left with a dangling client.
#pragma once

#include <cstdint>
#include <string>

#include "common/ByteString.h"
#include "common/ClientHolders.h"
#include "units/framework/ConnStats.h"
#include "units/framework/cConnPars.h"

namespace vexor {

// What ConnGetNextMessage hands the transport.
struct NextMessage {
  ByteString Message;
  // Bytes of the expected reply; 0 or less: no reply, ConnProcessResponse at once.
  std::int32_t ResponseLength = 0;
  // Least milliseconds to wait before sending.
  std::int32_t MessageDelay = 0;
  // The longest valid answer, in bytes: the transport collects no more, nor
  // waits past the time that many bytes take. 0 or less: the reply length
  // and a margin (enough for answers that need no ExtraBytes).
  std::int32_t ResponseLimit = 0;
};

// What ConnProcessResponse tells the transport.
struct ResponseOutcome {
  // Further bytes to wait for (the transport extends the expected length,
  // never past the answer's bounds: reaching them is a time-out).
  std::int32_t ExtraBytes = 0;
  bool Error = false;
  bool Finished = false;
  // This exchange must not be counted in the statistics.
  bool PerformanceVarsLocked = false;
};

class IConnClient_;

// A holder of units (a transport's client list).
using IConnClientHost_ = IClientHolder_<IConnClient_>;

class IConnClient_ {
 public:
  IConnClient_() = default;
  IConnClient_(const IConnClient_&) = delete;
  IConnClient_& operator=(const IConnClient_&) = delete;
  // Detaches from every host still holding the client.
  virtual ~IConnClient_() { hosts_.NotifyDestroyed(*this); }

  // The same record on every call.
  virtual cConnPars& ConnPars() = 0;
  // The next ConnGetNextMessage starts the polling cycle from its beginning.
  virtual void ConnResetProcess() = 0;
  // Read the counters; write adds them (or resets all with ResetStats).
  virtual vexor::ConnStats ConnStats() const = 0;
  virtual void ConnStats(const vexor::ConnStats& stats, bool ResetStats) = 0;
  virtual ConnStatusCode ConnStatus() const = 0;
  virtual void ConnStatus(ConnStatusCode lngNewValue) = 0;
  // Short text for the connection panel.
  virtual std::string ConnGetProgressInfo() = 0;
  // What keeps the unit from storing what it reads, whatever its status (a
  // time reference it waits for); empty when nothing does.
  virtual std::string ConnWaitInfo() { return {}; }
  // Why what the unit reads is not being stored (its file held by another
  // program, a full disk); empty when its last store went through.
  [[nodiscard]] virtual std::string ConnStoreFailure() const { return {}; }
  // Requests counted as errors since the last one answered.
  [[nodiscard]] virtual std::int32_t ConnFailuresInARow() const { return 0; }
  // Units fed from a data source on disk read its new records.
  virtual void ConnCheckDataSource(bool FullReading) = 0;
  // The next request; raises ConnProgress.
  virtual NextMessage ConnGetNextMessage() = 0;
  // Checks and decodes what arrived (Timeout: the reply time-out expired).
  virtual ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength,
                                              bool Timeout) = 0;
  // False while asking the unit would exchange nothing (a refused address, a
  // model it cannot read, an identity still waiting for the user): the
  // transport passes it over without opening its line.
  [[nodiscard]] virtual bool ConnPollable() const { return true; }

  // A host records itself once for each place it holds the client.
  void ConnAttach(IConnClientHost_& host) { hosts_.Attach(host); }
  void ConnDetach(IConnClientHost_& host) { hosts_.Detach(host); }

 private:
  ClientHolders<IConnClient_> hosts_;
};

}  // namespace vexor
