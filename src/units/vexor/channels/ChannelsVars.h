// The graph variable sets of the flow and quantities registrars: their var-id
// lists, the interval records read from the unit database and the day
// records derived from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/DaoStatus.h"

namespace vexor {

class DaoDatabase;

// Var ids of the channels; k is the channel (0 to 3), dir 0 net, 1 forward, 2 reverse.
namespace channel_vars {
constexpr std::int32_t Status(std::int32_t k) { return 20000 + k; }
constexpr std::int32_t Volume(std::int32_t k, std::int32_t dir) { return 20004 + 3 * k + dir; }
constexpr std::int32_t Totaliser(std::int32_t k, std::int32_t dir) { return 20016 + 3 * k + dir; }
constexpr std::int32_t Flow(std::int32_t k, std::int32_t dir) { return 20028 + 3 * k + dir; }
// The day's lowest and highest interval flow; the id after each holds the end
// of the interval where it occurred.
constexpr std::int32_t FlowMin(std::int32_t k, std::int32_t dir) { return 20040 + 6 * k + 2 * dir; }
constexpr std::int32_t FlowMinTime(std::int32_t k, std::int32_t dir) { return FlowMin(k, dir) + 1; }
constexpr std::int32_t FlowMax(std::int32_t k, std::int32_t dir) { return 20064 + 6 * k + 2 * dir; }
constexpr std::int32_t FlowMaxTime(std::int32_t k, std::int32_t dir) { return FlowMax(k, dir) + 1; }
constexpr std::int32_t TemperatureNow(std::int32_t k) { return 21002 + 6 * k; }
constexpr std::int32_t TemperatureMean(std::int32_t k) { return 21003 + 6 * k; }
constexpr std::int32_t TemperatureMin(std::int32_t k) { return 21004 + 6 * k; }
constexpr std::int32_t TemperatureMinTime(std::int32_t k) { return 21005 + 6 * k; }
constexpr std::int32_t TemperatureMax(std::int32_t k) { return 21006 + 6 * k; }
constexpr std::int32_t TemperatureMaxTime(std::int32_t k) { return 21007 + 6 * k; }
}  // namespace channel_vars

// Var-id lists of sets -1 to 3; nullptr for any other set.
[[nodiscard]] const std::vector<std::int32_t>* FlowVarsMap(std::int32_t VarsSet);
[[nodiscard]] const std::vector<std::int32_t>* QuantitiesVarsMap(std::int32_t VarsSet);
// Doubles per record of sets 0 and 1 (0 for the others).
[[nodiscard]] std::size_t FlowRecordLength(std::int32_t VarsSet);
[[nodiscard]] std::size_t QuantitiesRecordLength(std::int32_t VarsSet);

// Set 0 of a period widened to whole quarter hours: the channel constants of
// the unit's row, then one record per interval from the first stored one to
// the last (flow: gaps repeat the totals before them; quantities: intervals
// without a row have no record, a missing reading stays -1).
[[nodiscard]] DaoResult<std::vector<double>> FlowReadMeasurements(DaoDatabase& db, double StartDate, double EndDate);
[[nodiscard]] DaoResult<std::vector<double>> QuantitiesReadMeasurements(DaoDatabase& db, double StartDate,
                                                                        double EndDate);
// Set 1: one record per day that has interval records (an interval ending
// at midnight belongs to the day before).
[[nodiscard]] std::vector<double> FlowBuildDailyVars(const std::vector<double>& intervals);
// A missing reading takes no part in a day's figures; a channel-day without
// any valid reading is -1.
[[nodiscard]] std::vector<double> QuantitiesBuildDailyVars(const std::vector<double>& intervals);

}  // namespace vexor
