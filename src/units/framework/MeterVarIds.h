// Var ids of the electricity meters' current values (the NBR 14522, ION and
// condominium meters' records and windows, the phasor diagram), named once.
#pragma once

#include <cstdint>

namespace vexor::meter_vars {

inline constexpr std::int32_t Unused = 1;
inline constexpr std::int32_t DateTime = 2;
// Three-phase, then phases 1 to 3.
inline constexpr std::int32_t ActivePower = 35;
constexpr std::int32_t ActivePowerPhase(std::int32_t phase) { return 35 + phase; }
inline constexpr std::int32_t ReactivePower = 39;
constexpr std::int32_t ReactivePowerPhase(std::int32_t phase) { return 39 + phase; }
inline constexpr std::int32_t ApparentPower = 43;
constexpr std::int32_t ApparentPowerPhase(std::int32_t phase) { return 43 + phase; }
inline constexpr std::int32_t PowerFactor = 51;
constexpr std::int32_t PowerFactorPhase(std::int32_t phase) { return 51 + phase; }
// 59 to 62: quantities an NBR 14522 meter does not supply.
constexpr std::int32_t Reserved59(std::int32_t k) { return 59 + k; }
inline constexpr std::int32_t PhaseVoltageMean = 67;
constexpr std::int32_t PhaseVoltage(std::int32_t phase) { return 67 + phase; }
constexpr std::int32_t PhaseVoltageAngle(std::int32_t phase) { return 70 + phase; }
inline constexpr std::int32_t LineVoltageMean = 74;
// Line voltages 12, 23 and 31 are 1, 2 and 3.
constexpr std::int32_t LineVoltage(std::int32_t line) { return 74 + line; }
inline constexpr std::int32_t CurrentMean = 78;
constexpr std::int32_t Current(std::int32_t phase) { return 78 + phase; }
constexpr std::int32_t CurrentAngle(std::int32_t phase) { return 81 + phase; }
inline constexpr std::int32_t FourthCurrent = 85;
inline constexpr std::int32_t Frequency = 86;
inline constexpr std::int32_t Temperature = 87;
// 88 to 93: quantities an NBR 14522 meter does not supply.
constexpr std::int32_t Reserved88(std::int32_t k) { return 88 + k; }

}  // namespace vexor::meter_vars
