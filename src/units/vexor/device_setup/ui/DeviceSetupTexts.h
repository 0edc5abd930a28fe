// What the device setup window writes and computes apart from its controls:
// the status line, the model, version and memory texts, the identity
// question, the demand table cells and the demand table calculation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "units/framework/ConnStats.h"
#include "units/vexor/device_setup/DeviceSetupExchange.h"

namespace vexor {

std::string ConnStatusText(ConnStatusCode status);
// Empty for a model the window does not know.
std::string ModelName(std::int32_t unitType, bool known);
std::string VersionText(const UnitInformation& info);
std::string SixDigits(std::int64_t id);
std::string IdentityQuestion(std::int64_t found, std::int64_t expected);

// "Capacidade" and "Utilização" of the memory.
std::string MemoryCapacityText(int capacity);
std::string MemoryUseText(std::int32_t unitType, int capacity, std::optional<double> usedFraction);

// The time left to the end of the interval that cell k (0 to 29) stands for.
std::string CellLabel(int k);
std::string CellText(std::int32_t pulseMin, std::int32_t pulseMax);
// A cell's typed text as (PulseMin, PulseMax); a lone count has no upper limit.
std::pair<std::int32_t, std::int32_t> ParseCell(const std::string& text);

// The pulse counts that a setpoint S (kW) gives with a meter constant K (kWh
// per pulse), written into one table or all four of the output.
struct DemandTableInput {
  double Constant = 0;
  double Setpoint = 0;
  int CurrentTable = 0;
  bool AllTables = false;
  bool SkipIntervalStart = false;
};
void CalculateDemandTable(OutputSettings& output, const DemandTableInput& in);

// Whole milliseconds to wait, from the millisecond counter's value, until the
// phase at which the clock of a unit of that type is set.
int ClockPhaseDelay(std::int32_t unitType, std::int64_t counterMs);

}  // namespace vexor
