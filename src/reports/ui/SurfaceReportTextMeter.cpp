/*
 * Sets the requested font on the drawing surface, then answers from a cache or measures there and
 * remembers the size. The surface is changed even when the size is already cached.
 */
#include "reports/ui/SurfaceReportTextMeter.h"

#include <string>

namespace vexor {

ReportTextSize SurfaceReportTextMeter::Measure(std::string_view face, double points, bool bold,
                                               std::string_view text) const {
  // Each change rebuilds the device's font: only what differs is set.
  if (!face.empty() && surface_.FontName() != face) surface_.SetFontName(std::string(face));
  if (surface_.FontSize() != points) surface_.SetFontSize(points);
  if (surface_.FontBold() != bold) surface_.SetFontBold(bold);
  const graph::GraphSurface::ScaleState scale = surface_.Scale();
  // The face is read back from the surface, so an empty face is stored under the font really in
  // use.
  Key key{surface_.FontName(), points, bold, surface_.FontItalic(), scale.sx, scale.sy, std::string(text)};
  const auto found = sizes_.find(key);
  if (found != sizes_.end()) return found->second;
  const ReportTextSize size{surface_.TextHeight(text), surface_.TextWidth(text)};
  sizes_.emplace(std::move(key), size);
  return size;
}

}  // namespace vexor
