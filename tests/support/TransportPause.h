// The pause the transport makes after each exchange of a unit that has not
// finished (it is asked again after 1 ms; a Delay of 0 counts as 1 ms too).
// Plain clients in the benchmarks pause the same after each exchange, so that
// a comparison with the transport measures the work, not waits that only one
// side makes.
#pragma once

#include <chrono>
#include <thread>

namespace vexor::test {

inline constexpr std::chrono::milliseconds kTransportExchangePause{1};

inline void PauseAsTheTransport() { std::this_thread::sleep_for(kTransportExchangePause); }

}  // namespace vexor::test
