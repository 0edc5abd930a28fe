// The variable sets of the Modbus energy meters: the current-values record,
// the load profile built from the stored totals, and their variable maps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/modbus/ModbusMeterModel.h"

namespace vexor {

class DaoDatabase;

// The current-values record: 55 Doubles.
inline constexpr std::size_t kReadingFields = 55;
using ReadingRecord = std::array<double, kReadingFields>;

// Fields of the record the polling writes.
inline constexpr std::uint8_t kRecStamp = 0;        // ElapsedMilliseconds at the reading
inline constexpr std::uint8_t kRecReadingDate = 1;  // LastReadingDate
inline constexpr std::uint8_t kRecStatus = 2;
inline constexpr std::uint8_t kRecEpPos = 3;
inline constexpr std::uint8_t kRecEpNeg = 4;
inline constexpr std::uint8_t kRecEqPos = 5;
inline constexpr std::uint8_t kRecEqNeg = 6;
inline constexpr std::uint8_t kRecRecordDate = 50;    // LastRecordDate
inline constexpr std::uint8_t kRecRecordTotals = 51;  // LastRecordTotals, 51 to 54

// Four totals in the order Ep+, Ep-, Eq+, Eq-.
using MeterTotals = std::array<double, 4>;

// One "Medições" row as the load profile reads it.
struct MeterRow {
  double Date = 0;
  MeterTotals Totals{};
};

// Set 0 records: 17 Doubles each.
inline constexpr std::size_t kLoadProfileFields = 17;


// The signed power factor: the sign of Q/P (with P 0: -1 for Q below 0, else +1).
[[nodiscard]] double SignedPowerFactor(double P, double Q);

// CurrentValues from ReadingRecord, with Kv and Ki and the model's rules.
[[nodiscard]] ReadingRecord VarsCalculate(const ReadingRecord& reading, double Kv, double Ki,
                                          const ModbusMeterModel& model);

// The load profile of [StartDate, EndDate] from the rows the reader gives
// (key order, from the last row at or before the rounded start + 7:29, else
// the first after it). Rows stop counting once one lands on the last point.
// Totals that fall by most of `rollOver` (0: none) wrapped and count on.
// `reuse` lends its storage: a year's profile is megabytes, and fresh pages
// cost more than filling them.
[[nodiscard]] std::vector<double> LoadProfile(double StartDate, double EndDate, std::span<const MeterRow> rows,
                                              ModbusEnergyCombination combination, double rollOver = 0,
                                              std::vector<double> reuse = {});

// Reads the rows of "Medições" the load profile of the period needs, into
// `reuse`'s storage when one is given.
[[nodiscard]] DaoResult<std::vector<MeterRow>> ReadLoadProfileRows(DaoDatabase& db, double StartDate, double EndDate,
                                                                   std::vector<MeterRow> reuse = {});

// Variable maps of sets -1 to 4; empty for any other set.
[[nodiscard]] std::span<const std::int32_t> ModbusMeterVarsMap(std::int32_t VarsSet);

}  // namespace vexor
