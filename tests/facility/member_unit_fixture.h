// A member unit that hands over a given period record, for the facility's
// tests and benchmarks.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "units/framework/IFacilityUnit_.h"
#include "units/framework/cUnitBase.h"

namespace vexor::test {

class MemberUnit : public cUnitBase, public IFacilityUnit_ {
 public:
  MemberUnit(std::string key, std::string id, std::string name)
      : key_(std::move(key)), id_(std::move(id)), name_(std::move(name)) {}

  struct Billing {
    double date;
    std::string text;
    std::int32_t sync;
  };
  PeriodReadings record;
  std::vector<std::pair<double, double>> asked;
  std::int32_t type = 62;
  // What AddBilling was handed, and what it answers.
  std::vector<Billing> billings;
  bool stores = true;

  bool AddBilling(double date, const std::string& text, std::int32_t sync) override {
    billings.push_back({date, text, sync});
    return stores;
  }
  const PeriodReadings& PeriodReadingsSet() const override { return record; }

  cConnPars& ConnPars() override { return pars_; }
  void ConnResetProcess() override {}
  std::string Id(bool) const override { return id_; }
  std::string Identification() const override { return name_; }
  void Rename(std::string name) { name_ = std::move(name); }
  std::int32_t Index() const override { return 0; }
  std::string Key() const override { return key_; }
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
  std::int32_t UnitType() const override { return type; }
  std::string ConnGetProgressInfo() override { return {}; }
  void GetVars(std::int32_t set, double start, double end) override {
    if (set == 4) asked.emplace_back(start, end);
  }
  bool LoadSettings(const std::string&, const std::string&, std::uint8_t) override { return true; }
  void MemMassSynchronize(const DatabaseProgress&, const std::string&) override {}
  void Terminate() override { DispatchListenerEvent(ObjectEventCode::Terminate); }
  void ConnCheckDataSource(bool) override {}
  NextMessage ConnGetNextMessage() override { return {}; }
  ResponseOutcome ConnProcessResponse(const ByteString&, std::int32_t, bool) override { return {}; }
  vexor::VarsGraphPars& VarsGraphPars() override { throw std::logic_error("not used"); }

 private:
  std::string key_, id_, name_;
  cConnPars pars_;
};

// A period record: the readings and the interval consumptions, in Wh.
inline PeriodReadings Record(double first, double last, std::vector<double> intervals, double start = 0,
                             double end = 0) {
  PeriodReadings r;
  r.StartDate = start;
  r.EndDate = end;
  r.StartReading = first;
  r.EndReading = last;
  r.IntervalPresent.assign(intervals.size(), true);
  r.IntervalEnergy = std::move(intervals);
  return r;
}

}  // namespace vexor::test
