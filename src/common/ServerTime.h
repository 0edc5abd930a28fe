// The central server's clock as the program knows it.
#pragma once

namespace vexor {

// Server time minus ElapsedMilliseconds, in milliseconds; 0 until a session
// with the central server started. Meters without a master unit take their
// time from it.
inline double ServerTimeOffset = 0;

}  // namespace vexor
