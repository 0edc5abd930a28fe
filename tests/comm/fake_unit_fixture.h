// A scripted unit for transport tests: hands out given requests and records what happens.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/StubUnit.h"

namespace vexor::test {

class FakeUnit : public vexor::test::StubUnit {
 public:
  using Clock = std::chrono::steady_clock;
  struct Answer {
    ByteString bytes;
    std::int32_t length;
    bool timeout;
    Clock::time_point at;
  };

  // What the next ConnGetNextMessage returns and what ConnProcessResponse answers.
  NextMessage next;
  std::function<ResponseOutcome(const Answer&)> decide = [](const Answer&) {
    ResponseOutcome o;
    o.Finished = true;
    return o;
  };

  // A framed protocol waiting for its end flag: always one byte more, and a
  // failed exchange ending the pass at a time-out.
  static ResponseOutcome MoreUntilTimeout(const Answer& answer) {
    ResponseOutcome o;
    if (answer.timeout) {
      o.Error = true;
      o.Finished = true;
    } else {
      o.ExtraBytes = 1;
    }
    return o;
  }

  cConnPars pars;
  std::vector<std::int32_t> statusHistory;
  std::vector<Clock::time_point> asked;
  std::vector<Answer> answers;
  int resets = 0;
  // What ConnPollable answers.
  bool pollable = true;

  cConnPars& ConnPars() override { return pars; }
  void ConnResetProcess() override { ++resets; }
  void ConnStatus(ConnStatusCode v) override {
    if (v == ConnStatus()) return;
    cUnitBase::ConnStatus(v);
    statusHistory.push_back(v);
  }
  using cUnitBase::ConnStatus;
  bool ConnPollable() const override { return pollable; }
  std::string Id(bool) const override { return "fake"; }
  std::string Identification() const override { return "fake"; }
  std::string Key() const override { return "fake"; }
  NextMessage ConnGetNextMessage() override {
    asked.push_back(Clock::now());
    return next;
  }
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override {
    answers.push_back(
        {Response.substr(0, static_cast<std::size_t>(ResponseLength)), ResponseLength, Timeout, Clock::now()});
    return decide(answers.back());
  }
};

}  // namespace vexor::test
