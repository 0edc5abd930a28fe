// A unit with no device behind it whose connection settings, flags and
// progress text the tests set; its status and counters follow the unit rules
// and raise the connection events.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/StubUnit.h"
#include "units/framework/VarsGraphPars.h"

namespace vexor::panels::test {

class PanelUnit : public vexor::test::StubUnit {
 public:
  // Demand in kW with one decimal, power factor with two, as the registrars.
  PanelUnit() {
    graphPars_.RedimPars(1);
    graphPars_.PrefixFactor(0, 0.001);
    graphPars_.Format(0, "#,##0.0");
    graphPars_.Prefix(0, "k");
    graphPars_.PrefixFactor(1, 1);
    graphPars_.Format(1, "0.00");
  }
  ~PanelUnit() override { Terminate(); }

  bool locked = false;
  bool onLine = true;
  std::string progress = "Lendo memória de massa";
  std::int32_t unitType = 0;
  std::string identification = "Teste";

  void Raise(std::int32_t code) { RaiseUnitEvent(code); }

  // A current record laid out in the order of its var ids; event 7 follows.
  void SetCurrent(const std::map<std::int32_t, double>& values) {
    map_.clear();
    record_.clear();
    for (const auto& [id, v] : values) {
      map_.push_back(id);
      record_.push_back(v);
    }
    RaiseUnitEvent(7, 0.0);
  }
  VarsSetView Vars(std::int32_t VarsSet) override {
    if (VarsSet != -1) return {};
    return VarsSetView(map_, record_, map_.size(), true);
  }

  std::string Id(bool = false) const override { return "000001"; }
  std::string Identification() const override { return identification; }
  std::string Key() const override { return "Fake-000001"; }
  bool Locked() const override { return locked; }
  void Locked(bool v) override { locked = v; }
  bool OnLine() const override { return onLine; }
  void OnLine(bool v) override { onLine = v; }
  std::int32_t UnitType() const override { return unitType; }
  std::string ConnGetProgressInfo() override { return progress; }
  void Terminate() override {
    if (!terminated_) {
      terminated_ = true;
      RaiseUnitEvent(-1);
    }
  }
  vexor::VarsGraphPars& VarsGraphPars() override { return graphPars_; }

 protected:
  double ConnClockMs() const override { return 0; }

 private:
  std::vector<std::int32_t> map_;
  std::vector<double> record_;
  vexor::VarsGraphPars graphPars_;
  bool terminated_ = false;
};

}  // namespace vexor::panels::test
