// A device that writes down every drawing operation, rounded to 0.01, and
// measures texts with a fixed metric instead of a font, so that a drawing is
// a text that can be compared with a checked-in copy.
#pragma once

#include <string>
#include <vector>

#include "views/graph/GraphSurface.h"

namespace vexor::graph {

class RecordingSurface : public GraphSurface {
 public:
  // dpi 96 is the screen; a printer page has its own.
  RecordingSurface(double widthPx, double heightPx, bool printer, double dpi = 96);

  bool IsPrinter() const override { return printer_; }
  double DeviceWidthPx() const override { return width_; }
  double DeviceHeightPx() const override { return height_; }

  const std::vector<std::string>& Log() const { return log_; }
  std::string LogText() const;
  void ClearLog() { log_.clear(); }

  // Each character is 0.75 x the point size wide and a line 1.625 x the
  // point size high, at 96 dots per inch.
  static TextSizePx FixedMetric(std::string_view text, double points, double dpi);

 protected:
  TextSizePx MeasurePx(std::string_view text) override;
  void OnClear(Colour backColor) override;
  void OnScale() override;
  void OnFont() override;
  void OnLine(double x1, double y1, double x2, double y2) override;
  void OnPoint(double x, double y) override;
  void OnFillBox(double x1, double y1, double x2, double y2, Colour colour) override;
  void OnText(double x, double y, std::string_view text) override;

 private:
  void Add(std::string line) { log_.push_back(std::move(line)); }

  double width_;
  double height_;
  bool printer_;
  double dpi_;
  std::vector<std::string> log_;
};

// A number rounded to 0.01 without trailing zeros ("-0" written as "0").
std::string LogNumber(double v);
std::string LogColour(Colour c);

}  // namespace vexor::graph
