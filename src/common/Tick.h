// The millisecond tick count under all millisecond arithmetic.
#pragma once

#include <cstdint>
#include <functional>

namespace vexor {

// Milliseconds of a monotonic clock with bit 31 cleared, so it wraps to 0
// after 2^31 - 1 like the counter the stored arithmetic was written for.
std::uint32_t TickCount();

// Replaces the clock (tests); an empty function restores the real one.
// Whatever the source returns is masked the same way.
void SetTickSource(std::function<std::uint32_t()> source);

inline constexpr std::uint32_t kTickMask = 0x7FFFFFFFu;

}  // namespace vexor
