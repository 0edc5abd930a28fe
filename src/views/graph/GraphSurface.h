// The device the graph routines draw on, in plot units: the screen picture,
// a recording of the operations (golden logs) or a printer page. The
// routines never reach past it, so every device plays the same drawing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexor::graph {

// Colours are red + 256 x green + 65536 x blue.
using Colour = std::uint32_t;

struct TextSizePx {
  double width = 0;
  double height = 0;
};

class GraphSurface {
 public:
  virtual ~GraphSurface() = default;

  // Printer rules (label gap "_", ticks in plot units, captions with the
  // title) instead of the screen's.
  virtual bool IsPrinter() const = 0;
  virtual double DeviceWidthPx() const = 0;
  virtual double DeviceHeightPx() const = 0;

  // Fills the whole device and returns to the pixel scale.
  void Clear(Colour backColor);
  // Units are device pixels, x to the right, y downward, origin top-left.
  void SetPixelScale();
  // x 0 to 1000 spans widthPx from leftPx; y 0 to 1000 spans heightPx
  // upward from topPx + heightPx.
  void SetPlotScale(double leftPx, double topPx, double widthPx, double heightPx);
  // The device's left and top edges are at left and top, and it measures
  // width by height units (a printed page's units).
  void SetScale(double left, double top, double width, double height);
  struct ScaleState {
    double ox = 0, oy = 0, sx = 1, sy = 1;
    bool operator==(const ScaleState&) const = default;
  };
  ScaleState Scale() const { return {ox_, oy_, sx_, sy_}; }
  void RestoreScale(const ScaleState& s);

  // Lengths between units and pixels. The vertical ones keep the direction
  // of the y axis (negative under the plot scale).
  double XToPixels(double len) const { return len * sx_; }
  double PixelsToX(double px) const { return px / sx_; }
  double YToPixels(double len) const { return len * sy_; }
  double PixelsToY(double px) const { return px / sy_; }
  // Positions.
  double PixelX(double x) const { return ox_ + x * sx_; }
  double PixelY(double y) const { return oy_ + y * sy_; }
  double XFromPixel(double px) const { return (px - ox_) / sx_; }
  double YFromPixel(double py) const { return (py - oy_) / sy_; }
  // The unit x of the device's left edge and the width of the whole device.
  double ScaleLeft() const { return -ox_ / sx_; }
  double ScaleTop() const { return -oy_ / sy_; }
  double DeviceWidthUnits() const { return DeviceWidthPx() / sx_; }

  const std::string& FontName() const { return fontName_; }
  void SetFontName(std::string name);
  double FontSize() const { return fontSize_; }
  void SetFontSize(double points);
  bool FontBold() const { return bold_; }
  void SetFontBold(bool bold);
  bool FontItalic() const { return italic_; }
  void SetFontItalic(bool italic);
  // Printer pens are as wide as the layout asks; the screen draws one pixel.
  void SetLineWidthPx(double px) { lineWidthPx_ = px; }
  double LineWidthPx() const { return lineWidthPx_; }

  Colour ForeColor() const { return fore_; }
  void SetForeColor(Colour c) { fore_ = c; }
  Colour FillColor() const { return fill_; }
  void SetFillColor(Colour c) { fill_ = c; }

  double CurrentX() const { return curX_; }
  double CurrentY() const { return curY_; }
  void SetCurrentX(double x) { curX_ = x; }
  void SetCurrentY(double y) { curY_ = y; }

  // Text sizes in the current font and scale, both positive.
  double TextWidth(std::string_view text);
  double TextHeight(std::string_view text);
  TextSizePx TextSizePixels(std::string_view text) { return MeasurePx(text); }
  // The text broken at its spaces into lines no wider than `width` (a word
  // wider than that on a line of its own); one line when it fits.
  std::vector<std::string> WrapText(std::string_view text, double width);

  void Line(double x1, double y1, double x2, double y2);
  void LineRel(double x1, double y1, double dx, double dy) { Line(x1, y1, x1 + dx, y1 + dy); }
  void Point(double x, double y);
  // A box between two corners filled in the colour (no outline of another colour).
  void FillBox(double x1, double y1, double x2, double y2, Colour colour);
  // Top-left corner at the current position; ending the line returns to the
  // left edge one text height lower, continuing moves along the line.
  void Print(std::string_view text, bool endLine);

 protected:
  virtual TextSizePx MeasurePx(std::string_view text) = 0;
  virtual void OnClear(Colour backColor) = 0;
  virtual void OnScale() {}
  virtual void OnFont() {}
  virtual void OnLine(double x1, double y1, double x2, double y2) = 0;
  virtual void OnPoint(double x, double y) = 0;
  virtual void OnFillBox(double x1, double y1, double x2, double y2, Colour colour) = 0;
  virtual void OnText(double x, double y, std::string_view text) = 0;

  double OriginX() const { return ox_; }
  double OriginY() const { return oy_; }
  double UnitX() const { return sx_; }
  double UnitY() const { return sy_; }

 private:
  double ox_ = 0, oy_ = 0, sx_ = 1, sy_ = 1;
  std::string fontName_ = "Tahoma";
  double fontSize_ = 8;
  bool bold_ = false;
  bool italic_ = false;
  double lineWidthPx_ = 1;
  Colour fore_ = 0;
  Colour fill_ = 0;
  double curX_ = 0, curY_ = 0;
};

}  // namespace vexor::graph
