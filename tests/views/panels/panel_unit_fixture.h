// A unit with no device behind it whose connection settings, flags and
// progress text the tests set; its status and counters follow the unit rules
// and raise the connection events.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "units/framework/VarsGraphPars.h"
#include "units/framework/cUnitBase.h"

namespace vexor::panels::test {

class PanelUnit : public cUnitBase {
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

  cConnPars& ConnPars() override { return pars_; }
  void ConnResetProcess() override {}
  std::string Id(bool = false) const override { return "000001"; }
  std::string Identification() const override { return identification; }
  std::int32_t Index() const override { return 0; }
  std::string Key() const override { return "Fake-000001"; }
  bool Locked() const override { return locked; }
  void Locked(bool v) override { locked = v; }
  double MemMassEndDate() const override { return 0; }
  std::string MemMassName() const override { return {}; }
  void MemMassName(const std::string&) override {}
  double MemMassStartDate() const override { return 0; }
  bool OnLine() const override { return onLine; }
  void OnLine(bool v) override { onLine = v; }
  std::int32_t Protocol() const override { return 0; }
  void Protocol(std::int32_t) override {}
  std::int32_t TabIndex() const override { return 0; }
  void TabIndex(std::int32_t) override {}
  std::int32_t UnitType() const override { return unitType; }
  std::string ConnGetProgressInfo() override { return progress; }
  void GetVars(std::int32_t, double, double) override {}
  bool LoadSettings(const std::string&, const std::string&, std::uint8_t) override { return true; }
  void MemMassSynchronize(const DatabaseProgress&, const std::string&) override {}
  void Terminate() override {
    if (!terminated_) {
      terminated_ = true;
      RaiseUnitEvent(-1);
    }
  }
  void ConnCheckDataSource(bool) override {}
  NextMessage ConnGetNextMessage() override { return {}; }
  ResponseOutcome ConnProcessResponse(const ByteString&, std::int32_t, bool) override { return {}; }
  vexor::VarsGraphPars& VarsGraphPars() override { return graphPars_; }

 protected:
  double ConnClockMs() const override { return 0; }

 private:
  std::vector<std::int32_t> map_;
  std::vector<double> record_;
  cConnPars pars_;
  vexor::VarsGraphPars graphPars_;
  bool terminated_ = false;
};

}  // namespace vexor::panels::test
