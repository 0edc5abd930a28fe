// Var ids of the flow and quantities registrars' graph sets, shared by the
// units that fill the sets and the graph catalogue and bar detail that read them.
#pragma once

#include <cstdint>

namespace vexor {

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

}  // namespace vexor
