// Measures report texts with a window's font when no report is being
// assembled (a label that shows a file name), in twips.
#pragma once

#include "reports/ReportTextMeter.h"

class QWidget;

namespace vexor {

class HostFormTextMeter : public ReportTextMeter {
 public:
  // The window must outlive the meter.
  explicit HostFormTextMeter(const QWidget& form) : form_(form) {}

  bool IsPrinter() const override { return false; }
  // An empty face measures in the window's own family.
  ReportTextSize Measure(std::string_view face, double points, bool bold, std::string_view text) const override;
  double MmX() const override { return kTwipsPerMm; }
  double MmY() const override { return kTwipsPerMm; }

 private:
  const QWidget& form_;
};

}  // namespace vexor
