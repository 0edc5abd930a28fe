// The graph drawn with QPainter on a picture (the screen's retained image) or
// any other paint device, fonts mapped to the installed families.
#pragma once

#include <QFont>
#include <QPainter>

#include "views/graph/GraphSurface.h"

class QImage;
class QPaintDevice;

namespace vexor::graph {

class PainterSurface : public GraphSurface {
 public:
  // The device must outlive the surface; dpi converts point sizes to pixels.
  PainterSurface(QPaintDevice& device, bool printer, double dpi = 96);
  // Draws with a painter already active on the device (a print job's).
  PainterSurface(QPaintDevice& device, QPainter& shared, bool printer, double dpi);
  ~PainterSurface() override;

  bool IsPrinter() const override { return printer_; }
  double DeviceWidthPx() const override;
  double DeviceHeightPx() const override;

  // Ends painting so the device can be read (a picture being copied).
  void Flush();

  static QFont MapFont(const std::string& name, double points, bool bold, double dpi);

 protected:
  TextSizePx MeasurePx(std::string_view text) override;
  void OnClear(Colour backColor) override;
  void OnFont() override;
  void OnLine(double x1, double y1, double x2, double y2) override;
  void OnPoint(double x, double y) override;
  void OnFillBox(double x1, double y1, double x2, double y2, Colour colour) override;
  void OnText(double x, double y, std::string_view text) override;

 private:
  QPainter& Painter();
  QPen Pen() const;

  QPaintDevice& device_;
  bool printer_;
  double dpi_;
  QFont font_;
  QPainter painter_;
  QPainter* shared_ = nullptr;
};

QColor ToQColor(Colour c);

}  // namespace vexor::graph
