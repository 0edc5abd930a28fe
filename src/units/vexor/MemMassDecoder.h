// Decoding of a registrar's downloaded mass-memory image into the packed rows
// the unit database stores: interval rows per meter and interruption rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/ByteString.h"

namespace vexor {

// Month, day, year % 100, hour, minute, second, then "Octeto 1" to "Octeto 9".
inline constexpr std::size_t kPackedIntervalRowBytes = 15;
// "Início", "Término", "SSU - Data" (6 bytes each), "SSU - Octeto 2" to "SSU - Octeto 7".
inline constexpr std::size_t kPackedInterruptionRowBytes = 24;
inline constexpr int kRegistrarMeters = 4;

// Firmware of this date writes the midnight record of a type-3 registrar with
// the date of the day it closes instead of the next one.
inline constexpr double kMidnightFirmwareDate = 38783.0;  // 2006-03-07

struct MemMassPackedRows {
  // Packed rows in the order of the walk (oldest first) and, in parallel,
  // the stamp of each row (whole seconds) so nobody has to unpack them.
  ByteString Rows;
  std::vector<double> Stamps;

  [[nodiscard]] bool Empty() const { return Stamps.empty(); }
};

struct MemMassDecoded {
  // Meters 1 to 4.
  std::array<MemMassPackedRows, kRegistrarMeters> Meters;
  // Closed interruptions; Stamps hold their starts.
  MemMassPackedRows Interruptions;
  // Earliest and latest stamp of every interval row and closed interruption
  // (an interruption counts with its start and its end); 0 and 0 when none.
  std::array<double, 2> Period{0, 0};
};

// A marker's date-time from bytes 2 to 7 of a record, in the layout of the
// unit type (-1: minute, second, day, hour, year, month; 0 to 3: year, month,
// day, hour, minute, second; two-digit years are 2000 to 2099). 0 for an
// impossible date or another unit type.
[[nodiscard]] double MemMassMarkerDate(std::string_view record, std::int32_t unitType);

// Walks the image from its last 8-byte record to its first (oldest to newest).
// Unit types other than -1 to 3 decode to nothing; a trailing partial record is ignored.
[[nodiscard]] MemMassDecoded DecodeMemMass(std::string_view image, std::int32_t unitType, double firmwareDate);

}  // namespace vexor
