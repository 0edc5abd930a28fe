/*
 * Writes each hook call as one line of the log, with coordinates in the units of the scale in
 * force, so an entry has to be read against the last scale line before it. Texts are measured by
 * arithmetic on their length and point size, which keeps the layout independent of installed
 * fonts.
 */
#include "views/graph/RecordingSurface.h"

#include <cmath>
#include <cstdio>

#include "common/LocaleFormat.h"

namespace vexor::graph {

std::string LogNumber(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
  double r = std::round(v * 100.0) / 100.0;
  // -0.004 rounds to negative zero, which compares equal to 0 and is replaced by plain 0, so the
  // log has no "-0".
  if (r == 0) r = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", r);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The zeros are stripped only as far as the point: 100.00 becomes "100." and then "100", while
  // 12.50 stops at "12.5".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string LogColour(Colour c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

RecordingSurface::RecordingSurface(double widthPx, double heightPx, bool printer, double dpi)
    : width_(widthPx), height_(heightPx), printer_(printer), dpi_(dpi) {}

std::string RecordingSurface::LogText() const {
  std::string out;
  for (const auto& l : log_) out += l + "\n";
  return out;
}

TextSizePx RecordingSurface::FixedMetric(std::string_view text, double points, double dpi) {
  const double chars = static_cast<double>(Utf8Chars(text).size());
  const double k = dpi / 96.0;
  // Ten characters at 8 points and 96 dpi measure 60 by 13 pixels; bold and the font name change
  // nothing.
  return {chars * points * 0.75 * k, points * 1.625 * k};
}

TextSizePx RecordingSurface::MeasurePx(std::string_view text) { return FixedMetric(text, FontSize(), dpi_); }

void RecordingSurface::OnClear(Colour backColor) { Add("clear " + LogColour(backColor)); }

void RecordingSurface::OnScale() {
  if (UnitX() == 1 && UnitY() == 1 && OriginX() == 0 && OriginY() == 0) {
    Add("scale pixels");
    return;
  }
  // Logged per 1000 units because rounding to 0.01 would spoil small factors: 1/15 pixel per unit
  // is written 66.67 rather than 0.07. Scales from SetScale come here too, and the last figure is
  // negative when y runs downward.
  Add("scale plot left " + LogNumber(OriginX()) + " bottom " + LogNumber(OriginY()) + " px/unit " +
      LogNumber(UnitX() * 1000) + "/1000 " + LogNumber(-UnitY() * 1000) + "/1000");
}

void RecordingSurface::OnFont() {
  Add("font " + FontName() + " " + LogNumber(FontSize()) + (FontBold() ? " bold" : "") +
      (FontItalic() ? " italic" : ""));
}

void RecordingSurface::OnLine(double x1, double y1, double x2, double y2) {
  Add("line " + LogNumber(x1) + " " + LogNumber(y1) + " " + LogNumber(x2) + " " + LogNumber(y2) + " " +
      LogColour(ForeColor()));
}

void RecordingSurface::OnPoint(double x, double y) {
  Add("point " + LogNumber(x) + " " + LogNumber(y) + " " + LogColour(ForeColor()));
}

void RecordingSurface::OnFillBox(double x1, double y1, double x2, double y2, Colour colour) {
  Add("box " + LogNumber(x1) + " " + LogNumber(y1) + " " + LogNumber(x2) + " " + LogNumber(y2) + " " +
      LogColour(colour));
}

void RecordingSurface::OnText(double x, double y, std::string_view text) {
  Add("text " + LogNumber(x) + " " + LogNumber(y) + " \"" + std::string(text) + "\" " + LogColour(ForeColor()));
}

}  // namespace vexor::graph
