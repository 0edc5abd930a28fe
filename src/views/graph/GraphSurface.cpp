/*
 * Keeps the scale, font and current position for the drawing devices, and hands each operation on,
 * still in units, to the hooks a device implements. A pixel is the origin plus the unit times the
 * scale, worked out separately for x and y; the scale setters store these four numbers before they
 * call OnScale. The current position is held in units and is not converted when the scale changes,
 * so a caller has to set it again after choosing a new scale.
 */
#include "views/graph/GraphSurface.h"

#include <cmath>

namespace vexor::graph {

void GraphSurface::Clear(Colour backColor) {
  SetPixelScale();
  curX_ = curY_ = 0;
  OnClear(backColor);
}

void GraphSurface::SetPixelScale() {
  ox_ = oy_ = 0;
  sx_ = sy_ = 1;
  OnScale();
}

void GraphSurface::SetPlotScale(double leftPx, double topPx, double widthPx, double heightPx) {
  // A degenerate span would make every conversion divide by zero.
  if (!(widthPx > 0) || !std::isfinite(widthPx)) widthPx = 1;
  if (!(heightPx > 0) || !std::isfinite(heightPx)) heightPx = 1;
  ox_ = leftPx;
  sx_ = widthPx / 1000.0;
  oy_ = topPx + heightPx;
  // Negative, so that y grows upward: with topPx 20 and heightPx 500, oy_ is 520 and sy_ is -0.5,
  // and y 1000 lands on pixel 20.
  sy_ = -heightPx / 1000.0;
  OnScale();
}

void GraphSurface::SetScale(double left, double top, double width, double height) {
  if (!(width != 0) || !std::isfinite(width)) width = 1;
  if (!(height != 0) || !std::isfinite(height)) height = 1;
  sx_ = DeviceWidthPx() / width;
  sy_ = DeviceHeightPx() / height;
  ox_ = -left * sx_;
  oy_ = -top * sy_;
  OnScale();
}

void GraphSurface::RestoreScale(const ScaleState& s) {
  ox_ = s.ox;
  oy_ = s.oy;
  sx_ = s.sx;
  sy_ = s.sy;
  OnScale();
}

void GraphSurface::SetFontName(std::string name) {
  fontName_ = std::move(name);
  OnFont();
}

void GraphSurface::SetFontSize(double points) {
  fontSize_ = points;
  OnFont();
}

void GraphSurface::SetFontBold(bool bold) {
  bold_ = bold;
  OnFont();
}

void GraphSurface::SetFontItalic(bool italic) {
  italic_ = italic;
  OnFont();
}

double GraphSurface::TextWidth(std::string_view text) { return MeasurePx(text).width / std::fabs(sx_); }

double GraphSurface::TextHeight(std::string_view text) { return MeasurePx(text).height / std::fabs(sy_); }

std::vector<std::string> GraphSurface::WrapText(std::string_view text, double width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    const std::string_view word =
        text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    at = space == std::string_view::npos ? text.size() : space + 1;
    if (word.empty()) continue;
    std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
    // An empty line takes its word whatever the width, so a word that is too wide leaves no empty
    // line before it. Text that is empty or all spaces gives no lines.
    if (!line.empty() && TextWidth(longer) > width) {
      lines.push_back(std::move(line));
      longer = std::string(word);
    }
    line = std::move(longer);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void GraphSurface::Line(double x1, double y1, double x2, double y2) {
  OnLine(x1, y1, x2, y2);
  curX_ = x2;
  curY_ = y2;
}

void GraphSurface::Point(double x, double y) {
  OnPoint(x, y);
  curX_ = x;
  curY_ = y;
}

void GraphSurface::FillBox(double x1, double y1, double x2, double y2, Colour colour) {
  OnFillBox(x1, y1, x2, y2, colour);
  curX_ = x2;
  curY_ = y2;
}

void GraphSurface::Print(std::string_view text, bool endLine) {
  const TextSizePx size = MeasurePx(text);
  OnText(curX_, curY_, text);
  if (endLine) {
    curX_ = ScaleLeft();
    // The sign of sy_ matters: under a plot scale of -0.5, a height of 13 pixels adds -26 units,
    // which is lower on the device.
    curY_ += size.height / sy_;
  } else {
    curX_ += size.width / sx_;
  }
}

}  // namespace vexor::graph
