// The registrar reading pass over Modbus RTU.
#include "units/vexor/VexorPolling.h"

#include <algorithm>

#include "comm/modbus/ModbusRtu.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/ProgramSwitches.h"
#include "platform/moduleFileIO.h"
#include "units/vexor/MemMassDecoder.h"

namespace vexor {

namespace {

constexpr std::size_t kBlockBytes = 248;
constexpr std::size_t kVexorPollingRecordBytes = 8;
// 2000-01-01 00:00:00.

// Registers 0 to 4 of the information block spell the signature, one letter
// in each low byte.
bool HasSignature(const ModbusReply& reply) {
  static constexpr char kSignature[] = "VEXOR";
  for (int k = 0; k < 5; ++k) {
    if (reply.Register(k) != static_cast<std::uint8_t>(kSignature[k])) return false;
  }
  return true;
}

std::int64_t InfoSerial(const ModbusReply& reply) {
  return static_cast<std::int64_t>(reply.Register(10)) * 65536 + reply.Register(9);
}

}  // namespace

std::string VexorPolling::SixDigits(std::int64_t serial) {
  std::string digits = std::to_string(serial < 0 ? -serial : serial);
  if (digits.size() > 6) digits = digits.substr(digits.size() - 6);
  return std::string(6 - digits.size(), '0') + digits;
}

std::optional<VexorPolling::Request> VexorPolling::RequestOf(std::uint16_t step) const {
  if (step == kStepInfo || step == FinalInfoStep()) return Request{0x0000, 11};
  if (step == kStepInstant) {
    if (model_ != nullptr) return Request{0x0500, model_->InstantRegisters()};
    return UnitType == -1 ? Request{60, 68} : Request{0x0500, 30};
  }
  if (IsBlockStep(step)) {
    const int first = UnitType == -1 ? 124 * step - 120 : 124 * step + 1160;
    return Request{static_cast<std::uint16_t>(first), 124};
  }
  if (step == LastBlockStep()) return UnitType == -1 ? Request{0xFF48, 56} : Request{0xFF70, 16};
  return std::nullopt;
}

std::optional<NextMessage> VexorPolling::Next(std::uint8_t address) {
  if (stopped_ || (model_ == nullptr && (UnitType < -1 || UnitType > 3))) return std::nullopt;
  step_ = pending_.empty() ? kStepInstant : pending_.front();
  const auto request = RequestOf(step_);
  if (!request) return std::nullopt;
  NextMessage m;
  m.Message = ModbusBuildReadHolding(address, request->first, request->count);
  expectedCount_ = request->count;
  m.ResponseLength = ModbusReadAnswerLength(request->count);
  m.MessageDelay = 0;
  return m;
}

void VexorPolling::TakeStep() {
  if (!pending_.empty() && pending_.front() == step_) pending_.pop_front();
}

void VexorPolling::ResetProcess() {
  if (step_ > kStepInstant || DownloadWaiting()) memoryCounter_ = -1;
  resuming_ = false;
  imageRead_ = false;
  pending_.assign(1, kStepInfo);
}

void VexorPolling::ForgetDownload() {
  resuming_ = false;
  imageRead_ = false;
  memoryCounter_ = -1;
}

void VexorPolling::KeepDownloadForResume() {
  if (pending_.empty()) {
    // An image read whole still waits for its counter: the device first.
    if (imageRead_) pending_.push_back(kStepInfo);
    return;
  }
  // The blocks still to read stay pending, but the registrar writes its
  // newest records at the start of its memory: the next pass checks the
  // device and its memory counter first and starts over when the memory has
  // moved, so that an image is always one snapshot.
  if (pending_.front() > kStepInstant) {
    pending_.push_front(kStepInstant);
    pending_.push_front(kStepInfo);
    resuming_ = true;
  } else if (resuming_ && pending_.front() == kStepInstant) {
    pending_.push_front(kStepInfo);
  }
}

void VexorPolling::StartDownload(VexorPollResult& r) {
  MassMemoryStored = false;
  downloadFull_ = MemMassFullReading;
  pending_.clear();
  for (std::uint16_t s = 2; s <= FinalInfoStep(); ++s) pending_.push_back(s);
  image_.assign(static_cast<std::size_t>(UnitType == -1 ? kImageSizeLegacy : kImageSize), '\0');
  r.Outcome.Finished = false;
}

void VexorPolling::IdentityMismatch(std::int64_t found, VexorPollResult& r) {
  ++idMismatches_;
  if (idMismatches_ == 3) {
    r.IdMismatch = std::array<std::string, 2>{SixDigits(SerialNumber), SixDigits(found)};
    r.Outcome.Finished = true;
  } else {
    r.Outcome.Finished = false;
  }
}

VexorPollResult VexorPolling::Process(std::string_view answer, std::uint8_t address, double memMassEndDate,
                                      double elapsedMs, VexorStorage& storage) {
  VexorPollResult r;
  r.Outcome.Finished = true;
  if (stopped_) {
    // Nothing was sent: this is no exchange with the device.
    r.Outcome.PerformanceVarsLocked = true;
    return r;
  }
  const ModbusReply reply = ModbusParseReadReply(answer, address, kModbusReadHolding, expectedCount_);
  if (!reply.Ok()) {
    r.Outcome.Error = true;
    if (++consecutiveErrors_ < 3) {
      r.Outcome.Finished = false;
    } else {
      consecutiveErrors_ = 0;
      KeepDownloadForResume();
    }
    return r;
  }
  const std::int32_t mismatchesBefore = idMismatches_;
  if (step_ == kStepInfo) {
    ProcessInfo(reply, r);
    return r;
  }
  if (step_ == kStepInstant) {
    ProcessInstant(reply, elapsedMs, storage, r);
  } else if (IsBlockStep(step_)) {
    ProcessBlock(reply, memMassEndDate, r);
  } else if (step_ == LastBlockStep()) {
    TakeStep();
    const std::size_t bytes = UnitType == -1 ? 112 : 32;
    const std::size_t at = static_cast<std::size_t>(step_ - 2) * kBlockBytes;
    if (image_.size() >= at + bytes) image_.replace(at, bytes, reply.Data().substr(0, bytes));
    r.Outcome.Finished = false;
  } else if (step_ == FinalInfoStep()) {
    ProcessFinalInfo(reply, r);
  }
  if (idMismatches_ == mismatchesBefore) {
    consecutiveErrors_ = 0;
    idMismatches_ = 0;
  }
  return r;
}

void VexorPolling::ProcessInfo(const ModbusReply& reply, VexorPollResult& r) {
  std::int32_t type = -1;
  std::int64_t serial = 0;
  if (HasSignature(reply)) {
    type = reply.Register(5);
    if (type < 0 || type > 5) type = 0;
    const std::uint16_t date = reply.Register(8);
    const int year = 2000 + (date >> 12);
    const int month = (date >> 8) & 0x0F;
    const int day = date & 0xFF;
    FirmwareDate =
        (month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month)) ? DateSerial(year, month, day) : 0;
    serial = InfoSerial(reply);
  } else {
    serial = reply.Register(2);
  }
  // A flow or quantities registrar answers with its own model or is another device.
  if (serial != SerialNumber || (model_ != nullptr && type != model_->InfoType())) {
    IdentityMismatch(serial, r);
    return;
  }
  if (model_ != nullptr) {
    TakeStep();
    consecutiveErrors_ = 0;
    r.Outcome.Finished = false;
    return;
  }
  if (DownloadWaiting() && type != UnitType) {
    // Another model's memory has another layout: what was read is no part of it.
    ForgetDownload();
    pending_.assign({kStepInfo, kStepInstant});
  }
  UnitType = type;
  if (UnitType == 4 || UnitType == 5) {
    // No requests exist for these models: asking again would repeat the
    // last request forever, so the unit stops and says so.
    stopped_ = true;
    r.Unsupported = true;
    r.Outcome.Finished = true;
    return;
  }
  TakeStep();
  consecutiveErrors_ = 0;
  r.Outcome.Finished = false;
}

void VexorPolling::ProcessInstant(const ModbusReply& reply, double elapsedMs, VexorStorage& storage,
                                  VexorPollResult& r) {
  if (model_ != nullptr) {
    ProcessChannelInstant(reply, elapsedMs, storage, r);
    return;
  }
  const auto values = DecodeInstantaneous(reply.Data(), UnitType, MeterNumber, elapsedMs);
  if (!values) return;  // a meter number with no block in the answer: nothing to use
  if (UnitType != -1 && values->SerialNumber != SerialNumber) {
    IdentityMismatch(values->SerialNumber, r);
    return;
  }
  const TimeReference held = block_;
  const TimeReference& fresh = values->Reference;
  if (CompareSeconds(fresh.NowDate, held.NowDate) != 0) r.CurrentValues = fresh.NowDate;
  const bool intervalChanged = CompareSeconds(fresh.IntervalDate, held.IntervalDate) != 0;
  if (DebugMode && UnitType >= 0) {
    for (const std::string& entry : TimeReferenceLogEntries(held, fresh)) {
      if (DebugLog) {
        DebugLog(entry);
      } else {
        // Diagnostics only: a log that cannot be written must not stop the reading.
        (void)WriteLog(entry);
      }
    }
  }
  block_ = fresh;
  if (TakesBlock()) {
    timeReference_ = fresh;
  } else {
    // The registrar's clock is every meter's; the octets are another meter's.
    timeReference_.TickMs = fresh.TickMs;
    timeReference_.UnitClock = fresh.UnitClock;
    timeReference_.NowDate = fresh.NowDate;
    timeReference_.NowOctets = {};
  }

  const std::int32_t oldCounter = memoryCounter_;
  const std::int32_t newCounter = values->MemoryCounter;
  if (DownloadMeetsCounter(newCounter, storage, r)) return;
  // A meter whose values the block does not carry takes every new interval
  // from the memory.
  const bool download = MemMassFullReading || (oldCounter != newCounter &&
                                               (!TakesBlock() || newCounter != oldCounter - 1 || !intervalChanged));
  // A date that did not decode (0) or lies before 2000 is no interval to store.
  const bool storeNewest =
      intervalChanged && TakesBlock() && CompareSeconds(timeReference_.IntervalDate, kRegistrarEarliestDate) >= 0;
  EndInstant(
      download, storeNewest, newCounter, [&] { return storage.MemMassStoreCurrentRecord(timeReference_, false); }, r);
}

void VexorPolling::ProcessChannelInstant(const ModbusReply& reply, double elapsedMs, VexorStorage& storage,
                                         VexorPollResult& r) {
  // Registers 0 and 1: the serial number, low half first; 2: the memory counter.
  const std::int64_t serial = static_cast<std::int64_t>(reply.Register(1)) * 65536 + reply.Register(0);
  if (serial != SerialNumber) {
    IdentityMismatch(serial, r);
    return;
  }
  const auto tests = model_->TakeInstant(reply.Data(), elapsedMs);
  if (!tests) return;
  if (tests->NewClock) r.CurrentValues = *tests->NewClock;
  const std::int32_t oldCounter = memoryCounter_;
  const std::int32_t newCounter = reply.Register(2);
  if (DownloadMeetsCounter(newCounter, storage, r)) return;
  // The counter falls by one per record written: a fall by exactly one
  // interval's records is that interval alone, anything else a download.
  const bool download = MemMassFullReading || (newCounter != oldCounter && (oldCounter == -1 ||
                                                                            oldCounter - newCounter !=
                                                                                tests->IntervalRecords));
  EndInstant(
      download, tests->NewestChanged, newCounter, [&] { return model_->StoreNewest(false); }, r);
}

bool VexorPolling::DownloadMeetsCounter(std::int32_t newCounter, VexorStorage& storage, VexorPollResult& r) {
  const std::int32_t oldCounter = memoryCounter_;
  if (resuming_) {
    // The counter kept is the one read when the download began.
    resuming_ = false;
    TakeStep();
    if (newCounter == oldCounter) {
      r.Outcome.Finished = false;
    } else {
      memoryCounter_ = newCounter;
      StartDownload(r);
    }
    return true;
  }
  if (!unstored_.empty() && !StoreUnstored(storage, r)) return true;
  if (imageRead_) {
    imageRead_ = false;
    if (newCounter != oldCounter) {
      // The registrar wrote while its memory was read: every record after
      // the change moved, so the blocks read before and after it belong to
      // two memories. Read it again, whole.
      memoryCounter_ = newCounter;
      StartDownload(r);
      return true;
    }
    if (!StoreImage(storage, r)) return true;
  }
  return false;
}

template <class StoreNewest>
void VexorPolling::EndInstant(bool download, bool storeNewest, std::int32_t newCounter, StoreNewest store,
                              VexorPollResult& r) {
  bool stored = true;
  if (!download && storeNewest) {
    const std::optional<std::array<double, 2>> window = store();
    stored = window.has_value();
    if (window && r.RecordsStored && (*r.RecordsStored)[1] != 0) {
      // The image just stored and this interval: one window holds both.
      (*r.RecordsStored)[0] = std::min((*r.RecordsStored)[0], (*window)[0]);
      (*r.RecordsStored)[1] = std::max((*r.RecordsStored)[1], (*window)[1]);
    } else if (window) {
      r.RecordsStored = window;
    }
  }
  // An interval that could not be stored is fetched by the download that a
  // forgotten counter starts at the next pass. It fails its exchange as an
  // unstored download does, so the errors count every failure of the run.
  memoryCounter_ = stored ? newCounter : -1;
  if (!stored) r.Outcome.Error = true;
  if (download) StartDownload(r);
}

bool VexorPolling::StoreImage(VexorStorage& storage, VexorPollResult& r) {
  unstored_ = std::move(image_);
  ByteString().swap(image_);
  unstoredType_ = UnitType;
  unstoredFirmware_ = FirmwareDate;
  unstoredFull_ = downloadFull_;
  return StoreUnstored(storage, r);
}

bool VexorPolling::StoreUnstored(VexorStorage& storage, VexorPollResult& r) {
  r.RecordsStored = storage.MemMassStore(unstored_, unstoredType_, unstoredFirmware_);
  if (!r.RecordsStored && storage.ImageRefused()) {
    // Nothing in it to keep: the next pass reads the memory again.
    ByteString().swap(unstored_);
    memoryCounter_ = -1;
  }
  if (!r.RecordsStored) {
    // Not stored: nothing is reported as stored, and a kept image waits for
    // the next pass, which only checks the device until the file takes it
    // (this one ends, so a failing database is not hammered); the transport
    // counts the failure.
    r.Outcome.Finished = true;
    r.Outcome.Error = true;
    return false;
  }
  if (!TakesBlock() && TakeNewestIntervalFromImage(unstored_) && !r.CurrentValues) {
    r.CurrentValues = timeReference_.NowDate;
  }
  ByteString().swap(unstored_);
  // A reading of the whole memory asked while only the newest part was read
  // is still owed.
  if (unstoredFull_) MemMassFullReading = false;
  MassMemoryStored = true;
  r.DataStored = true;
  return true;
}

bool VexorPolling::TakeNewestIntervalFromImage(const ByteString& image) {
  if (MeterNumber < 1 || MeterNumber > kRegistrarMeters) return false;
  const MemMassDecoded decoded = DecodeMemMass(image, unstoredType_, unstoredFirmware_);
  const MemMassPackedRows& rows = decoded.Meters[static_cast<std::size_t>(MeterNumber - 1)];
  if (rows.Empty()) return false;
  const std::size_t at = rows.Rows.size() - kPackedIntervalRowBytes;
  TimeReference& ref = timeReference_;
  const bool changed = CompareSeconds(ref.IntervalDate, rows.Stamps.back()) != 0 ||
                       !std::equal(ref.IntervalOctets.begin(), ref.IntervalOctets.end(), rows.Rows.begin() + 6 + at,
                                   [](std::int32_t o, char c) { return o == static_cast<std::uint8_t>(c); });
  ref.IntervalDate = rows.Stamps.back();
  for (std::size_t k = 0; k < ref.IntervalOctets.size(); ++k) ref.IntervalOctets[k] = ByteAt(rows.Rows, at + 6 + k);
  return changed;
}

void VexorPolling::ProcessBlock(const ModbusReply& reply, double memMassEndDate, VexorPollResult& r) {
  TakeStep();
  const std::string_view data = reply.Data().substr(0, kBlockBytes);
  const std::size_t at = static_cast<std::size_t>(step_ - 2) * kBlockBytes;
  if (image_.size() >= at + data.size()) image_.replace(at, data.size(), data);
  r.Outcome.Finished = false;
  if (MemMassFullReading) return;
  const std::uint8_t marker = UnitType == -1 ? 0xC0 : 0x80;
  bool end = false;
  // Newest records first: the download stops at the first empty record or
  // at a day older than what is stored.
  for (std::size_t rec = 0; rec + kVexorPollingRecordBytes <= data.size() && !end; rec += kVexorPollingRecordBytes) {
    const std::string_view record = data.substr(rec, kVexorPollingRecordBytes);
    if (record.find_first_not_of('\0') == std::string_view::npos) {
      end = true;
    } else if (ByteAt(record, 0) == marker) {
      const double date = CoerceArrayToDateTime(UnitType == -1 ? -1 : 3, record, 2);
      end = date > 0 && date < memMassEndDate;
    }
  }
  if (end) {
    const std::uint16_t last = FinalInfoStep();
    pending_.assign(1, last);
  }
}

void VexorPolling::ProcessFinalInfo(const ModbusReply& reply, VexorPollResult& r) {
  std::int64_t serial = 0;
  bool signed_ok = true;
  if (UnitType == -1) {
    serial = reply.Register(2);
  } else {
    signed_ok = HasSignature(reply);
    serial = InfoSerial(reply);
  }
  if (!signed_ok || serial != SerialNumber) {
    IdentityMismatch(serial, r);
    return;
  }
  TakeStep();
  // Stored by the instantaneous step that follows, once its memory counter
  // shows the registrar wrote nothing while the blocks were read.
  imageRead_ = true;
  r.Outcome.Finished = false;
}

std::string VexorPolling::ProgressInfo() const {
  if (step_ == kStepInfo || step_ == FinalInfoStep()) return "Obtendo informações da unidade ...";
  if (step_ == kStepInstant) return "Lendo registradores instantâneos ...";
  if (step_ >= 2 && step_ <= LastBlockStep()) {
    const int requests = UnitType == -1 ? 527 : 517;
    return "Lendo memória de massa ... (" + std::to_string((step_ - 1) * 100 / requests) + "%)";
  }
  return {};
}

}  // namespace vexor
