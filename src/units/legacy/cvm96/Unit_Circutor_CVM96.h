// The Circutor CVM96 power analyser (unit type 10). The unit factory does not
// create it; its owner gives it identity and settings through the class
// members and its database through MemMassName. Of the unit contract it
// answers the unit type, the settings load (which loads nothing) and the
// polling pair; the rest are empty answers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/cUnitBase.h"
#include "common/ClassEvent.h"
#include "units/legacy/LegacyUnitCommon.h"
#include "units/legacy/cvm96/CVM96Polling.h"
#include "units/legacy/cvm96/CVM96Record.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor {

using CVM96Permissions = LegacyPermissions;

// Per quantity group: voltages, currents, powers (demands), power factors.
using CVM96GroupUnits = std::array<std::int32_t, 4>;
using CVM96GroupLimits = std::array<float, 4>;

class Unit_Circutor_CVM96 : public cUnitBase {
 public:
  Unit_Circutor_CVM96() = default;
  ~Unit_Circutor_CVM96() override = default;

  // Unit contract.
  // Created with the unit: a transport always finds a record.
  cConnPars& ConnPars() override { return connPars_; }
  void ConnResetProcess() override { polling_.ResetProcess(); }
  std::string Id(bool WebId = false) const override { return WebId ? std::string() : id_; }
  std::string Identification() const override { return identification_; }
  std::int32_t Index() const override { return index_; }
  std::string Key() const override { return {}; }
  bool Locked() const override { return web_.Locked; }
  void Locked(bool blnNewValue) override { web_.Locked = blnNewValue; }
  double MemMassEndDate() const override { return endDate_; }
  std::string MemMassName() const override { return memMassName_; }
  // Stores the path, then reads "Data" of the first and last "Medições" rows
  // (an empty table keeps both dates) and the last connection-log row; a
  // failure is kept in MemMassStatus() with the path stored.
  void MemMassName(const std::string& strNewValue) override;
  double MemMassStartDate() const override { return startDate_; }
  bool OnLine() const override { return false; }
  void OnLine(bool) override {}
  std::int32_t Protocol() const override { return 0; }
  void Protocol(std::int32_t) override {}
  std::int32_t TabIndex() const override { return tabIndex_; }
  void TabIndex(std::int32_t lngNewValue) override { tabIndex_ = lngNewValue & 0x7FFF; }
  std::int32_t UnitType() const override { return kUnitTypeCircutorCVM96; }
  std::string ConnGetProgressInfo() override { return {}; }
  void GetVars(std::int32_t, double, double) override {}
  bool LoadSettings(const std::string&, const std::string&, std::uint8_t) override { return true; }
  void MemMassSynchronize(const DatabaseProgress&, const std::string&) override {}
  void Terminate() override {}
  void ConnCheckDataSource(bool) override {}
  // An address that no request can carry is not polled.
  [[nodiscard]] bool ConnPollable() const override { return CVM96Polling::Pollable(connPars_.Address); }
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;
  vexor::VarsGraphPars& VarsGraphPars() override;

  // Class members.
  [[nodiscard]] bool AccessLocked() const;
  [[nodiscard]] const CVM96Permissions& HTTPServerPermissions() const { return web_.Permissions; }
  void HTTPServerPermissions(const CVM96Permissions& value) { web_.Permissions = value; }
  [[nodiscard]] const std::string& HTTPServerUrl() const { return httpServerUrl_; }
  void HTTPServerUrl(const std::string& value) { httpServerUrl_ = value; }
  // Stores the text; a decimal 32-bit number also gets its exportation
  // folders. Anything else fails after the text is stored, with no folder made.
  DaoStatus Id(const std::string& strNewValue);
  // A literal would otherwise turn into the contract's Boolean.
  DaoStatus Id(const char* strNewValue) { return Id(std::string(strNewValue)); }
  void Identification(const std::string& strNewValue);
  void Index(std::int32_t lngNewValue) { index_ = lngNewValue; }
  // Km is always 1: the unit keeps only the voltage and current factors.
  void k(double& Km, double& Kv, double& Ki) const {
    Km = 1;
    Kv = kv_;
    Ki = ki_;
  }
  // NullArg is ignored; it keeps the write apart from the read.
  void k(double Km, double Kv, double Ki, double NullArg) {
    (void)Km;
    (void)NullArg;
    kv_ = Kv;
    ki_ = Ki;
  }
  void LocalSyncs(double Sync0, double Sync1, double StartDate0, double StartDate1) {
    localSyncs_ = {Sync0, Sync1, StartDate0, StartDate1};
  }
  [[nodiscard]] const std::array<double, 4>& LocalSyncs() const { return localSyncs_; }
  void MasterUnit(Unit_* objNewObject) { master_ = objNewObject; }
  [[nodiscard]] Unit_* MasterUnit() const { return master_; }
  [[nodiscard]] static std::int32_t StopBit() { return 2; }
  [[nodiscard]] const CVM96GroupUnits& Unit() const { return units_; }
  void Unit(const CVM96GroupUnits& value) { units_ = value; }
  [[nodiscard]] static bool WebServicesRequested() { return false; }
  [[nodiscard]] const CVM96GroupLimits& Ymax() const { return ymax_; }
  void Ymax(const CVM96GroupLimits& value) { ymax_ = value; }
  [[nodiscard]] const CVM96GroupLimits& Ymin() const { return ymin_; }
  void Ymin(const CVM96GroupLimits& value) { ymin_ = value; }
  [[nodiscard]] const DaoStatus& MemMassStatus() const { return memMassStatus_; }
  // Web access and its automatic synchronisation: nothing sets them but the owner.
  void WebAccessEnabled(bool value) { web_.WebAccessEnabled = value; }
  void AutoSync(bool settings, bool data) { web_.AutoSync = {settings, data}; }

  // Polling: the state of the request table and the step queue.
  [[nodiscard]] CVM96Polling& Polling() { return polling_; }
  void ConnResetRegisters() {}

  // Readers of the stored measurements. Outputs replace the caller's arrays
  // only when the call succeeds.
  void SimulationGetPars(std::int32_t, double, double, std::vector<SimulationPars>&) {}
  [[nodiscard]] DaoStatus SimulationGetVars0_(double StartDate, double EndDate,
                                              std::vector<CVM96IntervalVars>& Vars0ArrayPtr) const;
  static void SimulationGetVars1(double StartDate, double EndDate, const std::vector<CVM96IntervalVars>& Vars0ArrayPtr,
                                 std::vector<CVM96PeriodVars>& Vars1ArrayPtr);
  [[nodiscard]] DaoStatus SimulationGetVars0(double StartDate, double EndDate,
                                             const std::vector<SimulationPars>& ParsArrayPtr,
                                             std::vector<SimulationVars0>& Vars0ArrayPtr) const;

  // A copy of the whole record, for the unit's window.
  [[nodiscard]] CVM96IntervalVars IntervalVars() const { return intervalVars_; }

  // Class events: present values and stored measurements (the date written).
  ClassEvent<> VarsUpdated;
  ClassEvent<double> MemMassUpdated;

 protected:
  // What fills the record and when the writer runs is the owner's to decide.
  CVM96IntervalVars& MutableIntervalVars() { return intervalVars_; }
  // Writes the record as the row of its minute of "Medições", in one
  // transaction; refuses a record without samples before anything is written.
  // A failure is logged as well as returned.
  [[nodiscard]] DaoStatus SaveMeasurement();

 private:
  cConnPars connPars_;
  CVM96Polling polling_;
  std::unique_ptr<vexor::VarsGraphPars> graphPars_;
  std::string httpServerUrl_;
  std::string id_;
  std::string identification_;
  std::int32_t index_ = 0;
  std::int32_t tabIndex_ = 0;
  LegacyWebAccess web_;
  std::array<double, 4> localSyncs_{};
  Unit_* master_ = nullptr;
  double kv_ = 0;
  double ki_ = 0;
  CVM96GroupUnits units_{};
  CVM96GroupLimits ymax_{};
  CVM96GroupLimits ymin_{};
  std::string memMassName_;
  double startDate_ = 0;
  double endDate_ = 0;
  DaoStatus memMassStatus_;
  CVM96IntervalVars intervalVars_;
};

}  // namespace vexor
