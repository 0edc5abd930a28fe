// A unit that does nothing: every member of the unit contract answers an empty
// or neutral value, so a test's fake unit overrides only what its test drives.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "units/framework/cUnitBase.h"

namespace vexor::test {

// Setters discard their argument and getters return constants, so a value set here is not read
// back. A test that depends on such a round trip must override both halves of the pair.
class StubUnit : public cUnitBase {
 public:
  // Hands out the unit's own member by reference, so changes a caller makes persist for as long as
  // the stub lives.
  cConnPars& ConnPars() override { return stubPars_; }
  void ConnResetProcess() override {}
  std::string Id(bool = false) const override { return {}; }
  std::string Identification() const override { return {}; }
  std::int32_t Index() const override { return 0; }
  std::string Key() const override { return {}; }
  bool Locked() const override { return false; }
  void Locked(bool) override {}
  double MemMassEndDate() const override { return 0; }
  std::string MemMassName() const override { return {}; }
  void MemMassName(const std::string&) override {}
  double MemMassStartDate() const override { return 0; }
  // Stays true even after OnLine(false).
  bool OnLine() const override { return true; }
  void OnLine(bool) override {}
  std::int32_t Protocol() const override { return 0; }
  void Protocol(std::int32_t) override {}
  std::int32_t TabIndex() const override { return 0; }
  void TabIndex(std::int32_t) override {}
  std::int32_t UnitType() const override { return 0; }
  std::string ConnGetProgressInfo() override { return {}; }
  void GetVars(std::int32_t, double, double) override {}
  // Reports success without looking at the arguments, so loading never stops a test.
  bool LoadSettings(const std::string&, const std::string&, std::uint8_t) override { return true; }
  void MemMassSynchronize(const DatabaseProgress&, const std::string&) override {}
  void Terminate() override {}
  void ConnCheckDataSource(bool) override {}
  NextMessage ConnGetNextMessage() override { return {}; }
  ResponseOutcome ConnProcessResponse(const ByteString&, std::int32_t, bool) override { return {}; }
  // A reference needs an object to refer to and the stub keeps none, so a test whose code gets
  // here must override this.
  vexor::VarsGraphPars& VarsGraphPars() override { throw std::logic_error("not used"); }

 private:
  cConnPars stubPars_;
};

}  // namespace vexor::test
