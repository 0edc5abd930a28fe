// The readers of the analyser's "Medições": one record per 15-minute interval
// of a period, the period's summary, and the billing simulation's intervals.
// Pure functions of the database path, so the unit and the tests call them alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/legacy/cvm96/CVM96Record.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor {

// Interval number of a stamp: half a second added, times 96, nearest whole
// number with an exact half to the even neighbour.
[[nodiscard]] std::int64_t CVM96IntervalNumber(double date);
// A stored single-precision value as its decimal value of 7 significant digits.
[[nodiscard]] double CVM96SingleValue(double stored);

// The records of the intervals from StartDate up to the last one a row's span
// reaches (elements before the first row of the period stay with only their
// date); `out` is replaced only on success.
[[nodiscard]] DaoStatus CVM96ReadIntervals(const std::string& path, double StartDate, double EndDate,
                                           std::vector<CVM96IntervalVars>& out);
// Sum of the samples and the largest maximum active power (the first element seeds it).
void CVM96ReducePeriod(const std::vector<CVM96IntervalVars>& in, std::vector<CVM96PeriodVars>& out);
// The billing simulation's intervals: powers from the energy totals, hour
// blocks and day energies; `out` is replaced only on success.
[[nodiscard]] DaoStatus CVM96ReadSimulationVars0(const std::string& path, double StartDate, double EndDate,
                                                 std::vector<SimulationVars0>& out);

}  // namespace vexor
