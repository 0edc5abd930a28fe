// The setup window of units and facilities as the program opens it.
#pragma once

#include <string>

namespace vexor {

// Registers the window with the shell's settings-window factory ("Units",
// "Facilities"), with message boxes, the desktop's links, the registrar's
// editor windows and the device set-up window. The data folder is the
// program's unless one is given.
void RegisterSetupUnitsWindow(const std::string& dataFolder = {});

}  // namespace vexor
