// The graph variable sets of the flow and quantities registrars: their var-id
// lists, the interval records read from the unit database and the day
// records derived from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/framework/ChannelsVarIds.h"

namespace vexor {

class DaoDatabase;

// Var-id lists of sets -1 to 3; nullptr for any other set.
[[nodiscard]] const std::vector<std::int32_t>* FlowVarsMap(std::int32_t VarsSet);
[[nodiscard]] const std::vector<std::int32_t>* QuantitiesVarsMap(std::int32_t VarsSet);
// Doubles per record of sets 0 and 1 (0 for the others).
[[nodiscard]] std::size_t FlowRecordLength(std::int32_t VarsSet);
[[nodiscard]] std::size_t QuantitiesRecordLength(std::int32_t VarsSet);

// The channel constants of the unit's single row of "Configurações gerais",
// each suffix's four channels in turn ("K": K of channels 1 to 4); all 0
// without a row.
[[nodiscard]] DaoResult<std::vector<double>> ReadChannelConstants(DaoDatabase& db,
                                                                  const std::vector<std::string>& suffixes);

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
