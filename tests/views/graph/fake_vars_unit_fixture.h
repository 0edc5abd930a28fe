// A unit with no device behind it that serves variable sets from tables over
// the registrar's maps, counts its loads, can fail one, and raises the data
// events the graph control follows.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "support/StubUnit.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/VarsGraphPars.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor::graph::test {

class FakeVarsUnit : public vexor::test::StubUnit {
 public:
  FakeVarsUnit() {
    pars_.RedimPars(2);
    for (int k = 0; k <= 2; ++k) {
      pars_.PrefixFactor(k, 1);
      pars_.Ymin(k, 0);
    }
    pars_.Ymax(0, 1000);
    pars_.Prefix(0, "k");
    pars_.Ymax(1, 1);
    pars_.Ymax(2, 100);
    for (int set : {-1, 0, 1, 2, 5, 6}) sets_[set].map = *VexorVarsMap(set);
  }

  // Records of a set, each given as (var id, value) pairs; missing ids are NaN.
  void SetRecords(std::int32_t set, const std::vector<std::map<std::int32_t, double>>& records) {
    Table& t = sets_[set];
    t.all.clear();
    for (const auto& rec : records) {
      std::vector<double> row(t.map.size(), std::nan(""));
      for (std::size_t p = 0; p < t.map.size(); ++p) {
        const auto it = rec.find(t.map[p]);
        if (it != rec.end()) row[p] = it->second;
      }
      t.all.push_back(row);
    }
    if (set == -1) Load(-1, -1e9, 1e9);
  }
  // Another register's layout for a set (records given later follow it).
  void SetMap(std::int32_t set, std::vector<std::int32_t> map) {
    sets_[set].map = std::move(map);
    sets_[set].all.clear();
  }
  void SetUnitType(std::int32_t type) { unitType_ = type; }
  // The unit's file is getting its server's copy back (after a repair).
  void SetRestoring(bool restoring) { restoring_ = restoring; }
  bool ServerRestoreRunning() const override { return restoring_; }
  // A restore running stands for a loss of everything it can still bring back.
  DaoStatus ReadReadingsLoss(ReadingsLoss& out) const override {
    if (restoring_ || lost_) out = {{{0, 1e7, lostAt_, RestoreCause::Repair}}, restoring_, {}};
    return DaoStatus::Ok();
  }
  // Everything lost in a repair at `at` that nothing brings back any more.
  void SetLost(bool lost, double at = 0) {
    lost_ = lost;
    lostAt_ = at;
  }
  void SetCurrent(const std::map<std::int32_t, double>& rec) { SetRecords(-1, {rec}); }
  void FailNextLoad() { failNext_ = true; }
  // Every load of the set fails until another is named (-2: none).
  void FailLoadsOf(std::int32_t set) { failSet_ = set; }
  int GetVarsCalls(std::int32_t set) const {
    const auto it = calls_.find(set);
    return it == calls_.end() ? 0 : it->second;
  }
  int TotalGetVarsCalls() const {
    int n = 0;
    for (const auto& [set, c] : calls_) n += c;
    return n;
  }
  void SetStoredDates(double start, double end) {
    start_ = start;
    end_ = end;
  }
  void RaiseRecordsStored(double from, double to) { RaiseUnitEvent(6, DatePair{from, to}); }
  void RaiseCurrentValues(double t) { RaiseUnitEvent(7, t); }

  cConnPars& ConnPars() override { return *connPars_; }
  std::string Id(bool = false) const override { return "000001"; }
  std::string Identification() const override { return "Teste"; }
  std::string Key() const override { return "Fake-000001"; }
  double MemMassEndDate() const override { return end_; }
  double MemMassStartDate() const override { return start_; }
  std::int32_t UnitType() const override { return unitType_; }
  void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) override {
    ++calls_[VarsSet];
    Load(VarsSet, StartDate, EndDate);
  }
  void Terminate() override { RaiseUnitEvent(-1); }
  vexor::VarsGraphPars& VarsGraphPars() override { return pars_; }
  VarsSetView Vars(std::int32_t VarsSet) override {
    const auto it = sets_.find(VarsSet);
    if (it == sets_.end()) return {};
    const Table& t = it->second;
    return VarsSetView(t.map, t.loaded, t.map.size(), t.ok);
  }
  const DaoStatus& VarsStatus(std::int32_t VarsSet) const override {
    static const DaoStatus ok;
    static const DaoStatus damaged(kDaoErrUnrecognisedFormat, "Formato de banco de dados não reconhecido.");
    const auto it = sets_.find(VarsSet);
    return it == sets_.end() || it->second.ok ? ok : damaged;
  }

 private:
  struct Table {
    std::vector<std::int32_t> map;
    std::vector<std::vector<double>> all;
    std::vector<double> loaded;
    bool ok = false;
  };

  // Interval records carry the end of their interval: a day's are stamped
  // after its midnight up to the next midnight; the others at their start.
  void Load(std::int32_t set, double start, double end) {
    Table& t = sets_[set];
    t.loaded.clear();
    if (failNext_ || set == failSet_) {
      failNext_ = false;
      t.ok = false;
      return;
    }
    for (const auto& row : t.all) {
      const double d = row.empty() ? 0 : row[0];
      const bool in = set == 0 ? (d > start && d <= end) : set == 2 || set == -1 ? true : (d >= start && d < end);
      if (in) t.loaded.insert(t.loaded.end(), row.begin(), row.end());
    }
    t.ok = true;
  }

  vexor::VarsGraphPars pars_;
  std::unique_ptr<cConnPars> connPars_ = std::make_unique<cConnPars>();
  std::map<std::int32_t, Table> sets_;
  std::map<std::int32_t, int> calls_;
  bool failNext_ = false;
  bool lost_ = false;
  double lostAt_ = 0;
  bool restoring_ = false;
  std::int32_t failSet_ = -2;
  std::int32_t unitType_ = 0;
  double start_ = 0;
  double end_ = 0;
};

}  // namespace vexor::graph::test
