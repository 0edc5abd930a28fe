// Shared procedures of the unit classes: scheduled access, connection log,
// unit file and folder names and lookups.
#pragma once

#include <cstdint>

#include "common/DaySerial.h"

namespace vexor {

// Access modes: 0 none, 1 daily, 2 to 8 weekly on weekday mode - 1 (1 Sunday),
// 9 and above monthly on day mode - 8, clipped to the month's length.
//
// The instant of the next scheduled call after a call that started at
// lastAccessDate, or 0 for mode 0. A scheduled instant missed since the last
// call is answered as due (it may be in the past). When the last call is at or
// after the next scheduled instant (the clock was set back), the first
// scheduled instant after the last call is answered, so the schedule goes on.
double CalcNextAccess(double lastAccessDate, std::int32_t accessMode, double accessTime,
                      double now = Now());

}  // namespace vexor
