// The current values of an NBR 14522 meter decoded from its 0x14 answer: a
// record of 49 Doubles and the var ids of its elements.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vexor::nbr14522 {

inline constexpr std::size_t kInstantValues = 49;
using InstantRecord = std::array<double, kInstantValues>;

// The var id of each record element, one map for every unit.
const std::array<std::int32_t, kInstantValues>& InstantVarsMap();

// A single as the meter sends it (least significant byte first), widened and
// then rounded to 7 significant digits unless it is not finite or too large.
double ReadMeterSingle(std::string_view answer, std::size_t at);
// Only widened.
double ReadMeterSingleWide(std::string_view answer, std::size_t at);

// An NBR 14522 date-time: three BCD bytes of time at timeAt, three of date at
// dateAt (day, month, two-digit year; 00-29 2000s, 30-99 1900s). 0 when the
// six bytes are zero; nothing when a nibble is not decimal.
std::optional<double> MeterDateTime(std::string_view block, std::size_t timeAt, std::size_t dateAt);

// Writes elements 1 to 48 from a 258-byte 0x14 answer; element 1 keeps its
// value when the clock bytes are not BCD. A shorter answer changes nothing.
void UpdateInstantVars(std::string_view answer, double Kv, double Ki, InstantRecord& record);

}  // namespace vexor::nbr14522
