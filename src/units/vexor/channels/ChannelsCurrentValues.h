// The instantaneous blocks of the flow and quantities registrars: decoding into
// the raw current record and scaling into the values of set -1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vexor {

// Registers of the instantaneous block.
inline constexpr std::uint16_t kFlowInstantRegisters = 77;
inline constexpr std::uint16_t kQuantitiesInstantRegisters = 41;

// The flow registrar's raw counts.
struct FlowCurrentRecord {
  double TickMs = 0;
  double UnitClock = 0;
  std::array<double, 4> ChannelStatus{};
  std::array<double, 4> DeltaPlus{};
  std::array<double, 4> DeltaMinus{};
  std::array<double, 4> TotalPlus{};
  std::array<double, 4> TotalMinus{};
  double LastRecordDate = 0;
  std::array<double, 4> LastRecordDeltaPlus{};
  std::array<double, 4> LastRecordDeltaMinus{};
  std::array<double, 4> LastRecordTotalPlus{};
  std::array<double, 4> LastRecordTotalMinus{};
};

// The 77 registers' data bytes; nothing when fewer came.
[[nodiscard]] std::optional<FlowCurrentRecord> DecodeFlowInstant(std::string_view data, double tickMs);

// Set -1 of a flow registrar, in the order of its var-id list.
inline constexpr std::size_t kFlowCurrentValues = 80;
using FlowCurrentValues = std::array<double, kFlowCurrentValues>;
[[nodiscard]] FlowCurrentValues ScaleCurrentValues(const FlowCurrentRecord& raw, const std::array<double, 4>& k);

// The quantities registrar's record (34 Doubles): 0 tick, 1 clock, 3 and 4 two
// unused numbers, 5 to 20 current, mean, minimum, maximum per channel, 21 the
// last closed interval's stamp, 22 to 33 its mean, minimum, maximum per
// channel; readings raw, 65535 as -1 (missing).
inline constexpr std::size_t kQuantitiesCurrentValues = 34;
using QuantitiesCurrentRecord = std::array<double, kQuantitiesCurrentValues>;
[[nodiscard]] std::optional<QuantitiesCurrentRecord> DecodeQuantitiesInstant(std::string_view data, double tickMs);
// Set -1: each reading as K1 × raw + K2, a missing one stays -1.
[[nodiscard]] QuantitiesCurrentRecord UpdateCurrentValues(const QuantitiesCurrentRecord& raw,
                                                          const std::array<double, 4>& k1,
                                                          const std::array<double, 4>& k2);
// A channel counts as active when its last closed interval has a mean.
[[nodiscard]] int QuantitiesActiveChannels(const QuantitiesCurrentRecord& record);

}  // namespace vexor
