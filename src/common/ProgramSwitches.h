// Program-wide switches taken from the command line at start-up.
#pragma once

namespace vexor {

// "/d": diagnostic log lines of the registrar polling; no window subclassing.
inline bool DebugMode = false;

}  // namespace vexor
