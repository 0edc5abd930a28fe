// A scripted unit for transport tests: hands out given requests and records what happens.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "units/framework/Unit_.h"

namespace vexor::test {

class FakeUnit : public Unit_ {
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
  vexor::ConnStats stats;
  std::int32_t status = 0;
  std::vector<std::int32_t> statusHistory;
  std::vector<Clock::time_point> asked;
  std::vector<Answer> answers;
  int resets = 0;

  cConnPars& ConnPars() override { return pars; }
  void ConnResetProcess() override { ++resets; }
  vexor::ConnStats ConnStats() const override { return stats; }
  void ConnStats(const vexor::ConnStats& s, bool ResetStats) override {
    if (ResetStats) {
      stats = {};
      return;
    }
    stats.Attempts += s.Attempts;
    stats.Errors += s.Errors;
    stats.BytesSent += s.BytesSent;
    stats.BytesReceived += s.BytesReceived;
    if (s.StartTimestamp > -1) stats.StartTimestamp = s.StartTimestamp;
  }
  std::int32_t ConnStatus() const override { return status; }
  void ConnStatus(std::int32_t v) override {
    if (v == status) return;
    status = v;
    statusHistory.push_back(v);
  }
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
  void* VarsPtr(std::int32_t) override { return nullptr; }
  const void* VarsMapPtr(std::int32_t) override { return nullptr; }
  void ConnCheckDataSource(bool) override {}
  NextMessage ConnGetNextMessage() override {
    asked.push_back(Clock::now());
    return next;
  }
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength,
                                      bool Timeout) override {
    answers.push_back({Response.substr(0, static_cast<std::size_t>(ResponseLength)), ResponseLength,
                       Timeout, Clock::now()});
    return decide(answers.back());
  }
  vexor::VarsGraphPars& VarsGraphPars() override { throw std::logic_error("not used"); }
};

}  // namespace vexor::test
