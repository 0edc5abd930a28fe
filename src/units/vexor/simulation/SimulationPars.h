// The settings in force over a period, as simulation parameter records.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/vexor/settings/record/MeterSettingsRecord.h"
#include "units/vexor/simulation/SimulationTypes.h"
#include "units/vexor/simulation/SimulationUnit.h"

namespace vexor {

// A settings record as the simulation prices it, for a row dated validFrom:
// every number finite and of sane size, percentages as fractions, windows
// from the middle of their first interval, each price by the resolution.
SimulationPars SimulationParsFromRecord(const MeterSettingsRecord& record, double validFrom, std::int32_t context);

// A settings row converted: the record read as the settings editor reads it,
// then SimulationParsFromRecord (the text comes from the server and the clipboard).
SimulationPars SimulationParsFromText(std::string_view text, double validFrom, std::int32_t context);

// The record of a meter without settings rows.
SimulationPars SimulationDefaultPars(std::int32_t context);

// The settings records of the period, through the unit's cache. `pars` is
// replaced only on success; a failed load leaves the cache to be tried again.
[[nodiscard]] DaoStatus SimulationGetPars(SimulationUnit& unit, std::int32_t Context, double StartDate, double EndDate,
                                          std::vector<SimulationPars>& ParsArrayPtr);

// The normative resolution a date falls under (1 to 3).
std::int32_t ResolutionByDate(double date);

}  // namespace vexor
