// The registrar clock and intervals read from its instantaneous registers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

struct TimeReference {
  // ElapsedMilliseconds when written; 0: never written.
  double TickMs = 0;
  double UnitClock = 0;
  double NowDate = 0;
  // Octet 0 is the number of seconds left in the interval.
  std::array<std::int32_t, 9> NowOctets{};
  // Last complete 15-minute interval, rounded to the whole minute.
  double IntervalDate = 0;
  std::array<std::int32_t, 9> IntervalOctets{};

  // The registrar's present time for meters that take it as their clock;
  // nothing while the record was never written.
  [[nodiscard]] std::optional<double> PresentTime(double elapsedMs) const;
};

// What a step-1 answer holds.
struct InstantaneousValues {
  std::int32_t MemoryCounter = 0;
  // Types 0 to 3 only.
  std::int64_t SerialNumber = 0;
  TimeReference Reference;
};

// Decodes the data bytes (registers, high byte first) of an instantaneous
// answer of `unitType` (-1 or 0 to 3); for type -1 the block of `meterNumber`,
// which must be 1 to 4. Nothing when the layout does not fit the data.
[[nodiscard]] std::optional<InstantaneousValues> DecodeInstantaneous(std::string_view data, std::int32_t unitType,
                                                                     std::int32_t meterNumber, double elapsedMs);

// The debug-mode log entries of a decoded answer: the clock line and, when
// the last complete interval moved on, the new and held dates side by side.
[[nodiscard]] std::vector<std::string> TimeReferenceLogEntries(const TimeReference& held, const TimeReference& fresh);

// Rounds a date-time to the nearest whole minute, a half minute to the even one.
[[nodiscard]] double RoundToMinute(double serial);

}  // namespace vexor
