// The H&B ETE30 meter (unit type 40). The unit factory does not create it
// and no transport reaches its polling pair, which its owner (in this
// program, the tests) drives. Only step 0, the read of 39 registers from
// 100, is ever handed out on its own: function 67 and the zero write of
// registers 127 to 138 have unknown effects and no cycle reaches them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/ByteString.h"
#include "common/ClassEvent.h"
#include "platform/DaoStatus.h"
#include "units/framework/IConnClient_.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/cConnPars.h"
#include "units/legacy/LegacyPolling.h"
#include "units/legacy/hb_ete30/HBETE30Record.h"

namespace vexor {

class Unit_;

inline constexpr std::size_t kHBETE30Steps = 3;
[[nodiscard]] const std::array<LegacyRequest, kHBETE30Steps>& HBETE30RequestTable();

class Unit_HB_ETE30 {
 public:
  Unit_HB_ETE30() = default;
  Unit_HB_ETE30(const Unit_HB_ETE30&) = delete;
  Unit_HB_ETE30& operator=(const Unit_HB_ETE30&) = delete;
  virtual ~Unit_HB_ETE30() = default;

  // Nothing assigns it.
  [[nodiscard]] static std::string CacheFileName() { return {}; }
  [[nodiscard]] const std::string& Id() const { return id_; }
  // Stores the text; a decimal 32-bit number also gets its exportation
  // folders. Anything else fails after the text is stored, with no folder made.
  DaoStatus Id(const std::string& strNewValue);
  [[nodiscard]] const std::string& Identification() const { return identification_; }
  void Identification(const std::string& strNewValue);
  [[nodiscard]] std::int32_t Index() const { return index_; }
  void Index(std::int32_t lngNewValue) { index_ = lngNewValue; }
  [[nodiscard]] float Ki() const { return ki_; }
  void Ki(float sngNewValue) { ki_ = sngNewValue; }
  [[nodiscard]] float Kv() const { return kv_; }
  void Kv(float sngNewValue) { kv_ = sngNewValue; }
  [[nodiscard]] bool Locked() const { return locked_; }
  void Locked(bool blnNewValue) { locked_ = blnNewValue; }
  void MasterUnit(Unit_* objNewObject) { master_ = objNewObject; }
  [[nodiscard]] double MemMassEndDate() const { return endDate_; }
  [[nodiscard]] const std::string& MemMassName() const { return memMassName_; }
  // Stores the path, reads the first and last "Data" of "Medições" and copies
  // the last row's date and registers into the record; a failure (a missing
  // file, or a database without "Medições") is kept in MemMassStatus().
  void MemMassName(const std::string& strNewValue);
  [[nodiscard]] double MemMassStartDate() const { return startDate_; }
  // Only the time of day is kept.
  [[nodiscard]] double OutPeakStart() const { return outPeakStart_; }
  void OutPeakStart(double dtmNewValue);
  [[nodiscard]] double PeakStart() const { return peakStart_; }
  void PeakStart(double dtmNewValue);
  [[nodiscard]] static std::int32_t Protocol() { return 0; }
  void Protocol(std::int32_t) {}
  [[nodiscard]] static std::int32_t StopBit() { return 2; }
  [[nodiscard]] std::int32_t TabIndex() const { return tabIndex_; }
  void TabIndex(std::int32_t lngNewValue) { tabIndex_ = lngNewValue & 0x7FFF; }
  // Display prefixes of the three groups; the window uses the third.
  [[nodiscard]] const std::array<std::string, 3>& Unit() const { return units_; }
  void Unit(const std::array<std::string, 3>& value) { units_ = value; }
  [[nodiscard]] static std::int32_t UnitType() { return kUnitTypeHBETE30; }
  [[nodiscard]] const std::array<std::int32_t, 3>& Ymax() const { return ymax_; }
  void Ymax(const std::array<std::int32_t, 3>& value) { ymax_ = value; }
  void ConnResetProcess() { polling_.ResetProcess(); }

  [[nodiscard]] const DaoStatus& MemMassStatus() const { return memMassStatus_; }
  // The owner's connection record: the address its frames carry.
  [[nodiscard]] cConnPars& ConnPars() { return connPars_; }

  // A copy of the whole record, for the unit's window.
  [[nodiscard]] HBETE30IntervalVars IntervalVars() const { return intervalVars_; }

  // Present values: the window refreshes on it.
  ClassEvent<> VarsUpdated;

 protected:
  // The polling pair, in the transport's terms; no transport calls it.
  NextMessage ConnGetNextMessage();
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout);
  LegacyPolling& Polling() { return polling_; }
  HBETE30IntervalVars& MutableIntervalVars() { return intervalVars_; }
  // Writes the record as the row of its minute of "Medições", in one
  // transaction; refuses a record without samples before anything is written.
  [[nodiscard]] DaoStatus SaveMeasurement();

 private:
  cConnPars connPars_;
  LegacyPolling polling_{HBETE30RequestTable()};
  std::string id_;
  std::string identification_;
  std::int32_t index_ = 0;
  std::int32_t tabIndex_ = 0;
  float kv_ = 0;
  float ki_ = 0;
  bool locked_ = false;
  Unit_* master_ = nullptr;
  double peakStart_ = 0;
  double outPeakStart_ = 0;
  std::array<std::string, 3> units_{};
  std::array<std::int32_t, 3> ymax_{};
  std::string memMassName_;
  double startDate_ = 0;
  double endDate_ = 0;
  DaoStatus memMassStatus_;
  HBETE30IntervalVars intervalVars_;
};

}  // namespace vexor
