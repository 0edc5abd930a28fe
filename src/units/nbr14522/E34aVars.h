// The variable sets of the condominium meter: the current-values record, the
// 15-minute load profile built from its irregularly stamped totals, and
// their variable maps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/nbr14522/E34aPolling.h"

namespace vexor {

class DaoDatabase;

// One "Medições" row.
struct E34aRow {
  double Date = 0;
  E34aTotals Totals{};
};

// Set -1: 15 Doubles.
inline constexpr std::size_t kE34aCurrentFields = 15;
using E34aCurrentRecord = std::array<double, kE34aCurrentFields>;
// Set 0: 16 Doubles a 15-minute interval.
inline constexpr std::size_t kE34aProfileFields = 16;

// cos(atan(Q / P)) when P is above 0, else 1; negative when Q is.
[[nodiscard]] double E34aPowerFactor(double P, double Q);

// The current values from the last reading and the last stored row; a
// total that wrapped between them counts across the roll-over.
[[nodiscard]] E34aCurrentRecord E34aVarsCalculate(const E34aRow& reading, const E34aRow& stored);

// The load profile of [StartDate, EndDate] from the rows in key order, the
// first the last row at or before the rounded start + 7:29, else the first
// after it. A drop of a total is a wrap only by the roll-over rule; any other
// drop books no energy and later intervals count from the fallen total.
[[nodiscard]] std::vector<double> E34aMemMassCalculate(double StartDate, double EndDate,
                                                       std::span<const E34aRow> rows);

// Reads the rows of "Medições" that the load profile of the period needs.
[[nodiscard]] DaoResult<std::vector<E34aRow>> E34aReadProfileRows(DaoDatabase& db, double StartDate, double EndDate);

// Variable maps of sets -1 to 3; empty for any other set (set 4 has none).
[[nodiscard]] std::span<const std::int32_t> E34aVarsMap(std::int32_t VarsSet);

}  // namespace vexor
