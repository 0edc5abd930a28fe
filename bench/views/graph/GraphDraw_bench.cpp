// Drawing a month's period graph and a day graph from loaded data into a
// 500 x 200 picture, against a plain QPainter loop that draws the same boxes,
// lines and texts. Run: bench_views_graph --benchmark_repetitions=10
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "BenchApp.h"
#include "views/graph/GraphFrame.h"
#include "views/graph/GraphPlot.h"
#include "views/graph/PainterSurface.h"

namespace {

using namespace vexor::graph;

// Times the graph plotting functions on hand-made states, with a bare QPainter loop as the
// yardstick. PeriodState and DayState fill the records once, outside the timed loops. Each pass
// then opens a surface on the same image, computes the axis width, plots the series, draws the
// frame and flushes the surface before the pixels are read.
constexpr double kJan1 = 44927;  // 2023-01-01

GraphState PeriodState() {
  GraphState g;
  g.GraphStartDate[0] = kJan1;
  g.GraphEndDate[0] = kJan1 + 31;
  g.AxisYmin = {0, 0};
  // The first scale holds the large values, the second the ratios: id 627 runs from 0.5 to 0.8 and
  // is plotted with index 1.
  g.AxisYmax = {3000, 1};
  // Records is one flat list, so each row must push exactly one value per id, in this order. A
  // missing value would shift all the rows after it.
  g.Vars.Map = {2, 615, 616, 617, 618, 625, 626, 627};
  g.Vars.RecordLength = g.Vars.Map.size();
  // For d = 10 the row is 44937, 1110, 210, 600, 300, 950, 1170, 0.6, so id 625 is 950 and id 627
  // is 0.6.
  for (int d = 0; d < 31; ++d)
    for (double v : {kJan1 + d, 1100.0 + d, 200.0 + d, 600.0, 300.0, 900.0 + 5 * d, 1200.0 - 3 * d, 0.5 + d / 100.0})
      g.Vars.Records.push_back(v);
  g.Vars.Loaded = true;
  return g;
}

GraphState DayState() {
  GraphState g;
  g.GraphDate = static_cast<std::int32_t>(kJan1);
  g.AxisYmin = {0, 0};
  g.AxisYmax = {1000, 1};
  g.Vars.Map = {2, 8, 184, 200, 204};
  g.Vars.RecordLength = g.Vars.Map.size();
  // Rows are stamped at the interval's end. The last, i = 96, holds 44928 (the next midnight), 0,
  // 680, 0.946 and 0.9, within the axis limits of 1000 and 1.
  for (int i = 1; i <= 96; ++i)
    for (double v : {kJan1 + i / 96.0, double(i % 4), 200.0 + 5 * i, 0.85 + i / 1000.0, 0.9})
      g.Vars.Records.push_back(v);
  g.Vars.Loaded = true;
  return g;
}

void BM_PeriodGraph(benchmark::State& state) {
  bench::EnsureApp<QGuiApplication>();
  QImage image(500, 200, QImage::Format_RGB32);
  GraphState g = PeriodState();
  for (auto _ : state) {
    PainterSurface s(image, false);
    CalcPeriodYAxisWidth(s, g, 0);
    PlotPeriodBars(s, g, 0, 615);
    PlotPeriodLine(s, g, 0, 625, 0, Rgb(255, 0, 0));
    PlotPeriodLine(s, g, 0, 626, 0, Rgb(0, 0, 0));
    PlotPeriodLine(s, g, 0, 627, 1, Rgb(128, 128, 128));
    DrawGraphFrame(s, g, 5, "Consumo Ativo", "E [kWh]");
    s.Flush();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_PeriodGraph)->Unit(benchmark::kMicrosecond);

void BM_DayGraph(benchmark::State& state) {
  bench::EnsureApp<QGuiApplication>();
  QImage image(500, 200, QImage::Format_RGB32);
  GraphState g = DayState();
  for (auto _ : state) {
    PainterSurface s(image, false);
    CalcYAxisWidth(s, g);
    PlotIntervalSeries(s, g, 184);
    PlotLineSeries(s, g, 200, 1, Rgb(0, 0, 0));
    PlotLineSeries(s, g, 204, 1, Rgb(128, 128, 128));
    DrawPf092Line(s, g, 1);
    DrawGraphFrame(s, g, 1, "Demanda Ativa e Fatores de Potência", "P [kW]");
    s.Flush();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_DayGraph)->Unit(benchmark::kMicrosecond);

// The same work with QPainter alone: the period graph's 93 boxes, about
// 200 line segments and 45 texts, with no layout or number formatting.
void BM_PlainPainter(benchmark::State& state) {
  bench::EnsureApp<QGuiApplication>();
  QImage image(500, 200, QImage::Format_RGB32);
  QFont font("DejaVu Sans");
  font.setPixelSize(11);
  const QString labels[] = {"01", "1.000", "0,5", "E [kWh]"};
  for (auto _ : state) {
    QPainter p(&image);
    p.setFont(font);
    p.fillRect(image.rect(), Qt::white);
    // Three boxes stacked per day, with tops at 150, 120 and 90. The last day starts at x = 460,
    // so all 93 lie inside the picture.
    for (int d = 0; d < 31; ++d)
      for (int k = 0; k < 3; ++k) p.fillRect(QRect(40 + 14 * d, 150 - 30 * k, 8, 30), QColor(0, 0, 255));
    p.setPen(Qt::black);
    // Segments join end to end, except that y falls back to 40 after every 90 steps.
    for (int i = 0; i < 200; ++i) p.drawLine(40 + 2 * i, 40 + i % 90, 42 + 2 * i, 40 + (i + 1) % 90);
    for (int i = 0; i < 45; ++i) p.drawText(QPointF(10 + 10 * i, 190 - (i % 5) * 30), labels[i % 4]);
    // Ends painting before the pixels are read and before the next pass opens a painter on the
    // same image.
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_PlainPainter)->Unit(benchmark::kMicrosecond);

}  // namespace
