// The window factories of the running program: every unit type's window,
// the facility windows and the all-units window, each given what it needs of
// the main window (its transports, its message boxes, the report panels'
// print and export dialogs).
#pragma once

#include "reports/ui/QtReportDialogs.h"

namespace vexor {

class MdiFrmMain;

class ProgramWindows {
 public:
  // Registers the factories; the object must outlive every window they open.
  explicit ProgramWindows(MdiFrmMain& main);
  ProgramWindows(const ProgramWindows&) = delete;
  ProgramWindows& operator=(const ProgramWindows&) = delete;

 private:
  QtReportDialogs reportDialogs_;
};

}  // namespace vexor
