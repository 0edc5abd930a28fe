// Fake registrar, flow and quantities units with a few records each, and a
// drawing of one graph code written down by a recording device.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/DaySerial.h"
#include "fake_vars_unit_fixture.h"
#include "views/graph/GraphCatalogue.h"
#include "views/graph/RecordingSurface.h"
#include "views/graph/xGraph.h"

namespace vexor::graph::test {

using Record = std::map<std::int32_t, double>;

// Eight intervals of 10 January 2023, one every three hours, posts varying.
inline std::vector<Record> SparseDay(double day) {
  std::vector<Record> out;
  for (int i = 0; i < 8; ++i) {
    // Runs 4, 16, 28 up to 88, so the stamps fall at 01:00, 04:00 and so on to 22:00.
    const double n = 12 * i + 4;  // interval number of the day, 1-based
    // 184 climbs from 300 to 860 against the constant 700 of 11: it equals it at i = 5 and is past
    // 700 plus 5 % (735) at i = 6. 200 climbs from 0.88 to 0.95.
    out.push_back({{2, day + n / 96.0},
                   {8, static_cast<double>(i % 4)},
                   {184, 300 + 80 * i},
                   {188, 100 + 20 * i},
                   {192, 350 + 80 * i},
                   {200, 0.88 + 0.01 * i},
                   {204, 0.9 + 0.005 * i},
                   {208, 10 * i},
                   {212, 5 * i},
                   {11, 700},
                   {12, 0.05},
                   {13, 0},
                   {19, 50 + i},
                   {31, 100 * (i + 1)}});
  }
  return out;
}

// A day or month summary record: every group of five filled by post.
inline Record SummaryRecord(double date, double start, double end, double k) {
  Record r{{2, date}, {3, start}, {4, end}};
  // Fills the three posts, then base + 4 with the two off-peak ones together and base with the sum
  // of all. five(610, 12, 40, 44) gives 614 = 84 and 610 = 96.
  const auto five = [&](int base, double p, double fpi, double fpc) {
    r[base + 1] = p;
    r[base + 2] = fpi;
    r[base + 3] = fpc;
    r[base + 4] = fpi + fpc;
    r[base] = p + fpi + fpc;
  };
  five(610, 12, 40, 44);
  five(615, 100 * k, 400, 300);
  five(620, 150 * k, 600, 400);
  five(625, 30 * k, 90, 70);
  five(635, 5 * k, 8, 3);
  // These groups hold maxima, not sums: base + 4 is the higher of 450 and 300, and base repeats
  // the first post, which is the highest for any k from 0 up.
  for (int base : {640, 652, 664, 712, 724}) {
    r[base + 1] = 500 + 10 * k;
    r[base + 2] = 450;
    r[base + 3] = 300;
    r[base + 4] = 450;
    r[base] = 500 + 10 * k;
    r[base + 10] = 1;
  }
  // Here the lowest counts, so base + 4 takes 0.93 out of 0.93 and 0.95, the reverse of the groups
  // above.
  for (int base : {688, 700}) {
    r[base + 1] = 0.9 + 0.005 * k;
    r[base + 2] = 0.93;
    r[base + 3] = 0.95;
    r[base + 4] = 0.93;
    r[base] = 0.9 + 0.005 * k;
    r[base + 10] = 1;
  }
  // With 5 % tolerance the limit is 504, so 641 is within it at k = 0 (500) and over it from k = 1
  // (510).
  r[742] = 480;
  r[743] = 480;
  r[744] = 480;
  r[747] = 0.05;
  r[748] = 0.05;
  r[749] = 0.05;
  return r;
}

// A free-market day: contracted 1 MWm, limits at -10 % and +10 %.
inline Record FreeMarketDay(double day, int index, double energy) {
  // 1 MW over the 24 hours of 902, in Wh.
  const double contracted = 24e6;
  Record r{{2, day}, {901, 1}, {902, 24}, {903, contracted}, {904, 0.9 * contracted}, {905, 1.1 * contracted}};
  r[909] = energy;
  r[910] = 0;
  r[911] = 0.02 * energy;
  r[912] = 1e6;
  // Energy plus 2 % less 1e6: for 24e6 this is 23.48e6, and 914 becomes about 0.978.
  r[913] = r[909] + r[910] + r[911] - r[912];
  r[914] = r[913] / contracted;
  // The running figures are this day's own multiplied by the day count, not sums over the earlier
  // records. 924 therefore equals 914 apart from rounding.
  const double n = index + 1;
  r[915] = 24 * n;
  r[916] = contracted * n;
  r[917] = 0.9 * contracted * n;
  r[918] = 1.1 * contracted * n;
  r[919] = energy * n;
  r[920] = 0;
  r[921] = 0.02 * energy * n;
  r[922] = 1e6 * n;
  r[923] = r[919] + r[921] - r[922];
  r[924] = r[923] / r[916];
  return r;
}

// The registrar: 10 January 2023 on show, the period 1 to 6 January, the
// months October to December 2022, free-market days 1 to 5 January.
struct RegistrarUnit : FakeVarsUnit {
  double day = DateSerial(2023, 1, 10);
  RegistrarUnit() {
    SetStoredDates(DateSerial(2022, 10, 1), day + 0.5);
    SetRecords(0, SparseDay(day));
    std::vector<Record> days, months, market;
    for (int d = 0; d < 5; ++d) {
      const double date = DateSerial(2023, 1, 1 + d);
      days.push_back(SummaryRecord(date, date, date + 1, d));
      // Below, within, above, within and exactly on the upper limit.
      const double energies[] = {20e6, 24e6, 28e6, 23e6, (1.1 * 24e6 + 1e6) / 1.02};
      // After the 2 % and the 1e6 the five days come to 19.4e6, 23.48e6, 27.56e6, 22.46e6 and
      // 26.4e6, against limits of 21.6e6 and 26.4e6.
      market.push_back(FreeMarketDay(date, d, energies[d]));
    }
    for (int m = 0; m < 3; ++m) {
      // The end of a month is the first day of the next, so m = 2 asks DateSerial for month 13 of
      // 2022, which has to come out as 1 January 2023.
      const double first = DateSerial(2022, 10 + m, 1);
      months.push_back(SummaryRecord(first, first, DateSerial(2022, 11 + m, 1), 30 * m));
    }
    SetRecords(1, days);
    // The fake unit serves set 2 whatever dates are asked for; the days, market and months are
    // filtered by their start date.
    SetRecords(2, {SummaryRecord(DateSerial(2023, 1, 1), DateSerial(2023, 1, 1), DateSerial(2023, 1, 6), 1)});
    SetRecords(5, market);
    SetRecords(6, months);
    // Unlike the other sets, the current values are loaded at once and need no GetVars.
    SetCurrent({{2, day + 0.5}, {8, 1}, {184, 650}, {11, 700}, {12, 0.05}});
    VarsGraphPars().Format(0, "#,##0.0");
    VarsGraphPars().Format(1, "0.000");
    VarsGraphPars().Format(2, "#,##0");
    VarsGraphPars().Prefix(2, "k");
  }
};

// Maps of the flow registrar's interval and day records.
inline std::vector<std::int32_t> FlowMap(bool days) {
  // 2 has to stay first, because FakeVarsUnit::Load takes the first column as the record's date.
  std::vector<std::int32_t> m{2, 8};
  for (int k = 0; k < 4; ++k) {
    for (int d : {0, 1, 2}) m.push_back(channel_vars::Volume(k, d));
    for (int d : {0, 1, 2}) m.push_back(channel_vars::Totaliser(k, d));
    for (int d : {0, 1, 2}) m.push_back(channel_vars::Flow(k, d));
    // Only the day map has the extremes. SetRecords drops the ones FlowRecord fills in for
    // intervals, and the times, which FlowRecord does not fill, read as NaN.
    if (days) {
      for (int d : {0, 1, 2}) {
        m.push_back(channel_vars::FlowMin(k, d));
        m.push_back(channel_vars::FlowMinTime(k, d));
      }
      for (int d : {0, 1, 2}) {
        m.push_back(channel_vars::FlowMax(k, d));
        m.push_back(channel_vars::FlowMaxTime(k, d));
      }
    }
  }
  return m;
}

// A flow record of channel k: direct volume v, reverse volume v / 4, the
// totalisers ending at the running sums.
inline Record FlowRecord(double stamp, int k, double v, double totalDirect, double totalReverse) {
  // Index 1 is direct, 2 reverse and 0 their difference: v = 20 gives 20, 5 and 15, and flows of
  // 80, 20 and 60.
  const double rev = v / 4;
  Record r{{2, stamp}, {8, 2}};
  r[channel_vars::Volume(k, 0)] = v - rev;
  r[channel_vars::Volume(k, 1)] = v;
  r[channel_vars::Volume(k, 2)] = rev;
  r[channel_vars::Totaliser(k, 0)] = totalDirect - totalReverse;
  r[channel_vars::Totaliser(k, 1)] = totalDirect;
  r[channel_vars::Totaliser(k, 2)] = totalReverse;
  r[channel_vars::Flow(k, 0)] = 4 * (v - rev);
  r[channel_vars::Flow(k, 1)] = 4 * v;
  r[channel_vars::Flow(k, 2)] = 4 * rev;
  r[channel_vars::FlowMin(k, 0)] = v - rev - 1;
  r[channel_vars::FlowMin(k, 1)] = v - 1;
  r[channel_vars::FlowMin(k, 2)] = rev - 1;
  r[channel_vars::FlowMax(k, 0)] = v - rev + 1;
  r[channel_vars::FlowMax(k, 1)] = v + 1;
  r[channel_vars::FlowMax(k, 2)] = rev + 1;
  return r;
}

struct FlowUnit : FakeVarsUnit {
  double day = DateSerial(2023, 1, 10);
  FlowUnit() {
    SetUnitType(4);
    SetStoredDates(DateSerial(2023, 1, 1), day + 0.5);
    auto& p = VarsGraphPars();
    // The base constructor sized the parameters for indexes 0 to 2; the fourth channel needs index
    // 3.
    p.RedimPars(3);
    for (int k = 0; k < 4; ++k) {
      p.Identification(k, "Canal " + std::to_string(k + 1));
      p.Prefix(k, "m³");
      p.PrefixFactor(k, 1);
      p.Format(k, "#,###,##0.0");
      p.Ymin(k, 0);
      p.Ymax(k, 2.5);
    }
    // The maps must come before the records: SetMap clears the set, and SetRecords lays its rows
    // out by the map in force.
    SetMap(0, FlowMap(false));
    SetMap(1, FlowMap(true));
    std::vector<Record> intervals, days;
    double td = 1000, tr = 100;
    for (int i = 0; i < 6; ++i) {
      const double v = 0.5 + 0.25 * i;
      // The volume is added before the record is made, so a totaliser includes its own interval:
      // the first reads 1000.5 direct and 100.125 reverse.
      td += v;
      tr += v / 4;
      Record r = FlowRecord(day + (16 * i + 8) / 96.0, 0, v, td, tr);
      // merge keeps the entries r already has, so the stamp and 8 stay as they are. Channel 1
      // repeats the figures of channel 0; channels 2 and 3 have two and three times as much.
      for (int k = 1; k < 4; ++k) r.merge(FlowRecord(r[2], k, v * k, td * k, tr * k));
      intervals.push_back(r);
    }
    // The day totals start again from the same base and do not continue the intervals; they end at
    // 1200 direct and 150 reverse.
    td = 1000;
    tr = 100;
    for (int d = 0; d < 5; ++d) {
      const double v = 20 + 10 * d;
      td += v;
      tr += v / 4;
      Record r = FlowRecord(DateSerial(2023, 1, 1 + d), 0, v, td, tr);
      for (int k = 1; k < 4; ++k) r.merge(FlowRecord(r[2], k, v * k, td * k, tr * k));
      days.push_back(r);
    }
    SetRecords(0, intervals);
    SetRecords(1, days);
  }
};

// As in FlowMap, 2 comes first as the date column, and only the day map has the times of the
// extremes.
inline std::vector<std::int32_t> TemperatureMap(bool days) {
  std::vector<std::int32_t> m{2, 8};
  for (int k = 0; k < 4; ++k) {
    m.push_back(channel_vars::TemperatureMean(k));
    m.push_back(channel_vars::TemperatureMin(k));
    if (days) m.push_back(channel_vars::TemperatureMinTime(k));
    m.push_back(channel_vars::TemperatureMax(k));
    if (days) m.push_back(channel_vars::TemperatureMaxTime(k));
  }
  return m;
}

// Measured intervals only: the stamps skip where the registrar had none.
struct TemperatureUnit : FakeVarsUnit {
  double day = DateSerial(2023, 1, 10);
  TemperatureUnit() {
    SetUnitType(5);
    SetStoredDates(DateSerial(2023, 1, 1), day + 0.5);
    auto& p = VarsGraphPars();
    p.RedimPars(3);
    for (int k = 0; k < 4; ++k) {
      p.Identification(k, k == 1 ? "" : "Sala " + std::to_string(k + 1));
      // Only the label of channel 2 differs; its figures follow the same formula as the others,
      // without conversion.
      p.Prefix(k, k == 2 ? "ºF" : "ºC");
      p.PrefixFactor(k, 1);
      p.Format(k, "#,###,##0.0");
      p.Ymin(k, -10);
      p.Ymax(k, 40);
    }
    SetMap(0, TemperatureMap(false));
    SetMap(1, TemperatureMap(true));
    std::vector<Record> intervals, days;
    // Runs of three, two and two neighbouring intervals and a lone one at 23:45, to exercise gaps
    // of different lengths.
    const int numbers[] = {1, 2, 3, 10, 11, 40, 41, 95};
    for (int n : numbers) {
      Record r{{2, day + n / 96.0}, {8, 2}};
      for (int k = 0; k < 4; ++k) {
        r[channel_vars::TemperatureMean(k)] = 20 + k + n / 10.0;
        r[channel_vars::TemperatureMin(k)] = 18 + k + n / 10.0;
        r[channel_vars::TemperatureMax(k)] = 23 + k + n / 10.0;
      }
      intervals.push_back(r);
    }
    // 3 January is left out, a gap among the day records.
    for (int d : {1, 2, 4, 5}) {
      const double date = DateSerial(2023, 1, d);
      Record r{{2, date}, {8, 2}};
      for (int k = 0; k < 4; ++k) {
        r[channel_vars::TemperatureMean(k)] = 21 + k + d;
        r[channel_vars::TemperatureMin(k)] = 15 + k + d;
        // The minimum falls at 06:00 and the maximum, at 0.6 of the day, at 14:24.
        r[channel_vars::TemperatureMinTime(k)] = date + 0.25;
        r[channel_vars::TemperatureMax(k)] = 27 + k + d;
        r[channel_vars::TemperatureMaxTime(k)] = date + 0.6;
      }
      days.push_back(r);
    }
    SetRecords(0, intervals);
    SetRecords(1, days);
  }
};

// Puts a control on a code with the day, the period and the monthly range
// given, loading afresh.
inline void ShowOn(xGraph& x, std::int32_t code, double day, double start0, double end0, double start1 = 0,
                   double end1 = 0) {
  GraphState& g = x.State();
  g.GraphDate = static_cast<std::int32_t>(day);
  g.GraphStartDate[0] = start0;
  g.GraphEndDate[0] = end0;
  // Without a second range the one already in the state is kept.
  if (start1 != 0) {
    g.GraphStartDate[1] = start1;
    g.GraphEndDate[1] = end1;
  }
  // Cleared after the dates are set and before ShowGraph, so that the drawing does not reuse
  // records loaded for the earlier dates.
  g.VarsLoaded = false;
  x.ShowGraph(code);
}

// The drawing of the code on show, written down on a screen-sized recorder.
inline std::string DrawLog(xGraph& x) {
  RecordingSurface rec(500, 200, false);
  GraphState& g = x.State();
  x.SetPrintSurface(&rec);
  g.PrintMode = true;
  x.ShowGraph(0);
  g.PrintMode = false;
  // The recorder is local to this function, so the control must let go of it before the return.
  x.SetPrintSurface(nullptr);
  return rec.LogText();
}

}  // namespace vexor::graph::test
