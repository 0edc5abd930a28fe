// The variable maps of a meter's sets: what each meter lists for its current
// values (-1), its load profile (0) and its set 4, and sets 1 to 3, alike in
// every meter.
#pragma once

#include <cstdint>
#include <span>

namespace vexor {

// Empty for a set the meter does not have (set 4 without `set4`).
[[nodiscard]] std::span<const std::int32_t> MeterVarsMap(std::int32_t VarsSet, std::span<const std::int32_t> current,
                                                         std::span<const std::int32_t> profile,
                                                         std::span<const std::int32_t> set4 = {});

}  // namespace vexor
