// Program-wide switches taken from the command line at start-up.
#pragma once

namespace vexor {

// "/d": diagnostic log lines of the registrar polling; no window subclassing.
inline bool DebugMode = false;
// "/h": start hidden in the tray; afterwards whether the main window is hidden.
inline bool HiddenMode = false;
// "/l": a start line goes to the log once start-up has ended.
inline bool StartupLogEnabled = false;

}  // namespace vexor
