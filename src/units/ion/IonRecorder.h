// The ION meter's data-recorder dialogue over Modbus RTU: which request comes
// next and what each answer means, from the block of identity, clock and
// current values at register 500 to the record windows at 3011. Pure: the
// unit stores the windows and raises the events.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "common/EventHandler.h"
#include "units/framework/IConnClient_.h"
#include "units/ion/IonCurrentValues.h"

namespace vexor {

// Quantities a recorder input may carry, in "Medições" order.
inline constexpr std::size_t kIonQuantities = 10;
inline constexpr std::int32_t kIonMaxInputs = 16;

// What the record decoding needs of the recorder status.
struct IonRecorderLayout {
  std::int32_t InputCount = 0;
  // Per quantity (Ep+, Ep-, Eq+, Eq-, Vf1, Vf2, Vf3, I1, I2, I3): the input that carries it, -1 none.
  std::array<std::int32_t, kIonQuantities> InputColumns{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::int32_t TimeOffsetHours = 0;
};

// A recorded value that is no number or beyond a single (an energy above
// about 3.4E35 kWh once in Wh): stored as the field's empty form.
inline constexpr float kIonNoValue = std::numeric_limits<float>::quiet_NaN();

// One record of a window as "Medições" keeps it.
struct IonRecord {
  std::int32_t Number = 0;
  // Local time, the end of its 5-minute interval; 0 for a record the recorder does not hold yet.
  double Date = 0;
  // The energies in Wh and varh (the recorder's kWh × 1000), voltages and
  // currents as recorded; kIonNoValue where the recorder held no number.
  std::array<float, kIonQuantities> Values{};
};

// The local time of a recorder stamp (a day serial): its hours moved by the offset.
double IonLocalTime(double stamp, std::int32_t offsetHours);

// The three records of a window answer (the whole frame as received, whose
// length the request fixed); nothing when the frame is shorter than them.
std::optional<std::vector<IonRecord>> DecodeIonWindow(std::string_view answer, const IonRecorderLayout& layout);

// The block at register 500 as the current values record takes it.
struct IonBlock {
  std::int64_t Identity = 0;  // 0 without the signature
  double Clock = 0;
  IonCurrentRecord Values{};  // the measured entries; stamp and derived ones 0
};
// Decodes a whole 161-byte answer.
IonBlock DecodeIonBlock(std::string_view answer);

// The identity as the mismatch event shows it: eight digits, leading zeros.
std::string IonIdentityText(std::int64_t identity);

// What one answer led to.
struct IonPollResult {
  ResponseOutcome Outcome;
  // Event 0: the expected and the found identity.
  std::optional<TextPair> IdMismatch;
  // New current values (state 0): the block, clock and measured values.
  std::optional<IonBlock> Current;
  // Dates of the oldest and newest record stored from a window.
  std::optional<DatePair> Stored;
  // The reading reached the newest record; FirstCompletion: the first since
  // creation or the last ReadAll (event 9).
  bool Completed = false;
  bool FirstCompletion = false;
  // What the log should hear of this answer (empty: nothing): a refused
  // status, a pass ended by bad answers or by estimates that found no place.
  std::string Note;
};

class IonRecorderPolling {
 public:
  // Stores the records of one or more windows in one transaction; the
  // oldest and newest dates stored (both 0 when none), or nothing when the
  // store failed.
  using Store = std::function<std::optional<DatePair>(const std::vector<IonRecord>& records)>;

  struct Context {
    std::int64_t IdNumber = 0;
    // "Data" of the newest stored row, 0 when none.
    double MemMassEndDate = 0;
    // The meter clock of the current values now held.
    double CurrentClock = 0;
    // Windows read are kept and stored together once the first of them was
    // kept this long (milliseconds by NowMs; 0: each stored as it comes),
    // and always when the pass ends or starts over.
    double KeepMs = 0;
    double NowMs = 0;
  };

  // The request of the current state for the device at `address`, built
  // from that address; nothing for an address outside 1 to 255.
  [[nodiscard]] std::optional<NextMessage> Next(std::int32_t address);

  // Checks and applies one answer.
  IonPollResult Process(std::string_view answer, const Context& context, const Store& store);

  // The central server's re-read order: the next reading starts at the oldest record.
  void ReadAll();
  // Windows read but not stored yet.
  [[nodiscard]] bool Keeping() const { return !kept_.empty(); }
  // A new pass starts at block 500; the recorder position stays.
  void Reset() { state_ = 0; }

  void FullReading(bool value) { fullReading_ = value; }
  [[nodiscard]] bool FullReading() const { return fullReading_; }
  [[nodiscard]] std::int32_t State() const { return state_; }
  [[nodiscard]] const IonRecorderLayout& Layout() const { return layout_; }
  [[nodiscard]] std::int32_t OldestRecord() const { return oldest_; }
  [[nodiscard]] std::int32_t NewestRecord() const { return newest_; }
  [[nodiscard]] std::int32_t RecorderPosition() const { return position_; }
  [[nodiscard]] bool FirstReadingDone() const { return firstReadingDone_; }
  // Three identity mismatches in a row: the meter is not asked again until the unit is reloaded.
  [[nodiscard]] bool IdentityRefused() const { return identityRefused_; }

 private:
  // A bad answer; `always` logs it even when the pass goes on.
  void Bad(IonPollResult& r, const std::string& why, bool always = false);
  void Complete(IonPollResult& r);
  // Moves to the estimated position of the record after the newest stored;
  // too many estimates in one pass end it as an error.
  void Estimate(IonPollResult& r, std::int64_t m);
  // Keeps a window; false when it was due to be stored with those kept and the store failed.
  bool StoreWindow(IonPollResult& r, const std::vector<IonRecord>& records, const Context& context,
                   const Store& store);
  // Stores the windows kept; on failure they stay kept and the pass ends:
  // each later pass stores them before it reads anything beyond the block,
  // so a file that cannot store never has the meter read them again.
  bool StoreKept(IonPollResult& r, const Store& store);
  IonPollResult Step(std::string_view answer, const Context& context, const Store& store);

  std::int32_t state_ = 0;
  std::int32_t expectedLength_ = 0;
  std::int32_t errors_ = 0;
  std::int32_t mismatches_ = 0;
  std::int32_t estimates_ = 0;
  bool identityRefused_ = false;
  IonRecorderLayout layout_;
  std::int32_t oldest_ = 0, newest_ = 0;
  std::int32_t position_ = -1;
  bool firstReadingDone_ = false;
  bool fullReading_ = false;
  std::int32_t address_ = 0;
  std::vector<IonRecord> kept_;
  double keptSince_ = 0;
  // The store failed in this answer's step: not tried again before the next pass.
  bool storeFailed_ = false;
  // The first reading completed with rows still kept: said when they are stored.
  bool completionKept_ = false;
};

}  // namespace vexor
