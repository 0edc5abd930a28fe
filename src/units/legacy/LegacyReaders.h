// What the analysers' readers of "Medições" share: the interval number of a
// stamp, stored singles read as their 7-digit decimal, the span values from
// two rows' energy totals, the walk over the rows of a period and the records
// it fills.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"

namespace vexor {

// Interval number of a stamp: half a second added, times 96, nearest whole
// number with an exact half to the even neighbour.
[[nodiscard]] std::int64_t LegacyIntervalNumber(double date);
// A stored single-precision value as its decimal value of 7 significant digits.
[[nodiscard]] double LegacySingleValue(double stored);
// The tangent of the reference power factor 0.92.
[[nodiscard]] double LegacyReferenceTangent();
// Day serials of years 100 to 9999, the dates a date field holds.
[[nodiscard]] inline bool LegacyUsableDate(double d) { return d >= -657434.0 && d < 2958466.0; }

// Mean powers of a span of L intervals from its energy differences.
struct LegacySpanValues {
  double P = 0, Q = 0, S = 0, FP = 0, Corr = 0;
};
[[nodiscard]] LegacySpanValues LegacySpan(double dE, double dR, std::int64_t L);

// The interval numbers of a period of sensible size, the end not before the start.
[[nodiscard]] DaoStatus LegacyPeriodBounds(double StartDate, double EndDate, std::int64_t& n0, std::int64_t& ne);

// "Medições" of one database walked in key order, its fields found once by name.
class LegacyRowWalk {
 public:
  [[nodiscard]] DaoStatus Open(const std::string& path);
  DaoRecordset& Rs() { return rs_; }
  // A field of the current row; a row without a value is an error.
  [[nodiscard]] DaoResult<DaoValue> Value(int index) const;
  [[nodiscard]] DaoResult<double> Single(int index) const;
  [[nodiscard]] DaoStatus Find(const std::string& name, int& index) const;
  // Interval number of the current row's "Data" at `dateIndex`.
  [[nodiscard]] DaoStatus Interval(int dateIndex, std::int64_t& n) const;

 private:
  DaoDatabase db_;
  DaoRecordset rs_;
};

// An analyser's per-quantity fields of "Medições", found once by name: the
// interval value (for the quantities that have one), the minimum and the maximum.
template <std::size_t N>
class LegacyQuantityFields {
 public:
  [[nodiscard]] DaoStatus Find(const LegacyRowWalk& w, std::string_view (*nameOf)(std::size_t),
                               bool (*hasAverage)(std::size_t)) {
    for (std::size_t q = 0; q < N; ++q) {
      const std::string name(nameOf(q));
      avg_[q] = -1;
      if (hasAverage(q))
        if (DaoStatus s = w.Find(name, avg_[q]); !s) return s;
      if (DaoStatus s = w.Find(name + " min", min_[q]); !s) return s;
      if (DaoStatus s = w.Find(name + " max", max_[q]); !s) return s;
    }
    return DaoStatus::Ok();
  }
  // The current row's values; a quantity without an interval value keeps its sum.
  [[nodiscard]] DaoStatus Read(const LegacyRowWalk& w, std::array<double, N>& sum, std::array<double, N>& min,
                               std::array<double, N>& max) const {
    for (std::size_t q = 0; q < N; ++q) {
      if (avg_[q] >= 0) {
        auto x = w.Single(avg_[q]);
        if (!x) return x.status();
        sum[q] = *x;
      }
      auto lo = w.Single(min_[q]);
      auto hi = w.Single(max_[q]);
      if (!lo) return lo.status();
      if (!hi) return hi.status();
      min[q] = *lo;
      max[q] = *hi;
    }
    return DaoStatus::Ok();
  }

 private:
  std::array<int, N> avg_{};
  std::array<int, N> min_{};
  std::array<int, N> max_{};
};

// The walk the interval readers share: the baseline row, then every row's
// span. `key(n, e, r)` reads the current row's interval number, active total
// and reactive net; onSpan(i, span, first) is called for each interval of the
// period a span reaches, and returns a failure to end the reading with it.
template <class Key, class OnSpan>
DaoStatus LegacyWalkSpans(DaoRecordset& rs, std::int64_t n0, std::int64_t ne, std::int64_t& last, Key key,
                          OnSpan onSpan) {
  const double ts = static_cast<double>(n0) / 96.0;
  if (DaoStatus s = rs.Seek(DaoSeek::Less, {ts}); !s) return s;
  if (rs.NoMatch()) {
    if (DaoStatus s = rs.Seek(DaoSeek::GreaterEqual, {ts}); !s) return s;
    if (rs.NoMatch()) return DaoStatus::Ok();
  }
  std::int64_t d0 = 0;
  double e0 = 0, r0 = 0;
  if (DaoStatus s = key(d0, e0, r0); !s) return s;
  for (;;) {
    if (DaoStatus s = rs.MoveNext(); !s) return s;
    if (rs.Eof()) return DaoStatus::Ok();
    std::int64_t d1 = 0;
    double e1 = 0, r1 = 0;
    if (DaoStatus s = key(d1, e1, r1); !s) return s;
    const std::int64_t L = d1 - d0;
    if (L > 0) {
      const LegacySpanValues span = LegacySpan(e1 - e0, r1 - r0, L);
      // Intervals before the period are skipped without a step each.
      for (std::int64_t j = std::max<std::int64_t>(1, n0 - d0); j <= L; ++j) {
        const std::int64_t d = d0 + j;
        if (d > ne) return DaoStatus::Ok();
        last = d - n0;
        if (DaoStatus s = onSpan(static_cast<std::size_t>(last), span, j == 1); !s) return s;
      }
    }
    d0 = d1;
    e0 = e1;
    r0 = r1;
  }
}

// The records of a period's intervals, each dated at its start, that the
// rows' spans reach: `open(walk)` opens a walk (Rs() and Key() as above),
// onSpan(walk, record, span, first) fills one record. Records past the last
// interval a span reaches are dropped; `out` is replaced only on success.
template <class Walk, class Vars, class Open, class OnSpan>
DaoStatus LegacyReadSpans(double StartDate, double EndDate, double Vars::*date, Open open, OnSpan onSpan,
                          std::vector<Vars>& out) {
  std::int64_t n0 = 0, ne = 0;
  if (DaoStatus s = LegacyPeriodBounds(StartDate, EndDate, n0, ne); !s) return s;
  std::vector<Vars> vars(static_cast<std::size_t>(ne - n0 + 1));
  for (std::size_t i = 0; i < vars.size(); ++i)
    vars[i].*date = static_cast<double>(n0 + static_cast<std::int64_t>(i)) / 96.0;
  std::int64_t last = -1;
  {
    Walk w;
    if (DaoStatus s = open(w); !s) return s;
    DaoStatus s = LegacyWalkSpans(
        w.Rs(), n0, ne, last, [&w](std::int64_t& n, double& e, double& r) { return w.Key(n, e, r); },
        [&](std::size_t i, const LegacySpanValues& span, bool first) { return onSpan(w, vars[i], span, first); });
    if (!s) return s;
  }
  vars.resize(static_cast<std::size_t>(last + 1));
  out = std::move(vars);
  return DaoStatus::Ok();
}

// Where an interval record's quantity sets keep the span's mean powers.
struct LegacySpanPositions {
  std::size_t P, Q, S, FP, Corr;
};

// An analyser's interval records of a period: the first interval of each span
// takes the row's stored values (walk.Fill) and status 2, the rest status 0;
// every one takes the span's mean powers.
template <class Walk, class Vars, class Open>
DaoStatus LegacyReadIntervalRecords(double StartDate, double EndDate, Open open, LegacySpanPositions at,
                                    std::vector<Vars>& out) {
  return LegacyReadSpans<Walk>(
      StartDate, EndDate, &Vars::Date, open,
      [at](const Walk& w, Vars& v, const LegacySpanValues& span, bool first) {
        if (first) {
          if (DaoStatus f = w.Fill(v); !f) return f;
          v.Status = 2;
        } else {
          v.Status = 0;
        }
        v.Sum[at.P] = span.P;
        v.Sum[at.Q] = span.Q;
        v.Sum[at.S] = span.S;
        v.Sum[at.FP] = span.FP;
        v.Sum[at.Corr] = span.Corr;
        return DaoStatus::Ok();
      },
      out);
}

// Sum of the samples and the largest maximum active power at `P` (the first
// element seeds it).
template <class Interval, class Period>
void LegacyReducePeriod(const std::vector<Interval>& in, std::size_t P, std::vector<Period>& out) {
  std::vector<Period> result(1);
  Period& r = result[0];
  for (std::size_t i = 0; i < in.size(); ++i) {
    r.Samples += in[i].Samples;
    if (i == 0 || in[i].Max[P] > r.Max[P]) r.Max[P] = in[i].Max[P];
  }
  out = std::move(result);
}

}  // namespace vexor
