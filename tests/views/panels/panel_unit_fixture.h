// A unit with no device behind it whose connection settings, flags and
// progress text the tests set; its status and counters follow the unit rules
// and raise the connection events.
#pragma once

#include <string>

#include "units/framework/VarsGraphPars.h"
#include "units/framework/cUnitBase.h"

namespace vexor::panels::test {

class PanelUnit : public cUnitBase {
 public:
  ~PanelUnit() override { Terminate(); }

  bool locked = false;
  bool onLine = true;
  std::string progress = "Lendo memória de massa";
  std::int32_t unitType = 0;

  void Raise(std::int32_t code) { RaiseUnitEvent(code); }

  cConnPars& ConnPars() override { return pars_; }
  void ConnResetProcess() override {}
  std::string Id(bool = false) const override { return "000001"; }
  std::string Identification() const override { return "Teste"; }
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
  cConnPars pars_;
  vexor::VarsGraphPars graphPars_;
  bool terminated_ = false;
};

}  // namespace vexor::panels::test
