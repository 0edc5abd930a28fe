/*
 * Turns the surface's hooks into QPainter calls, converting units to whole device pixels just
 * before drawing. Without a shared painter, the surface starts its own at the first drawing call
 * and ends it in Flush or the destructor; a drawing call after Flush starts it again. A shared
 * painter belongs to the caller and is not ended here. The mapped font is kept in font_, so texts
 * can be measured before a painter is active.
 */
#include "views/graph/PainterSurface.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <algorithm>

#include "platform/TextMeasure.h"
#include "views/graph/GraphMath.h"

namespace vexor::graph {

QColor ToQColor(Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QFont PainterSurface::MapFont(const std::string& name, double points, bool bold, double dpi) {
  // Qt needs a pixel size above 0, hence the lower bound of 1 below. 8 points become 11 pixels at
  // 96 dpi and 67 at 600. Italic is not handled here; OnFont adds it.
  QFont f = DesignFont(name, points, bold);
  // Sized in the device's own pixels: a page of 600 dpi is not a screen.
  f.setPixelSize(std::max(1, RoundEven(points * dpi / 72.0)));
  // Smoothed: unsmoothed, the hinted "0" of Liberation Sans (our "Arial")
  // grows side strokes that join neighbouring zeros at mid-height.
  f.setStyleStrategy(QFont::PreferAntialias);
  // Whole-pixel advances: glyphs at fractional places read as uneven gaps
  // ("FP I").
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

PainterSurface::PainterSurface(QPaintDevice& device, bool printer, double dpi)
    : device_(device), printer_(printer), dpi_(dpi) {
  // OnFont runs only when a font setter is called, so the base class's default font has to be
  // mapped here.
  font_ = MapFont(FontName(), FontSize(), FontBold(), dpi_);
}

PainterSurface::PainterSurface(QPaintDevice& device, QPainter& shared, bool printer, double dpi)
    : device_(device), printer_(printer), dpi_(dpi), shared_(&shared) {
  font_ = MapFont(FontName(), FontSize(), FontBold(), dpi_);
}

PainterSurface::~PainterSurface() { Flush(); }

void PainterSurface::Flush() {
  if (painter_.isActive()) painter_.end();
}

QPainter& PainterSurface::Painter() {
  if (shared_ != nullptr) return *shared_;
  if (!painter_.isActive()) {
    painter_.begin(&device_);
    // begin() resets the painter's state, so the hints and the font are set again at each start.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, false);
    painter_.setFont(font_);
  }
  return painter_;
}

double PainterSurface::DeviceWidthPx() const { return device_.width(); }
double PainterSurface::DeviceHeightPx() const { return device_.height(); }

QPen PainterSurface::Pen() const {
  QPen pen(ToQColor(ForeColor()));
  pen.setWidth(std::max(1, RoundEven(LineWidthPx())));
  // Qt's default square cap would lengthen a wide line by half its width at both ends.
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

TextSizePx PainterSurface::MeasurePx(std::string_view text) {
  const QFontMetricsF m(font_, &device_);
  return {m.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))), m.height()};
}

void PainterSurface::OnClear(Colour backColor) {
  Painter().fillRect(QRect(0, 0, device_.width(), device_.height()), ToQColor(backColor));
}

void PainterSurface::OnFont() {
  font_ = MapFont(FontName(), FontSize(), FontBold(), dpi_);
  font_.setItalic(FontItalic());
  // A painter that is not active yet gets font_ from Painter() when it starts.
  if (painter_.isActive()) painter_.setFont(font_);
  if (shared_ != nullptr) shared_->setFont(font_);
}

void PainterSurface::OnLine(double x1, double y1, double x2, double y2) {
  QPainter& p = Painter();
  p.setPen(Pen());
  const QPoint a(RoundEven(PixelX(x1)), RoundEven(PixelY(y1)));
  const QPoint b(RoundEven(PixelX(x2)), RoundEven(PixelY(y2)));
  // Like the old device, the end point itself is not drawn.
  if (a == b) return;
  const QPoint d = b - a;
  // At least 1, since equal points have already returned. From (0,0) to (10,0) it is 10, and the
  // last pixel drawn is x 9.
  const int steps = std::max(std::abs(d.x()), std::abs(d.y()));
  const QPoint end(a.x() + RoundEven(d.x() * double(steps - 1) / steps),
                   a.y() + RoundEven(d.y() * double(steps - 1) / steps));
  p.drawLine(a, end);
}

void PainterSurface::OnPoint(double x, double y) {
  QPainter& p = Painter();
  p.setPen(Pen());
  p.drawPoint(QPoint(RoundEven(PixelX(x)), RoundEven(PixelY(y))));
}

void PainterSurface::OnFillBox(double x1, double y1, double x2, double y2, Colour colour) {
  // The corners may come in either order, and the plot scale turns y over, hence the min and max
  // below.
  const int l = RoundEven(PixelX(x1)), r = RoundEven(PixelX(x2));
  const int t = RoundEven(PixelY(y1)), b = RoundEven(PixelY(y2));
  // Both corners belong to the box.
  Painter().fillRect(QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r), std::max(t, b))),
                     ToQColor(colour));
}

void PainterSurface::OnText(double x, double y, std::string_view text) {
  QPainter& p = Painter();
  p.setPen(ToQColor(ForeColor()));
  // A shared painter may have written other texts in between.
  if (shared_ != nullptr) p.setFont(font_);
  const QFontMetricsF m(font_, &device_);
  // drawText expects the baseline, while y is the top edge of the text, so the ascent is added.
  p.drawText(QPointF(RoundEven(PixelX(x)), RoundEven(PixelY(y)) + m.ascent()),
             QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace vexor::graph
