// The Kron TKE energy transducer (unit type 31). The unit factory does not
// create it and it fulfils no contract: its owner sets its identity,
// address and databases, sends the requests of GetNextRequest and hands the
// answers to ProcessResponse. It keeps readings of the active energy
// register in "Medições", builds the day cache of 15-minute intervals and
// tariff posts from them, and answers the energy consumed between two dates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "platform/DaoStatus.h"
#include "units/framework/IKronTKEIdMismatchReceiver_.h"

namespace vexor {

struct KronTKEVars {
  double Date = 0;      // the current reading
  double LastDate = 0;  // the last stored row
  float Ep = 0;
  float LastEp = 0;
};

// One 15-minute interval closed by the reading at Data.
struct KronTKEInterval {
  double Data = 0;
  float Et = 0;  // the register at Data
  float E = 0;   // this reading minus the previous one
  float P = 0;   // E over the hours between them
  std::int32_t Posto = 0;
};

// Tariff posts: the FPC window of 6 h from OutPeakStart, the peak window of
// 3 h from PeakStart, FPI for the rest of the day.
inline constexpr std::int32_t kKronTKEPostFPC = 0;
inline constexpr std::int32_t kKronTKEPostP = 1;
inline constexpr std::int32_t kKronTKEPostFPI = 2;

struct KronTKERequest {
  ByteString Request;  // empty: nothing can be sent
  std::int32_t BytesExpected = 0;
};

struct KronTKEVerdict {
  bool MessageCorrupted = false;
  bool ProcessFinished = true;
};

// The post of a reading closing an interval at `date`, for the two window
// starts (times of day). A window runs on past midnight into the next morning.
[[nodiscard]] std::int32_t KronTKEPost(double date, double OutPeakStart, double PeakStart);

class Unit_Kron_TKE {
 public:
  Unit_Kron_TKE() = default;
  Unit_Kron_TKE(const Unit_Kron_TKE&) = delete;
  Unit_Kron_TKE& operator=(const Unit_Kron_TKE&) = delete;

  [[nodiscard]] const std::string& CacheFileName() const { return cacheFileName_; }
  [[nodiscard]] const std::string& Id() const { return id_; }
  // Stores the text; a decimal 32-bit number also becomes the Id's number and
  // gets its exportation folders. Anything else fails after the text is stored.
  DaoStatus Id(const std::string& strNewValue);
  [[nodiscard]] float Ki() const { return ki_; }
  void Ki(float sngNewValue) { ki_ = sngNewValue; }
  [[nodiscard]] float Kv() const { return kv_; }
  void Kv(float sngNewValue) { kv_ = sngNewValue; }
  [[nodiscard]] double MemMassEndDate() const { return endDate_; }
  [[nodiscard]] const std::string& MemMassName() const { return memMassName_; }
  // Stores the path, then reads the first and last "Medições" rows. A
  // database without the table (the common schema of this type has none)
  // fails with a clear error and nothing is created.
  DaoStatus MemMassName(const std::string& strNewValue);
  [[nodiscard]] double MemMassStartDate() const { return startDate_; }
  // Both keep the time of day only.
  [[nodiscard]] double OutPeakStart() const { return outPeakStart_; }
  void OutPeakStart(double dtmNewValue);
  [[nodiscard]] double PeakStart() const { return peakStart_; }
  void PeakStart(double dtmNewValue);
  // The receiver of the identity mismatch; setting one turns the report on.
  void VRUManager(IKronTKEIdMismatchReceiver_* objNewValue) { vruManager_ = objNewValue; }

  // The transducer's bus address, 1 to 255; anything else is refused.
  [[nodiscard]] bool Address(std::int32_t value);
  [[nodiscard]] std::int32_t Address() const { return address_; }

  // Adds one day (00:07:30 to 00:07:29 of the next day) to "Cache 2a" and its
  // intervals to "Cache 1a". A day already cached is kept unless ForceUpdate,
  // which replaces the day's rows; all in one transaction, so a failure
  // leaves the cache as it was. A day without intervals writes nothing.
  DaoStatus CacheAddDataTo(double dtmDate, bool ForceUpdate);

  // The identity request until the transducer answered from Address, then
  // the energy read. The frames follow the Id and the address; nothing is
  // handed out while either cannot be framed.
  [[nodiscard]] KronTKERequest GetNextRequest();
  [[nodiscard]] KronTKEVerdict ProcessResponse(std::string_view Data);

  // The readings at or before the quarter hours of the two dates (the first
  // reading when none is that early). On failure the arguments are unchanged.
  DaoStatus GetEnergyConsuption(double& StartDate, double& EndDate, float& StartEp, float& EndEp) const;

  [[nodiscard]] KronTKEVars Vars() const { return vars_; }
  [[nodiscard]] std::int32_t Step() const { return step_; }
  [[nodiscard]] std::int32_t ErrorCount() const { return errorCount_; }

 protected:
  // For the owner that knows where the cache lives and what a reading is.
  void CacheFileName(const std::string& value) { cacheFileName_ = value; }
  KronTKEVars& MutableVars() { return vars_; }
  // The intervals closed by the readings from StartDate to EndDate.
  DaoStatus GetIntervals(double StartDate, double EndDate, std::vector<KronTKEInterval>& intervals) const;
  // Writes the current reading as the row of its minute of "Medições".
  DaoStatus SaveMeasurement();

 private:
  DaoStatus MemMassReadDates();
  void BuildRequests();

  std::string cacheFileName_;
  std::string id_;
  std::int32_t idNumber_ = 0;
  bool idValid_ = false;
  float ki_ = 0;
  float kv_ = 0;
  std::string memMassName_;
  double startDate_ = 0;
  double endDate_ = 0;
  double outPeakStart_ = 0;
  double peakStart_ = 0;
  IKronTKEIdMismatchReceiver_* vruManager_ = nullptr;
  std::int32_t address_ = 0;

  std::int32_t step_ = 0;
  std::int32_t errorCount_ = 0;
  // The identity and energy frames, and what they were built from.
  ByteString requests_[2];
  std::int32_t builtId_ = -1;
  std::int32_t builtAddress_ = -1;
  bool builtIdValid_ = false;
  // The last identity answer came from another address: reported once per run.
  bool mismatchReported_ = false;
  KronTKEVars vars_;
};

}  // namespace vexor
