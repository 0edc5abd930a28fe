// The tests act as the transport's client for the legacy units, whose polling
// pairs no transport calls: the adapter puts a pair onto IConnClient_, so the
// real xConnection drives it, and ends a pass after a bounded number of
// answers where the unit itself never says finished.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/ByteString.h"
#include "units/framework/ConnStats.h"
#include "units/framework/IConnClient_.h"
#include "units/framework/cConnPars.h"

namespace vexor::test {

class LegacyPollAdapter : public IConnClient_ {
 public:
  // The pair in the transport's own terms (the analysers, meters and the controller).
  using NextFn = std::function<NextMessage()>;
  using ProcessFn = std::function<ResponseOutcome(const ByteString& Response, std::int32_t ResponseLength, bool Timeout)>;
  // The transducer's pair: the request with the length of its answer, then the
  // verdict on exactly the bytes that arrived.
  using RequestFn = std::function<void(ByteString& Request, std::int32_t& BytesExpected)>;
  using VerdictFn = std::function<void(const ByteString& Data, bool& MessageCorrupted, bool& ProcessFinished)>;

  struct Exchange {
    ByteString Message;
    ByteString Response;  // the bytes that arrived, cut to the length the transport gave
    bool Timeout = false;
    ResponseOutcome Outcome;  // as the unit answered, before the adapter ended a pass
  };

  // A pass ends when the unit says finished or after `passLength` answers.
  LegacyPollAdapter(NextFn next, ProcessFn process, int passLength);
  LegacyPollAdapter(RequestFn request, VerdictFn verdict, int passLength);

  cConnPars& ConnPars() override { return pars_; }
  void ConnResetProcess() override;
  vexor::ConnStats ConnStats() const override { return conn_.Stats(); }
  void ConnStats(const vexor::ConnStats& stats, bool ResetStats) override;
  ConnStatusCode ConnStatus() const override { return conn_.Status(); }
  void ConnStatus(ConnStatusCode lngNewValue) override;
  std::string ConnGetProgressInfo() override { return {}; }
  void ConnCheckDataSource(bool) override {}
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;
  [[nodiscard]] bool ConnPollable() const override { return !Pollable || Pollable(); }

  // Serial line on `port` (see SetSerialPortPath) at 9600 baud with the given reply time-out.
  void UseSerialPort(std::int32_t port, std::int32_t timeoutMs = 3000);

  // What the unit's own reset does, and whether it can be polled at all (both optional).
  std::function<void()> Reset;
  std::function<bool()> Pollable;

  [[nodiscard]] const std::vector<Exchange>& Exchanges() const { return exchanges_; }
  // Passes ended so far, and how many of them the adapter ended for the unit.
  [[nodiscard]] int Passes() const { return passes_; }
  [[nodiscard]] int PassesCut() const { return cut_; }
  [[nodiscard]] int PassLength() const { return passLength_; }

 private:
  NextFn next_;
  ProcessFn process_;
  int passLength_;
  int inPass_ = 0;
  int passes_ = 0;
  int cut_ = 0;
  cConnPars pars_;
  ConnState conn_;
  std::vector<Exchange> exchanges_;
};

}  // namespace vexor::test
