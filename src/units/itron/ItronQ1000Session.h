// The Itron Q1000 session: twenty steps from the wake-up byte to the closing
// one, the link state that puts acknowledgements in between, the two 3-bit
// sequences and the retries. Fed the bytes a transport collected; the unit
// database is reached only through ItronQ1000Storage.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ByteString.h"
#include "units/framework/IConnClient_.h"
#include "units/itron/ItronQ1000Answers.h"
#include "units/itron/ItronQ1000Frame.h"

namespace vexor::itron {

// What the session needs of the unit database.
class ItronQ1000Storage {
 public:
  virtual ~ItronQ1000Storage() = default;
  // Stores one block's records in one transaction (a record already there is
  // rewritten); how many rows were added, nothing when nothing was stored.
  virtual std::optional<std::int32_t> StoreRecords(const std::vector<Record>& records) = 0;
  // Compares the meter's identification and constants (K, Kv, Ki) with the
  // unit's settings row and brings the row up to date; the constants to use
  // from now on; nothing when the database failed.
  virtual std::optional<std::array<double, 3>> CheckMeterSettings(const std::string& identification,
                                                                  const std::array<double, 3>& meterConstants) = 0;
};

// What one call of Process led to, in the order the unit acts on it.
struct SessionResult {
  ResponseOutcome Outcome;
  // Written into the connection parameters when set.
  std::optional<std::int32_t> ErrorStatus;
  // Event 0: expected and found serial numbers, eight digits each.
  std::optional<std::array<std::string, 2>> IdMismatch;
  // Event 7.
  bool CurrentValues = false;
  // End of a session that stored new records: event 6, after the automatic
  // exportation when RunExportation is set.
  bool RecordsStored = false;
  bool RunExportation = false;
  // Lines for the log.
  std::vector<std::string> Log;
};

class ItronQ1000Session {
 public:
  static constexpr std::int32_t kSteps = 20;
  static constexpr std::int32_t kMaxErrors = 3;
  // Returns from the block download to the positioning that one session
  // takes before it closes; the next session resumes from the newest record stored.
  static constexpr std::int32_t kMaxReturns = 3;
  // The deepest record memory a session searches when nothing is stored yet.
  static constexpr double kMemoryDays = 400;
  // The longest answer on the line: a full data area with every byte
  // escaped, and room for the frames' heads, CRCs and flags. An answer that
  // has not ended by then never will.
  static constexpr std::int32_t kLongestAnswer = 2 * static_cast<std::int32_t>(kBufferBytes) + 256;

  // The unit's settings the session reads.
  std::uint8_t Address = 0;
  std::int64_t IdNumber = 0;
  std::int32_t MeasuringSet = 0;
  // K, Kv, Ki.
  std::array<double, 3> MeterConstants{};

  // The next frame (an acknowledgement, or the current step's request).
  // memMassEndDate: the newest record stored.
  NextMessage Next(double memMassEndDate);
  // Checks and applies what arrived since the last Next.
  SessionResult Process(std::string_view response, std::int32_t responseLength, bool timeout, double memMassEndDate,
                        ItronQ1000Storage& storage);
  // Text of the connection panel while connected.
  std::string ProgressInfo(double memMassEndDate) const;
  // The sessions from the next one read the meter's whole record memory, as
  // into an empty database, until one reaches its newest record (rows lost
  // from the database are read again).
  void ReadAll() {
    readAll_ = true;
    newestRecordDate_ = 0;
  }
  [[nodiscard]] bool ReadingAll() const { return readAll_; }

  [[nodiscard]] std::int32_t SessionStep() const { return step_; }
  [[nodiscard]] std::int32_t LinkState() const { return link_; }
  [[nodiscard]] std::uint8_t SendSequence() const { return send_; }
  [[nodiscard]] std::uint8_t ReceiveSequence() const { return receive_; }
  [[nodiscard]] std::int32_t SessionErrorCount() const { return errors_; }
  [[nodiscard]] std::int32_t IdMismatchCount() const { return idMismatches_; }
  [[nodiscard]] bool MeterSettingsChecked() const { return settingsChecked_; }
  [[nodiscard]] std::uint32_t RecordPointer() const { return recordPointer_; }
  [[nodiscard]] double NewestRecordDate() const { return newestRecordDate_; }
  [[nodiscard]] bool NewRecordsStored() const { return newRecordsStored_; }
  [[nodiscard]] double MeterClock() const { return values_.Values[Cv::MeterClock]; }
  [[nodiscard]] double LastExportationMeterClock() const { return lastExportationClock_; }
  [[nodiscard]] const InstantValues& Values() const { return values_; }

  // Test seams: put the session where a case starts.
  void SetStep(std::int32_t step) { step_ = step; }
  void SetSequences(std::uint8_t send, std::uint8_t receive) {
    send_ = send & 7;
    receive_ = receive & 7;
  }
  void SetRecordPointer(std::uint32_t pointer) { recordPointer_ = pointer; }
  void SetNewestRecordDate(double date) { newestRecordDate_ = date; }
  void SetMeterClock(double clock) { values_.Values[Cv::MeterClock] = clock; }

 private:
  enum class Dispatch { Accepted, Failed, Returned };
  Dispatch DispatchAnswer(std::string_view data, double memMassEndDate, ItronQ1000Storage& storage,
                          SessionResult& r);
  Dispatch Identification(std::string_view data, ItronQ1000Storage& storage, SessionResult& r);
  Dispatch Block(std::string_view data, ItronQ1000Storage& storage, SessionResult& r);
  Dispatch ReturnToPositioning(SessionResult& r, const char* why);
  void Fail(bool timeout, SessionResult& r);
  void EndOfSession(SessionResult& r);

  std::int32_t step_ = 0;
  std::int32_t link_ = 0;
  std::uint8_t send_ = 0;
  std::uint8_t receive_ = 0;
  std::int32_t errors_ = 0;
  // The last frame sent was an acknowledgement: its call of Process only
  // clears the link state. A link state set by an answer still growing is
  // kept for the next Next.
  bool linkFrameSent_ = false;
  // Frames of the current response already applied: a response completed
  // over several calls is extracted again from its first byte each time.
  std::size_t framesApplied_ = 0;

  std::int32_t idMismatches_ = 0;
  bool settingsChecked_ = false;
  std::uint32_t recordPointer_ = 0;
  double newestRecordDate_ = 0;
  bool newRecordsStored_ = false;
  bool readAll_ = false;
  double lastExportationClock_ = 0;
  InstantValues values_;

  // This session's download: blocks asked, the most it may take, returns to 15.
  std::int32_t blocks_ = 0;
  std::int32_t blockLimit_ = 0;
  std::int32_t returns_ = 0;
};

}  // namespace vexor::itron
