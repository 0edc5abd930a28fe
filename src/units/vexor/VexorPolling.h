// The registrar reading pass: which Modbus request comes next and what each answer means.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "common/ByteString.h"
#include "units/framework/Unit_.h"
#include "units/vexor/TimeReference.h"

namespace vexor {

// The first date a registrar's clock or interval carries as a reading
// (01/01/2000): an earlier one is a registrar not yet set, never a reading.
inline constexpr double kRegistrarEarliestDate = 36526.0;

// Where a finished download and a closed interval go (the unit database);
// each call returns the first and last date of what it stored, or nothing
// when it could not store.
class VexorStorage {
 public:
  virtual ~VexorStorage() = default;
  [[nodiscard]] virtual std::optional<std::array<double, 2>> MemMassStore(const ByteString& image,
                                                                          std::int32_t unitType,
                                                                          double firmwareDate) = 0;
  // fromServer: the interval of the server's batch record (MemMassStoreCurrentRecord).
  [[nodiscard]] virtual std::optional<std::array<double, 2>> MemMassStoreCurrentRecord(const TimeReference& reference,
                                                                                       bool fromServer) = 0;
  // Whether the last MemMassStore refused the image for what it holds (no
  // valid record), not for the file: such an image is read again, not kept.
  [[nodiscard]] virtual bool ImageRefused() const { return false; }
};

// What a flow or quantities registrar finds in its own instantaneous block.
struct ChannelInstantTests {
  // Records the registrar writes for one closed interval: how far its memory
  // counter falls when exactly one interval was recorded.
  std::int32_t IntervalRecords = 0;
  // The newest interval is another than the one held: worth storing alone.
  bool NewestChanged = false;
  // The registrar's clock, when it moved (event 7).
  std::optional<double> NewClock;
};

// The flow and quantities registrars share the pass, the download and the
// resume; they differ in the model their information block names and in
// their instantaneous block.
class VexorChannelModel {
 public:
  virtual ~VexorChannelModel() = default;
  [[nodiscard]] virtual std::int32_t InfoType() const = 0;
  [[nodiscard]] virtual std::uint16_t InstantRegisters() const = 0;
  // Tests the block's data bytes against the values held, then holds them;
  // nothing when the block cannot be decoded.
  virtual std::optional<ChannelInstantTests> TakeInstant(std::string_view data, double elapsedMs) = 0;
  // Stores the newest interval held; its day's window, nothing on failure.
  // fromServer: taken from the server's batch record; its day is then held
  // as the server's in the same transaction.
  virtual std::optional<std::array<double, 2>> StoreNewest(bool fromServer) = 0;
};

// What one answer led to, in the order the unit raises it.
struct VexorPollResult {
  ResponseOutcome Outcome;
  // Event 0: expected and found serial numbers, six digits each.
  std::optional<std::array<std::string, 2>> IdMismatch;
  // Event 9.
  bool DataStored = false;
  // Event 6 with the stored window (also for the simulation caches).
  std::optional<std::array<double, 2>> RecordsStored;
  // Event 7 with the new NowDate.
  std::optional<double> CurrentValues;
  // The device reported a model this class cannot read (types 4 and 5).
  bool Unsupported = false;
};

class VexorPolling {
 public:
  static constexpr std::int32_t kImageSizeLegacy = 130560;
  static constexpr std::int32_t kImageSize = 128000;

  // Steps of a pass; the block steps lie between 2 and LastBlockStep().
  static constexpr std::uint16_t kStepInfo = 0;
  static constexpr std::uint16_t kStepInstant = 1;

  std::int32_t UnitType = 3;
  std::int64_t SerialNumber = 0;
  std::int32_t MeterNumber = 0;
  // Types 0 to 3: the instantaneous block carries the values of one meter,
  // the registrar's lowest configured one; the units of the other meters take
  // their intervals from the memory.
  std::int32_t BlockMeter = 1;
  bool MemMassFullReading = false;
  // Where the debug-mode clock lines of types 0 to 3 go; Log.txt when unset.
  std::function<void(std::string_view)> DebugLog;
  bool MassMemoryStored = false;
  double FirmwareDate = 0;

  // The request of the current step for a device at `address`; nothing for a
  // type this class has no requests for.
  [[nodiscard]] std::optional<NextMessage> Next(std::uint8_t address);

  // Checks and applies one answer. memMassEndDate: end of the stored data.
  VexorPollResult Process(std::string_view answer, std::uint8_t address, double memMassEndDate, double elapsedMs,
                          VexorStorage& storage);

  // Back to the information step; inside a download (or one waiting to
  // resume) also forces a whole one next time.
  void ResetProcess();

  [[nodiscard]] std::string ProgressInfo() const;
  [[nodiscard]] const TimeReference& Reference() const { return timeReference_; }
  // Current values that came another way (the central server's copy).
  void Reference(const TimeReference& reference) { timeReference_ = reference; }
  [[nodiscard]] std::int32_t ProcessStep() const { return step_; }
  [[nodiscard]] std::int32_t MemoryCounter() const { return memoryCounter_; }
  [[nodiscard]] const ByteString& Image() const { return image_; }
  // Whether an image read whole waits for the file to take it.
  [[nodiscard]] bool ImageUnstored() const { return !unstored_.empty(); }
  [[nodiscard]] const std::deque<std::uint16_t>& PendingSteps() const { return pending_; }
  [[nodiscard]] bool Stopped() const { return stopped_; }
  // Whether the instantaneous block's meter values are this unit's (a legacy
  // registrar has a block per meter).
  [[nodiscard]] bool TakesBlock() const { return model_ != nullptr || UnitType == -1 || MeterNumber == BlockMeter; }

  [[nodiscard]] std::uint16_t LastBlockStep() const { return UnitType == -1 ? 528 : 518; }
  [[nodiscard]] std::uint16_t FinalInfoStep() const { return UnitType == -1 ? 529 : 519; }

  // Reads a flow or quantities registrar (its type becomes the model's).
  void Model(VexorChannelModel& model) {
    model_ = &model;
    UnitType = model.InfoType();
  }

  // Six digits with leading zeros (the last six of a longer number).
  [[nodiscard]] static std::string SixDigits(std::int64_t serial);

 private:
  struct Request {
    std::uint16_t first;
    std::uint16_t count;
  };
  [[nodiscard]] std::optional<Request> RequestOf(std::uint16_t step) const;
  [[nodiscard]] bool IsBlockStep(std::uint16_t step) const { return step >= 2 && step < LastBlockStep(); }
  void TakeStep();
  void StartDownload(VexorPollResult& r);
  // After the third error in a row: what a download still has to read waits
  // behind a fresh check of the device and its memory counter.
  void KeepDownloadForResume();
  // A download waits for the next pass (cut by errors) or for the counter to
  // be read again (read whole).
  [[nodiscard]] bool DownloadWaiting() const { return resuming_ || imageRead_; }
  void ForgetDownload();
  // Stores the image read whole; false (and the pass ends) when it could
  // not: the image is then kept for the next pass's store.
  bool StoreImage(VexorStorage& storage, VexorPollResult& r);
  // Stores an image the file refused before, ahead of anything else the pass
  // reads; false (and the pass ends, the image still kept) when it cannot yet.
  bool StoreUnstored(VexorStorage& storage, VexorPollResult& r);
  // The newest interval of the unit's own meter in the image, for a meter
  // whose values the instantaneous block does not carry.
  bool TakeNewestIntervalFromImage(const ByteString& image);
  void IdentityMismatch(std::int64_t found, VexorPollResult& r);
  void ProcessInfo(const struct ModbusReply& reply, VexorPollResult& r);
  void ProcessInstant(const struct ModbusReply& reply, double elapsedMs, VexorStorage& storage, VexorPollResult& r);
  void ProcessChannelInstant(const struct ModbusReply& reply, double elapsedMs, VexorStorage& storage,
                             VexorPollResult& r);
  // A download cut by errors or read whole meets the counter read again;
  // true when the instantaneous step is done with it.
  bool DownloadMeetsCounter(std::int32_t newCounter, VexorStorage& storage, VexorPollResult& r);
  // The end of every instantaneous step: the newest interval stored alone
  // when no download starts, the counter kept, the download started.
  template <class StoreNewest>
  void EndInstant(bool download, bool storeNewest, std::int32_t newCounter, StoreNewest store, VexorPollResult& r);
  void ProcessBlock(const struct ModbusReply& reply, double memMassEndDate, VexorPollResult& r);
  void ProcessFinalInfo(const struct ModbusReply& reply, VexorPollResult& r);

  VexorChannelModel* model_ = nullptr;
  std::deque<std::uint16_t> pending_{kStepInfo};
  std::uint16_t step_ = kStepInfo;
  std::uint16_t expectedCount_ = 0;
  std::int32_t consecutiveErrors_ = 0;
  std::int32_t idMismatches_ = 0;
  std::int32_t memoryCounter_ = -1;
  ByteString image_;
  TimeReference timeReference_;
  // The reference as the last instantaneous block gave it (meter values
  // included), to tell when its dates moved on.
  TimeReference block_;
  bool stopped_ = false;
  // A download interrupted by errors waits for the next pass's counter.
  bool resuming_ = false;
  // The image is read to its end; it is stored once the memory counter, read
  // again, shows that the memory did not move meanwhile.
  bool imageRead_ = false;
  // The download under way reads the whole memory (else it stops at what is stored).
  bool downloadFull_ = false;
  // An image read whole that the file refused, with the model and firmware
  // it was read under: stored at a later pass, never read again meanwhile,
  // so a file that cannot store costs the device no more than a pass that
  // finds nothing new. memoryCounter_ stays the counter it was read at.
  ByteString unstored_;
  std::int32_t unstoredType_ = 0;
  double unstoredFirmware_ = 0;
  bool unstoredFull_ = false;
};

}  // namespace vexor
