// The phasor diagram's arrows: our rasteriser against QPainter drawing the
// same six arrow outlines anti-aliased into a 208 x 208 image.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cmath>

#include "views/panels/PhasorRaster.h"

namespace {

constexpr double kAngles[6] = {0, 240, 120, -20, 220, 100};
constexpr std::int32_t kColors[6] = {0x0000FF, 0xFF0000, 0x00FF00, 0x0000A0, 0xA00000, 0x00A000};

void BM_PhasorRasteriser(benchmark::State& state) {
  const vexor::PhasorPixels background;
  vexor::PhasorPixels pixels;
  for (auto _ : state) {
    pixels = background;
    for (int i = 0; i < 6; ++i)
      vexor::DrawPhasorArrow(pixels, vexor::DefaultArrowTemplate(), 1.0, kAngles[i], kColors[i]);
    benchmark::DoNotOptimize(pixels.Data().data());
  }
}
BENCHMARK(BM_PhasorRasteriser);

// A 1 p.u. arrow as the template draws it: a 3-pixel shaft from 3 to 72
// pixels and a head from 72 to 82 pixels, 9 pixels wide at its base.
QPolygonF ArrowOutline() {
  return QPolygonF({QPointF(3, -1.5), QPointF(72, -1.5), QPointF(72, -4.5), QPointF(82, 0), QPointF(72, 4.5),
                    QPointF(72, 1.5), QPointF(3, 1.5)});
}

void BM_PhasorQPainter(benchmark::State& state) {
  int argc = 1;
  char arg0[] = "bench";
  char* argv[] = {arg0, nullptr};
  static QGuiApplication* app = QGuiApplication::instance() == nullptr
                                    ? new QGuiApplication(argc, argv)
                                    : static_cast<QGuiApplication*>(QGuiApplication::instance());
  (void)app;
  const QPolygonF arrow = ArrowOutline();
  QImage img(208, 208, QImage::Format_RGB32);
  for (auto _ : state) {
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
      p.save();
      p.translate(104.5, 104.5);
      p.rotate(-kAngles[i]);
      const std::int32_t c = kColors[i];
      p.setBrush(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
      p.drawPolygon(arrow);
      p.restore();
    }
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_PhasorQPainter);

}  // namespace
