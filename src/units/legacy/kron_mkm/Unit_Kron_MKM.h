// The Kron MKM meter (unit type 30), read with function 4. It stands apart
// from the unit framework: no contract, no connection record, and a polling
// pair that its owner (in this program, the tests) drives. Only step 0, the
// read of two registers from 14, is handed out unless the owner queues others.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/ByteString.h"
#include "platform/DaoStatus.h"
#include "units/framework/IConnClient_.h"
#include "units/framework/UnitTypes.h"
#include "units/legacy/LegacyPolling.h"
#include "units/legacy/LegacyUnitCommon.h"

namespace vexor {

class Unit_;

inline constexpr std::size_t kKronMKMSteps = 4;
[[nodiscard]] const std::array<LegacyRequest, kKronMKMSteps>& KronMKMRequestTable();

// Only the interval's date: nothing decodes the answers into more.
struct KronMKMIntervalVars {
  double Date = 0;
};

class Unit_Kron_MKM {
 public:
  Unit_Kron_MKM() = default;
  Unit_Kron_MKM(const Unit_Kron_MKM&) = delete;
  Unit_Kron_MKM& operator=(const Unit_Kron_MKM&) = delete;
  virtual ~Unit_Kron_MKM() = default;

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
  // Km is always 1.
  void k(double& Km, double& Kv, double& Ki) const {
    Km = 1;
    Kv = kv_;
    Ki = ki_;
  }
  void k(double Km, double Kv, double Ki, double NullArg) {
    (void)Km;
    (void)NullArg;
    kv_ = Kv;
    ki_ = Ki;
  }
  void LocalSyncs(double Sync0, double Sync1, double StartDate0, double StartDate1) {
    localSyncs_ = {Sync0, Sync1, StartDate0, StartDate1};
  }
  void MasterUnit(Unit_* objNewObject) { master_ = objNewObject; }
  [[nodiscard]] double MemMassEndDate() const { return endDate_; }
  [[nodiscard]] const std::string& MemMassName() const { return memMassName_; }
  // Stores the path, reads the first and last "Data" of "Medições" and the
  // last connection-log row; a failure is kept in MemMassStatus().
  void MemMassName(const std::string& strNewValue);
  [[nodiscard]] double MemMassStartDate() const { return startDate_; }
  [[nodiscard]] const std::array<std::int32_t, 4>& Unit() const { return units_; }
  void Unit(const std::array<std::int32_t, 4>& value) { units_ = value; }
  [[nodiscard]] static std::int32_t UnitType() { return kUnitTypeKronMKM; }
  // True when one of the three pending-request markers is set; nothing sets them.
  [[nodiscard]] static bool WebServicesRequested() { return false; }
  [[nodiscard]] const std::array<float, 4>& Ymax() const { return ymax_; }
  void Ymax(const std::array<float, 4>& value) { ymax_ = value; }
  [[nodiscard]] const std::array<float, 4>& Ymin() const { return ymin_; }
  void Ymin(const std::array<float, 4>& value) { ymin_ = value; }
  void ConnResetProcess() { polling_.ResetProcess(); }

  // The meter's bus address: refused (false, nothing changed) outside 1 to
  // 255, since 0 is a broadcast every device obeys.
  bool Address(std::int32_t value);
  [[nodiscard]] std::int32_t Address() const { return address_; }
  [[nodiscard]] const DaoStatus& MemMassStatus() const { return memMassStatus_; }

  // A copy of the whole record.
  [[nodiscard]] KronMKMIntervalVars IntervalVars() const { return intervalVars_; }

 protected:
  // The polling pair, in the transport's terms; no transport calls it.
  NextMessage ConnGetNextMessage();
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout);
  LegacyPolling& Polling() { return polling_; }
  KronMKMIntervalVars& MutableIntervalVars() { return intervalVars_; }
  // Web flags and connection kind: nothing but the owner sets them.
  LegacyWebAccess& WebAccess() { return web_; }
  std::int32_t ConnType = 0;

 private:
  LegacyPolling polling_{KronMKMRequestTable()};
  std::int32_t address_ = 0;
  std::int32_t connStatus_ = 0;
  std::string httpServerUrl_;
  std::string id_;
  std::string identification_;
  LegacyWebAccess web_;
  std::array<double, 4> localSyncs_{};
  Unit_* master_ = nullptr;
  double kv_ = 0;
  double ki_ = 0;
  std::array<std::int32_t, 4> units_{};
  std::array<float, 4> ymax_{};
  std::array<float, 4> ymin_{};
  std::string memMassName_;
  double startDate_ = 0;
  double endDate_ = 0;
  DaoStatus memMassStatus_;
  KronMKMIntervalVars intervalVars_;
};

}  // namespace vexor
