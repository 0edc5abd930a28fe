// A member unit that hands over a given period record, for the facility's
// tests and benchmarks.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/StubUnit.h"
#include "units/framework/IFacilityUnit_.h"
#include "units/framework/ServerRestore.h"

namespace vexor::test {

class MemberUnit : public vexor::test::StubUnit, public IFacilityUnit_ {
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
  // What the read of set 4 gives; `record` is handed out whatever it says.
  DaoStatus status;
  bool restoring = false;
  const DaoStatus& VarsStatus(std::int32_t set) const override {
    static const DaoStatus ok;
    return set == 4 ? status : ok;
  }
  bool ServerRestoreRunning() const override { return restoring; }
  // What the unit's file says a loss took; `restoring` stands for a loss of
  // everything, owed to a restore that can run.
  ReadingsLoss loss;
  DaoStatus ReadReadingsLoss(ReadingsLoss& out) const override {
    out = loss;
    if (restoring) out = {{{0, 1e7, 0, RestoreCause::Repair}}, true, {}};
    return DaoStatus::Ok();
  }

  std::string Id(bool) const override { return id_; }
  std::string Identification() const override { return name_; }
  void Rename(std::string name) { name_ = std::move(name); }
  std::string Key() const override { return key_; }
  std::int32_t UnitType() const override { return type; }
  void GetVars(std::int32_t set, double start, double end) override {
    if (set == 4) asked.emplace_back(start, end);
  }
  void Terminate() override { DispatchListenerEvent(ObjectEventCode::Terminate); }

 private:
  std::string key_, id_, name_;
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
