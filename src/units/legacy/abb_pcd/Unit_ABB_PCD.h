// The ABB PCD controller of a switching device (unit type 60). The unit
// factory does not create it and it fulfils no contract: its owner sets its
// identity and address and drives its polling pair. It reads four register
// blocks in turn, decodes four values from them, and writes the command
// pairs (a command block, then 1 into the register below it) that its
// window queues after an accepted password.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ByteString.h"
#include "common/ClassEvent.h"
#include "platform/DaoStatus.h"
#include "units/framework/IConnClient_.h"
#include "units/legacy/LegacyUnitCommon.h"

namespace vexor {

struct ABBPCDVars {
  std::int32_t Reg0092 = 0;
  std::int32_t Reg03A4 = 0;  // the window reads its three low bits
  std::int32_t Reg03A0 = 0;
  std::int32_t Reg0306 = 0;  // 0 to 65535
};

struct ABBPCDRequest {
  std::uint8_t Function;
  std::uint16_t First;
  std::uint16_t Count;
  std::int32_t AnswerLength;
};

// Read codes 0 to 3; command codes 100 to 115, a command being an even code
// (its block) and the next odd one (1 into the register below the block).
[[nodiscard]] const ABBPCDRequest* ABBPCDRequestOf(std::int32_t code);
inline constexpr std::int32_t kABBPCDTrip = 100;
inline constexpr std::int32_t kABBPCDClose = 102;

class Unit_ABB_PCD {
 public:
  Unit_ABB_PCD() = default;
  Unit_ABB_PCD(const Unit_ABB_PCD&) = delete;
  Unit_ABB_PCD& operator=(const Unit_ABB_PCD&) = delete;
  virtual ~Unit_ABB_PCD() = default;

  // Request codes, one character each; the head is the next request and
  // stays there until an answer to it is accepted.
  std::string mstrPendingRequests;

  [[nodiscard]] std::int32_t ConnStartTime() const { return connStartTime_; }
  void ConnStartTime(std::int32_t value) { connStartTime_ = value; }
  [[nodiscard]] std::int32_t ConnStatus() const { return connStatus_; }
  void ConnStatus(std::int32_t value) { connStatus_ = value; }
  [[nodiscard]] static bool AccessLocked() { return true; }
  [[nodiscard]] const LegacyPermissions& HTTPServerPermissions() const { return permissions_; }
  void HTTPServerPermissions(const LegacyPermissions& value) { permissions_ = value; }
  [[nodiscard]] const std::string& HTTPServerUrl() const { return httpServerUrl_; }
  void HTTPServerUrl(const std::string& value) { httpServerUrl_ = value; }
  [[nodiscard]] const std::string& Id() const { return id_; }
  // Stores the text; a decimal 32-bit number also gets its exportation
  // folders. Anything else fails after the text is stored.
  DaoStatus Id(const std::string& strNewValue);
  [[nodiscard]] const std::string& Identification() const { return identification_; }
  void Identification(const std::string& strNewValue);
  [[nodiscard]] double Ki() const { return ki_; }
  void Ki(double value) { ki_ = value; }
  [[nodiscard]] double Kv() const { return kv_; }
  void Kv(double value) { kv_ = value; }
  void LocalSyncs(double Sync0, double Sync1, double StartDate0, double StartDate1) {
    localSyncs_ = {Sync0, Sync1, StartDate0, StartDate1};
  }
  [[nodiscard]] double MemMassEndDate() const { return endDate_; }
  [[nodiscard]] double MemMassStartDate() const { return startDate_; }
  [[nodiscard]] const std::string& MemMassName() const { return memMassName_; }
  // Stores the path, then reads the first and last "Medições" rows. A
  // database without the table (the schema of this type has none) fails
  // with a clear error and nothing is created.
  DaoStatus MemMassName(const std::string& strNewValue);
  [[nodiscard]] static std::int32_t Protocol() { return 0; }
  [[nodiscard]] static std::int32_t StopBit() { return 1; }
  [[nodiscard]] std::int32_t TabIndex() const { return tabIndex_; }
  void TabIndex(std::int32_t value) { tabIndex_ = value & 0x7FFF; }
  [[nodiscard]] const std::array<std::int32_t, 4>& Unit() const { return units_; }
  void Unit(const std::array<std::int32_t, 4>& value) { units_ = value; }
  [[nodiscard]] static std::int32_t UnitType();
  [[nodiscard]] static bool WebServicesRequested() { return false; }
  [[nodiscard]] const std::array<float, 4>& Ymax() const { return ymax_; }
  void Ymax(const std::array<float, 4>& value) { ymax_ = value; }
  [[nodiscard]] const std::array<float, 4>& Ymin() const { return ymin_; }
  void Ymin(const std::array<float, 4>& value) { ymin_ = value; }

  // The device's bus address, 1 to 255; anything else is refused. Nothing is
  // sent while it is unset.
  [[nodiscard]] bool Address(std::int32_t value);
  [[nodiscard]] std::int32_t Address() const { return address_; }
  // The four characters of every command block; commands are refused while
  // they are unset (there is no default).
  [[nodiscard]] bool CommandText(const std::string& value);
  [[nodiscard]] bool CommandsAllowed() const { return address_ != 0 && commandText_.size() == 4; }
  // Appends the pair of an even command code to the queue; false (nothing
  // queued) for another code or while commands are not allowed.
  [[nodiscard]] bool QueueCommand(std::int32_t evenCode);

  // A copy of the decoded values, for the window.
  [[nodiscard]] ABBPCDVars Vars() const { return vars_; }
  ClassEvent<> VarsUpdated;

  // The polling pair. A pass of the four reads (with the commands queued
  // meanwhile) is one exchange; a request failing three times in a row ends
  // it, and a command failing three times is dropped and logged, never sent again.
  // Nothing is sent while the address is unset.
  [[nodiscard]] bool ConnPollable() const { return address_ != 0; }
  [[nodiscard]] NextMessage ConnGetNextMessage();
  [[nodiscard]] ResponseOutcome ConnProcessResponse(std::string_view Response, std::int32_t ResponseLength,
                                                    bool Timeout);

  [[nodiscard]] std::int32_t Step() const { return step_; }
  [[nodiscard]] std::int32_t ExpectedLength() const { return expectedLength_; }
  [[nodiscard]] std::int32_t ErrorCount() const { return errorCount_; }

 private:
  // The frame of a request code for the current address, empty when it cannot be sent.
  [[nodiscard]] ByteString Frame(std::int32_t code) const;
  void DropHead(const char* why);

  std::int32_t connStartTime_ = 0;
  std::int32_t connStatus_ = 0;
  LegacyPermissions permissions_;
  std::string httpServerUrl_;
  std::string id_;
  std::string identification_;
  double ki_ = 0;
  double kv_ = 0;
  std::array<double, 4> localSyncs_{};
  std::string memMassName_;
  double startDate_ = 0;
  double endDate_ = 0;
  std::int32_t tabIndex_ = 0;
  std::array<std::int32_t, 4> units_{};
  std::array<float, 4> ymax_{};
  std::array<float, 4> ymin_{};

  std::int32_t address_ = 0;
  std::string commandText_;
  std::int32_t step_ = 0;
  std::int32_t expectedLength_ = 0;
  std::int32_t errorCount_ = 0;
  ABBPCDVars vars_;
};

}  // namespace vexor
