// The 5-minute counters of a period for a list of wanted quantities, found
// by the channels the meter's stored parameter answers name, and scaled.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/exports/CceeFiles.h"

namespace vexor {
class DaoDatabase;
}

namespace vexor::nbr14522 {

// The quantity codes of a group's three channels (answer bytes 195-197),
// voltages and currents exchanged for the meter variant that asks for it
// (bytes 152-153 06 81, or a high digit 1 in byte 152).
std::array<std::uint8_t, 3> ChannelCodes(std::string_view answer);
// K × Kv × Ki, Kv, Ki or 1 by a quantity code.
double CodeMultiplier(std::int32_t code, double K, double Kv, double Ki);

// One column per code; a row per 5-minute interval from StartDate (N the
// period's intervals, halves to even); -1 where no counter was found. Empty
// (database untouched) when N < 1 or no code is asked. A database, table or
// Null count that cannot be read is an error.
DaoResult<exports::FiveMinuteSeries> DecodeEnergyCounters(const std::string& DatabasePath, double StartDate,
                                                          double EndDate,
                                                          const std::vector<std::int32_t>& QuantityCodes);

// "Data" of the first and last records of "Contadores (01-02-03)"; 0 and 0
// for an empty table.
DaoStatus CounterSpan(const std::string& DatabasePath, double& first, double& last);

}  // namespace vexor::nbr14522
