// A unit class that fulfils the unit contract with no device behind it: it
// polls a scripted exchange and keeps its settings in memory.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/StubUnit.h"
#include "units/framework/IFacilityUnit_.h"

namespace vexor::test {

// The settings row the test unit loads, as "Configurações gerais" would hold it.
struct TestUnitRow {
  // Only the low 15 bits survive loading.
  std::int32_t Indice = 0;
  bool Habilitado = true;
  std::string Identificacao;
  std::int32_t Protocolo = 0;
  std::int32_t Conexao = ConnTypeSerial;
  // The port, like the baud rate, delay and timeout below, is held in its stored form;
  // LoadSettings converts each through cConnPars.
  std::int64_t Porta = 0;
  std::int32_t Baud = 9600;
  std::int32_t Delay = 0;
  std::int32_t Timeout = 0;
  std::int32_t ModoDeAcesso = 0;
  double HorarioDeAcesso = 0;
};

// Stands in for a real unit in tests that need the whole contract. Rows are given at construction,
// but the id, key and settings stay empty until LoadSettings finds one of them. The public members
// at the end let a test set the clock and readings, and see which events and billings came out.
class TestUnit : public vexor::test::StubUnit, public IFacilityUnit_ {
 public:
  // The rows of the unit's database, by Id.
  explicit TestUnit(std::map<std::string, TestUnitRow> rows, std::int32_t unitType = 62);
  ~TestUnit() override;

  cConnPars& ConnPars() override;
  // Without this a turn broken off after its first answer would resume at the second request.
  void ConnResetProcess() override { step_ = 0; }
  std::string Id(bool WebId = false) const override;
  std::string Identification() const override { return identification_; }
  // Built from the loaded id, so two units loaded with the same id have the same key.
  std::string Key() const override { return "Test-" + id_; }
  bool Locked() const override { return locked_; }
  // Locking works one way: once true, a later call with false leaves the unit locked.
  void Locked(bool blnNewValue) override { locked_ = locked_ || blnNewValue; }
  std::string MemMassName() const override { return memMassName_; }
  void MemMassName(const std::string& strNewValue) override;
  bool OnLine() const override { return onLine_; }
  void OnLine(bool blnNewValue) override { onLine_ = blnNewValue; }
  std::int32_t TabIndex() const override { return tabIndex_; }
  void TabIndex(std::int32_t lngNewValue) override { tabIndex_ = lngNewValue; }
  std::int32_t UnitType() const override { return unitType_; }
  std::string ConnGetProgressInfo() override { return "Passo " + std::to_string(step_); }
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  // Touches no database; event 9 is its whole effect.
  void MemMassSynchronize(const DatabaseProgress&, const std::string&) override { RaiseUnitEvent(9); }
  void Terminate() override { RaiseUnitEvent(-1); }
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;
  vexor::VarsGraphPars& VarsGraphPars() override;

  bool AddBilling(double BillingDate, const std::string& BillingPars, std::int32_t BillingSync) override;
  const PeriodReadings& PeriodReadingsSet() const override { return periodReadings; }

  // What the test reads back.
  std::vector<std::int32_t> raised;
  // Keyed by the exact date serial, so a second billing for the same date replaces the first.
  std::map<double, StoredBilling> billings;
  // PeriodReadingsSet returns a reference to this member, so a test's changes to it show at once.
  PeriodReadings periodReadings;
  // The clock that ConnClockMs reports moves only when a test changes this value, which keeps
  // timing checks independent of real time.
  double elapsedMs = 0;

 protected:
  // The number is recorded before the base class passes the event on, so a handler that looks at
  // raised already finds it. The arguments are not kept.
  void RaiseUnitEvent(std::int32_t lngEvent, const EventArgs& args = std::int32_t{0}) override {
    raised.push_back(lngEvent);
    cUnitBase::RaiseUnitEvent(lngEvent, args);
  }
  double ConnClockMs() const override { return elapsedMs; }

 private:
  std::map<std::string, TestUnitRow> rows_;
  std::int32_t unitType_;
  std::unique_ptr<cConnPars> connPars_;
  std::unique_ptr<vexor::VarsGraphPars> graphPars_;
  std::string id_;
  std::string identification_;
  std::string memMassName_;
  bool locked_ = false;
  bool onLine_ = false;
  std::int32_t tabIndex_ = 0;
  // Is 0 or 1: the request whose answer is awaited.
  int step_ = 0;
};

}  // namespace vexor::test
