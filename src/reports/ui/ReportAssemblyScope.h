// The program-wide slots that name the device of the report assembly under
// way (ReportPrinter, ReportPictureBox), set for the length of one scope.
#pragma once

#include "reports/ReportTextMeter.h"

namespace vexor {

class ReportAssemblyScope {
 public:
  // Names the device in the printer's or the picture box's slot, by its kind.
  explicit ReportAssemblyScope(const ReportTextMeter& device);
  // Gives the slot back its earlier device (none outside every assembly),
  // also when the assembly ends by an exception.
  ~ReportAssemblyScope();
  ReportAssemblyScope(const ReportAssemblyScope&) = delete;
  ReportAssemblyScope& operator=(const ReportAssemblyScope&) = delete;

  static const ReportTextMeter* ReportPrinter();
  static const ReportTextMeter* ReportPictureBox();

 private:
  const ReportTextMeter*& slot_;
  const ReportTextMeter* previous_;
};

// Where FitTextToWidth measures: the printer when usePrinter, else the
// picture box of an assembly under way, else the host window's meter.
const ReportTextMeter& ReportTextDevice(bool usePrinter, const ReportTextMeter& hostForm);

}  // namespace vexor
