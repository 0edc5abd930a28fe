// Program-wide connection counters that every transport adds to.
#pragma once

namespace vexor {

// Requests counted by the transports and, of them, the failed ones; the
// status bar shows them and starting the connections zeroes them.
inline double ConnRequestsTotal = 0;
inline double ConnErrorsTotal = 0;

}  // namespace vexor
