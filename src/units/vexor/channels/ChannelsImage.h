// Decoding of the flow and quantities registrars' mass-memory images: the
// records, read from the oldest to the newest, into interruptions and
// interval values. Pure: bytes in, values out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vexor {

inline constexpr std::size_t kChannelsImageBytes = 128000;
inline constexpr std::size_t kChannelsRecordBytes = 8;
inline constexpr int kChannels = 4;

struct ChannelsInterruption {
  double Start = 0;
  double End = 0;
};

// One total of a flow registrar's interval row: Field 0 to 7 in "Medições"
// order ("Tot+ 1", "Tot- 1", ..., "Tot- 4").
struct FlowMeasurement {
  double Date = 0;
  int Field = 0;
  std::int32_t Value = 0;
};

// One channel of a quantities registrar's interval row: mean, minimum,
// maximum as the raw 16-bit readings kept signed (65535 is -1, missing).
struct QuantitiesMeasurement {
  double Date = 0;
  int Channel = 0;  // 0 to 3
  std::array<std::int16_t, 3> Values{};
};

template <class Measurement>
struct ChannelsDecoded {
  // In the order met, oldest first.
  std::vector<ChannelsInterruption> Interruptions;
  std::vector<Measurement> Measurements;
};

using FlowImageDecoded = ChannelsDecoded<FlowMeasurement>;
using QuantitiesImageDecoded = ChannelsDecoded<QuantitiesMeasurement>;

// Record kinds (byte 0); 0 to 95 are interval slots of 15 minutes.
inline constexpr std::uint8_t kChannelsTimeMark = 128;
inline constexpr std::uint8_t kChannelsInterruptionStart = 129;
inline constexpr std::uint8_t kChannelsInterruptionEnd = 130;
inline constexpr std::uint8_t kChannelsSlots = 96;

// A trailing partial record is ignored; any size is accepted.
[[nodiscard]] FlowImageDecoded DecodeFlowImage(std::string_view image);
[[nodiscard]] QuantitiesImageDecoded DecodeQuantitiesImage(std::string_view image);

}  // namespace vexor
