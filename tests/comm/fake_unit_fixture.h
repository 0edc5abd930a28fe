// A scripted unit for transport tests: hands out given requests and records what happens.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "units/framework/cUnitBase.h"

namespace vexor::test {

class FakeUnit : public cUnitBase {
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
  std::int32_t Index() const override { return 0; }
  std::string Key() const override { return "fake"; }
  bool Locked() const override { return false; }
  void Locked(bool) override {}
  double MemMassEndDate() const override { return 0; }
  std::string MemMassName() const override { return {}; }
  void MemMassName(const std::string&) override {}
  double MemMassStartDate() const override { return 0; }
  bool OnLine() const override { return true; }
  void OnLine(bool) override {}
  std::int32_t Protocol() const override { return 0; }
  void Protocol(std::int32_t) override {}
  std::int32_t TabIndex() const override { return 0; }
  void TabIndex(std::int32_t) override {}
  std::int32_t UnitType() const override { return 0; }
  std::string ConnGetProgressInfo() override { return {}; }
  void GetVars(std::int32_t, double, double) override {}
  bool LoadSettings(const std::string&, const std::string&, std::uint8_t) override { return true; }
  void MemMassSynchronize(const DatabaseProgress&, const std::string&) override {}
  void Terminate() override {}
  void ConnCheckDataSource(bool) override {}
  NextMessage ConnGetNextMessage() override {
    asked.push_back(Clock::now());
    return next;
  }
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override {
    answers.push_back(
        {Response.substr(0, static_cast<std::size_t>(ResponseLength)), ResponseLength, Timeout, Clock::now()});
    return decide(answers.back());
  }
  vexor::VarsGraphPars& VarsGraphPars() override { throw std::logic_error("not used"); }
};

}  // namespace vexor::test
