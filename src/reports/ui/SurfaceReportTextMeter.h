// Measures report texts on the surface a report is drawn on: the report
// area's picture on the screen, the printer's page on paper.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "reports/ReportTextMeter.h"
#include "views/graph/GraphSurface.h"

namespace vexor {

class SurfaceReportTextMeter : public ReportTextMeter {
 public:
  // The surface must be in report units (twips on the screen, the page's
  // scale on paper) and outlive the meter.
  SurfaceReportTextMeter(graph::GraphSurface& surface, double unitsPerMm)
      : surface_(surface), unitsPerMm_(unitsPerMm) {}

  bool IsPrinter() const override { return surface_.IsPrinter(); }
  // Leaves the surface in the face, size and bold flag measured; an empty
  // face keeps the surface's. A report measures the same few texts again and
  // again: each is shaped once per font and scale.
  ReportTextSize Measure(std::string_view face, double points, bool bold, std::string_view text) const override;
  double MmX() const override { return unitsPerMm_; }
  double MmY() const override { return unitsPerMm_; }

 private:
  using Key = std::tuple<std::string, double, bool, bool, double, double, std::string>;
  graph::GraphSurface& surface_;
  double unitsPerMm_;
  mutable std::map<Key, ReportTextSize, std::less<>> sizes_;
};

}  // namespace vexor
