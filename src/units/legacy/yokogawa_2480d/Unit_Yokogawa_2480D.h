// The Yokogawa 2480D power analyser (unit type 20), the older twin of the
// CVM96 without the unit contract: the unit factory does not create it and no
// transport reaches its polling pair, which its owner (in this program, the
// tests) drives. Two requests, a smaller interval record, the same members.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ByteString.h"
#include "common/ClassEvent.h"
#include "platform/DaoStatus.h"
#include "units/framework/IConnClient_.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/cConnPars.h"
#include "units/legacy/LegacyPolling.h"
#include "units/legacy/LegacyUnitCommon.h"
#include "units/legacy/yokogawa_2480d/Yokogawa2480DRecord.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor {

class Unit_;

inline constexpr std::size_t kYokogawa2480DSteps = 2;
// Step 0 reads 21 registers from 0x0013, step 1 12 registers from 0x00E5.
[[nodiscard]] const std::array<LegacyRequest, kYokogawa2480DSteps>& Yokogawa2480DRequestTable();

// Per quantity group: voltages, currents, powers (demands), power factors.
using Yokogawa2480DGroupUnits = std::array<std::int32_t, 4>;
using Yokogawa2480DGroupLimits = std::array<float, 4>;

class Unit_Yokogawa_2480D {
 public:
  Unit_Yokogawa_2480D() = default;
  Unit_Yokogawa_2480D(const Unit_Yokogawa_2480D&) = delete;
  Unit_Yokogawa_2480D& operator=(const Unit_Yokogawa_2480D&) = delete;
  virtual ~Unit_Yokogawa_2480D() = default;

  [[nodiscard]] std::int32_t ConnStatus() const { return connStatus_; }
  void ConnStatus(std::int32_t lngNewValue) { connStatus_ = lngNewValue; }
  [[nodiscard]] bool AccessLocked() const;
  [[nodiscard]] const LegacyPermissions& HTTPServerPermissions() const { return web_.Permissions; }
  void HTTPServerPermissions(const LegacyPermissions& value) { web_.Permissions = value; }
  [[nodiscard]] const std::string& HTTPServerUrl() const { return httpServerUrl_; }
  void HTTPServerUrl(const std::string& value) { httpServerUrl_ = value; }
  [[nodiscard]] const std::string& Id() const { return id_; }
  // Stores the text; a decimal 32-bit number also gets its exportation
  // folders. Anything else fails after the text is stored, with no folder made.
  DaoStatus Id(const std::string& strNewValue);
  [[nodiscard]] const std::string& Identification() const { return identification_; }
  void Identification(const std::string& strNewValue) { identification_ = LegacyTrimSpaces(strNewValue); }
  [[nodiscard]] std::int32_t Index() const { return index_; }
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
  [[nodiscard]] bool Locked() const { return web_.Locked; }
  void Locked(bool blnNewValue) { web_.Locked = blnNewValue; }
  void MasterUnit(Unit_* objNewObject) { master_ = objNewObject; }
  [[nodiscard]] double MemMassEndDate() const { return endDate_; }
  [[nodiscard]] const std::string& MemMassName() const { return memMassName_; }
  // Stores the path, then reads "Data" of the first and last "Medições" rows
  // (an empty table keeps both dates) and the last connection-log row; a
  // failure is kept in MemMassStatus() with the path stored.
  void MemMassName(const std::string& strNewValue);
  [[nodiscard]] double MemMassStartDate() const { return startDate_; }
  [[nodiscard]] static std::int32_t Protocol() { return 0; }
  void Protocol(std::int32_t) {}
  [[nodiscard]] static std::int32_t StopBit() { return 2; }
  [[nodiscard]] std::int32_t TabIndex() const { return tabIndex_; }
  void TabIndex(std::int32_t lngNewValue) { tabIndex_ = lngNewValue & 0x7FFF; }
  [[nodiscard]] const Yokogawa2480DGroupUnits& Unit() const { return units_; }
  void Unit(const Yokogawa2480DGroupUnits& value) { units_ = value; }
  [[nodiscard]] static std::int32_t UnitType() { return kUnitTypeYokogawa2480D; }
  [[nodiscard]] static bool WebServicesRequested() { return false; }
  [[nodiscard]] const Yokogawa2480DGroupLimits& Ymax() const { return ymax_; }
  void Ymax(const Yokogawa2480DGroupLimits& value) { ymax_ = value; }
  [[nodiscard]] const Yokogawa2480DGroupLimits& Ymin() const { return ymin_; }
  void Ymin(const Yokogawa2480DGroupLimits& value) { ymin_ = value; }
  void ConnResetProcess() { polling_.ResetProcess(); }
  void ConnResetRegisters() {}
  void SimulationGetPars(std::int32_t, double, double, std::vector<SimulationPars>&) {}
  // Readers of the stored measurements. Outputs replace the caller's arrays
  // only when the call succeeds.
  [[nodiscard]] DaoStatus SimulationGetVars0_(double StartDate, double EndDate,
                                              std::vector<Yokogawa2480DIntervalVars>& Vars0ArrayPtr) const;
  static void SimulationGetVars1(double StartDate, double EndDate,
                                 const std::vector<Yokogawa2480DIntervalVars>& Vars0ArrayPtr,
                                 std::vector<Yokogawa2480DPeriodVars>& Vars1ArrayPtr);

  [[nodiscard]] const DaoStatus& MemMassStatus() const { return memMassStatus_; }
  // The owner's connection record: the address its frames carry.
  [[nodiscard]] cConnPars& ConnPars() { return connPars_; }
  // Web access and its automatic synchronisation: nothing sets them but the owner.
  void WebAccessEnabled(bool value) { web_.WebAccessEnabled = value; }
  void AutoSync(bool settings, bool data) { web_.AutoSync = {settings, data}; }

  // A copy of the whole record, for the unit's window.
  [[nodiscard]] Yokogawa2480DIntervalVars IntervalVars() const { return intervalVars_; }

  // Class events: present values and stored measurements (the date written).
  ClassEvent<> VarsUpdated;
  ClassEvent<double> MemMassUpdated;

 protected:
  // The polling pair, in the transport's terms; no transport calls it.
  NextMessage ConnGetNextMessage();
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout);
  LegacyPolling& Polling() { return polling_; }
  // What fills the record and when the writer runs is the owner's to decide.
  Yokogawa2480DIntervalVars& MutableIntervalVars() { return intervalVars_; }
  // Writes the record as the row of its minute of "Medições", in one
  // transaction; refuses a record without samples before anything is written.
  [[nodiscard]] DaoStatus SaveMeasurement();

 private:
  cConnPars connPars_;
  LegacyPolling polling_{Yokogawa2480DRequestTable()};
  std::int32_t connStatus_ = 0;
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
  Yokogawa2480DGroupUnits units_{};
  Yokogawa2480DGroupLimits ymax_{};
  Yokogawa2480DGroupLimits ymin_{};
  std::string memMassName_;
  double startDate_ = 0;
  double endDate_ = 0;
  DaoStatus memMassStatus_;
  Yokogawa2480DIntervalVars intervalVars_;
};

}  // namespace vexor
