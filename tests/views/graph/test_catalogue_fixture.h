// A small case table standing in for the graph catalogue: a day graph of
// demand bars, one with a power-factor line, a period and a monthly graph
// of stacked consumption bars, and a flow day and period graph that
// record their day graph for the drill-down.
#pragma once

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cmath>
#include <map>
#include <vector>

#include "common/DaySerial.h"
#include "fake_vars_unit_fixture.h"
#include "views/graph/xGraph.h"

namespace vexor::graph::test {

inline void TestCases(xGraph& x, std::int32_t code) {
  GraphState& g = x.State();
  const bool flowDay = code >= 2000 && code <= 2011;
  const bool flowPeriod = code >= 2012 && code <= 2023;
  if ((code >= 1 && code <= 24) || flowDay) {
    g.Y1MaxScale = 1;
    x.SetAxisFromPars(0, 0);
    const bool pf = code == 2;
    if (pf) x.SetAxisFromPars(1, 1);
    x.FetchVars(0);
    x.CalcYAxisWidth();
    x.PlotIntervalSeries(184);
    if (pf) {
      x.PlotLineSeries(200, 1, g.Props.LinePf1Color);
      x.DrawPf092Line(1);
    }
    x.DrawGraphFrame(pf ? 1 : 0, pf ? "Demanda Ativa e Fator de Potência" : "Demanda Ativa", "P [kW]");
    if (flowDay) g.DrillDownGraph = code;
  } else if ((code >= 25 && code <= 74) || flowPeriod) {
    g.Y1MaxScale = 30;
    x.SetAxisFromPars(0, 2);
    g.AxisYmax[0] *= g.Y1MaxScale;
    x.FetchVars(1);
    x.CalcPeriodYAxisWidth(0);
    x.PlotPeriodBars(0, 615);
    x.DrawGraphFrame(3, "Consumo Ativo", "E [kWh]");
  } else if (code >= 125 && code <= 174) {
    g.Y1MaxScale = 30;
    x.SetAxisFromPars(0, 2);
    g.AxisYmax[0] *= g.Y1MaxScale;
    x.FetchVars(6);
    x.CalcPeriodYAxisWidth(1);
    x.PlotPeriodBars(1, 615);
    x.DrawGraphFrame(6, "Consumo Ativo Mensal", "E [kWh]");
  }
}

// 96 intervals of a day: demand rising through the day, posts by hour.
inline std::vector<std::map<std::int32_t, double>> DayRecords(double day, double scale = 1) {
  std::vector<std::map<std::int32_t, double>> out;
  for (int i = 1; i <= 96; ++i) {
    const int hour = (i - 1) / 4;
    const double post = hour >= 18 && hour < 21 ? 1 : hour < 6 ? 3 : 2;
    out.push_back(
        {{2, day + i / 96.0}, {8, post}, {184, scale * (200 + 5 * i)}, {200, 0.85 + 0.001 * i}, {11, 900}, {12, 0.05}});
  }
  return out;
}

// One summary record per day of a range, three posts stacked.
inline std::vector<std::map<std::int32_t, double>> PeriodRecords(double first, int days) {
  std::vector<std::map<std::int32_t, double>> out;
  for (int d = 0; d < days; ++d)
    out.push_back({{2, first + d}, {616, 200 + 10 * d}, {617, 600}, {618, 300}, {615, 1100 + 10 * d}});
  return out;
}

// A control bound to a fake unit holding 1 to 31 January 2023 and the
// current record of 31 January 10:07.
struct GraphFixture {
  FakeVarsUnit unit;
  xGraph graph;
  double jan31 = DateSerial(2023, 1, 31);

  GraphFixture() {
    unit.SetStoredDates(DateSerial(2023, 1, 1) + 1 / 96.0, jan31 + 10 / 24.0);
    std::vector<std::map<std::int32_t, double>> all;
    for (int d = 0; d < 31; ++d)
      for (auto& r : DayRecords(DateSerial(2023, 1, 1) + d)) all.push_back(r);
    unit.SetRecords(0, all);
    unit.SetRecords(1, PeriodRecords(DateSerial(2023, 1, 1), 31));
    std::vector<std::map<std::int32_t, double>> months;
    for (int m = 0; m < 19; ++m)
      months.push_back({{2, DateSerial(2021, 7 + m, 1)}, {616, 300.0 + 100 * (m % 6)}, {617, 1100}, {618, 500}});
    unit.SetRecords(6, months);
    unit.SetCurrent({{2, jan31 + (10 * 60 + 7) / 1440.0}, {8, 2}, {184, 700}, {11, 900}, {12, 0.05}});
    graph.SetCaseTable(TestCases);
    graph.SetUnit(&unit);
    graph.show();
    graph.activateWindow();
    QApplication::setActiveWindow(&graph);
    // Keys reach the control only in the active window.
    (void)QTest::qWaitForWindowActive(&graph, 2000);
  }
};

}  // namespace vexor::graph::test
