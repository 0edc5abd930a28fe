// What a report's layout needs of its output device: text sizes in report
// units and the units per millimetre.
#pragma once

#include <string_view>

namespace vexor {

struct ReportTextSize {
  double Height = 0;
  double Width = 0;
};

class ReportTextMeter {
 public:
  virtual ~ReportTextMeter() = default;
  // True for paper, false for the screen or a window (they differ in the
  // ellipsis texts).
  virtual bool IsPrinter() const = 0;
  virtual ReportTextSize Measure(std::string_view face, double points, bool bold, std::string_view text) const = 0;
  // Report units per millimetre across and down.
  virtual double MmX() const = 0;
  virtual double MmY() const = 0;
};

// Twips per millimetre: the screen's report unit.
inline constexpr double kTwipsPerMm = 1440.0 / 25.4;

// A meter with a fixed metric instead of fonts, so that layouts made on it
// are the same on every machine: a character is 0.75 × points pixels wide
// and a line 1.625 × points pixels high at 15 units a pixel, all times the
// page scale on paper. The face and the bold flag change nothing.
class FixedReportTextMeter : public ReportTextMeter {
 public:
  explicit FixedReportTextMeter(bool printer = false, double pageScale = 1.0) : printer_(printer), scale_(pageScale) {}
  bool IsPrinter() const override { return printer_; }
  ReportTextSize Measure(std::string_view face, double points, bool bold, std::string_view text) const override;
  double MmX() const override { return kTwipsPerMm * scale_; }
  double MmY() const override { return kTwipsPerMm * scale_; }

 private:
  bool printer_;
  double scale_;
};

}  // namespace vexor
