// The data of the Itron Q1000's answers: each decoder checks the header and
// that every byte it reads lies inside the data, then decodes; nothing when
// the answer is short or malformed. No state and no storage here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/CoerceBytes.h"

namespace vexor::itron {

// Positions of the current values (entry i holds the variable of entry i of
// the map).
inline constexpr std::size_t kCurrentValues = 42;
using CurrentValueArray = std::array<double, kCurrentValues>;
namespace Cv {
inline constexpr std::size_t MeterClock = 1;
inline constexpr std::size_t ActivePowerTotal = 2;
inline constexpr std::size_t ActivePower1 = 3;
inline constexpr std::size_t ReactivePowerTotal = 6;
inline constexpr std::size_t ReactivePower1 = 7;
inline constexpr std::size_t ApparentPowerTotal = 10;
inline constexpr std::size_t ApparentPower1 = 11;
inline constexpr std::size_t PowerFactorTotal = 18;
inline constexpr std::size_t PowerFactor1 = 19;
inline constexpr std::size_t Frequency = 22;
inline constexpr std::size_t PhaseVoltageMean = 23;
inline constexpr std::size_t PhaseVoltage1 = 24;
inline constexpr std::size_t VoltageAngle1 = 27;
inline constexpr std::size_t LineVoltageMean = 30;
inline constexpr std::size_t LineVoltage12 = 31;
inline constexpr std::size_t CurrentMean = 34;
inline constexpr std::size_t Current1 = 35;
inline constexpr std::size_t CurrentAngle1 = 39;
}  // namespace Cv

// The 42 variable codes of the current values, in their order.
const std::array<std::int32_t, kCurrentValues>& VarsMap();

// Month, day, two-digit year (0 to 29: 2000s, 30 to 99: 1900s), hour,
// minute, second at `pos`; nothing when outside the data or not a date.
std::optional<double> DecodeDateTime(std::string_view data, std::size_t pos);

// Whether the data begin with the read header 0C 01 00 0B.
bool HasReadHeader(std::string_view data);

struct IdentificationAnswer {
  // NULs removed, blanks trimmed.
  std::string MeterIdentification;
  // K, Kv, Ki.
  std::array<double, 3> Constants{};
  // Blanks removed, digits up to the first NUL; nothing when not a number.
  std::optional<std::int64_t> Serial;
  // The serial field as it reads (for the mismatch event).
  std::string SerialText;
};
std::optional<IdentificationAnswer> DecodeIdentification(std::string_view data);

struct InstantAnswer {
  double MeterClock = 0;
  std::array<double, 3> Voltage{};
  std::array<double, 4> Current{};
  std::array<double, 3> ActivePower{};
  std::array<double, 3> ReactivePower{};  // only the sign counts
  double Frequency = 0;
};
std::optional<InstantAnswer> DecodeInstant(std::string_view data);

struct PhaseAnswer {
  // Entry e (0 to 20): four values.
  std::array<std::array<double, 4>, 21> Entries{};
  // Bytes 12, 20, 16, 24.
  std::array<double, 4> Values{};
};
std::optional<PhaseAnswer> DecodePhase(std::string_view data);

struct PositionAnswer {
  std::uint32_t Position = 0;
  double NewestRecordDate = 0;
};
std::optional<PositionAnswer> DecodePosition(std::string_view data);

inline constexpr std::size_t kRecordCounters = 14;
inline constexpr std::size_t kRecordBytes = 36;
inline constexpr std::size_t kRecordsPerBlock = 11;
// Field names of the counters in "Medições", in record order.
const std::array<const char*, kRecordCounters>& RecordCounterFields();

struct Record {
  double Date = 0;
  std::array<std::int32_t, kRecordCounters> Counters{};
  bool operator==(const Record&) const = default;
};
struct BlockAnswer {
  std::uint32_t Position = 0;
  // The records before the first one of day 0 (or all).
  std::vector<Record> Records;
  // A record of month, day or year 0 ended the block.
  bool ZeroDate = false;
};
// Nothing also for a record cut short, more than 11 records or a record
// whose date is not a date.
std::optional<BlockAnswer> DecodeBlock(std::string_view data);

// What the answers of steps 5 to 8 give the current values.
struct InstantValues {
  CurrentValueArray Values{};
  // Four tables of 21 entries by 3 phases, and four values by phase.
  std::array<std::array<std::array<double, 3>, 21>, 4> PhaseTables{};
  std::array<std::array<double, 3>, 4> PhaseValues{};
};

// Step 5 into the values: clock, voltages, currents, powers, power factors,
// frequency. constants: K, Kv, Ki.
void ApplyInstant(const InstantAnswer& a, const std::array<double, 3>& constants, InstantValues& v);
// Steps 6 to 8 for phase 1 to 3.
void ApplyPhase(const PhaseAnswer& a, int phase, InstantValues& v);
// The values computed after step 8 for the measuring set (0 three
// elements, 1 two elements; any other: nothing).
void ComputeValues(std::int32_t measuringSet, InstantValues& v);

}  // namespace vexor::itron
