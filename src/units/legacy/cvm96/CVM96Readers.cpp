// Readers of the analyser's stored intervals.
#include "units/legacy/cvm96/CVM96Readers.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/Intervals.h"
#include "platform/DaoDatabase.h"
#include "units/framework/ReadPeriodReadings.h"
#include "units/framework/SettingsRows.h"
#include "units/legacy/cvm96/Unit_Circutor_CVM96.h"

namespace vexor {

namespace {

double Tangent() {
  static const double t = *PowerFactorToTangent(0.92);
  return t;
}

double Pow10(int k) {
  static constexpr double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  return kPow[k];
}

// floor(log10(a)) of a positive finite single a, by comparisons: a month of
// rows reads hundreds of thousands of values, and the logarithm was most of
// the time. kPowers[i] is 10^(i - 46) rounded to double; no single lies
// between a power of ten and its rounding, so the answer is exact (the
// logarithm's own answer for every single, as the tests compare).
int DecimalExponent(double a) {
  static constexpr double kPowers[] = {
      1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32,
      1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17,
      1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,
      1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
      1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,
      1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39};
  constexpr int kLow = -46, kHigh = 39;
  int binary = 0;
  (void)std::frexp(a, &binary);
  // (binary - 1) × log10(2) rounded down: the exponent or one below it.
  int e = std::clamp(((binary - 1) * 78913) >> 18, kLow, kHigh - 1);
  while (e + 1 <= kHigh && a >= kPowers[e + 1 - kLow]) ++e;
  while (e > kLow && a < kPowers[e - kLow]) --e;
  return e;
}

// Day serials of years 100 to 9999, the dates a date field holds.
bool UsableDate(double d) { return d >= -657434.0 && d < 2958466.0; }

struct SpanValues {
  double P = 0, Q = 0, S = 0, FP = 0, Corr = 0;
};

SpanValues Span(double dE, double dR, std::int64_t L) {
  SpanValues v;
  v.P = dE / static_cast<double>(L) * 4;
  v.Q = dR / static_cast<double>(L) * 4;
  v.S = std::sqrt(v.P * v.P + v.Q * v.Q);
  v.FP = v.S == 0 ? 0 : v.P / v.S;
  v.Corr = v.Q - Tangent() * v.P;
  return v;
}

// The table walked in key order with its fields found once by name.
class RowWalk {
 public:
  static DaoResult<RowWalk> Open(const std::string& path, bool allFields) {
    auto db = DaoDatabase::Open(path, DaoOpenOptions{false, true});
    if (!db) return db.status();
    RowWalk w(std::move(*db));
    auto rs = OpenTable(w.db_, "Medições");
    if (!rs) return rs.status();
    w.rs_ = std::move(*rs);
    for (const char* name : {"Data", "Tot Ep", "Tot Eq+", "Tot Eq-", "Amostras"})
      if (DaoStatus s = w.Find(name, w.head_); !s) return s;
    if (allFields) {
      for (std::size_t q = 0; q < kCVM96Quantities; ++q) {
        const std::string name(CVM96QuantityName(q));
        w.avg_[q] = -1;
        if (CVM96HasAverageField(q))
          if (DaoStatus s = w.Find(name, w.avg_[q]); !s) return s;
        if (DaoStatus s = w.Find(name + " min", w.min_[q]); !s) return s;
        if (DaoStatus s = w.Find(name + " max", w.max_[q]); !s) return s;
      }
    }
    return w;
  }

  DaoRecordset& Rs() { return rs_; }
  // A field of the current row; a row without a value is an error.
  DaoResult<DaoValue> Value(int index) const {
    DaoValue v = rs_.FieldOrNull(index);
    if (v.IsNull()) return DaoStatus(kDaoErrNullInRequired, "Campo sem valor em \"Medições\"");
    return v;
  }
  DaoResult<double> Single(int index) const {
    auto v = Value(index);
    if (!v) return v.status();
    return CVM96SingleValue(v->AsDouble());
  }
  // Interval number, active total and reactive net of the current row.
  DaoStatus Key(std::int64_t& n, double& e, double& r) const {
    auto d = Value(head_[0]);
    auto ep = Single(head_[1]);
    auto plus = Value(head_[2]);
    auto minus = Value(head_[3]);
    if (!d) return d.status();
    if (!ep) return ep.status();
    if (!plus) return plus.status();
    if (!minus) return minus.status();
    if (!UsableDate(d->AsDate())) return DaoStatus(kDaoErrOverflow, "Data fora do intervalo em \"Medições\"");
    n = CVM96IntervalNumber(d->AsDate());
    e = *ep;
    // Subtracted in the fields' own precision.
    r = CVM96SingleValue(static_cast<double>(plus->AsFloat() - minus->AsFloat()));
    return DaoStatus::Ok();
  }
  // The row's stored values into the record (the span values are the caller's).
  DaoStatus Fill(CVM96IntervalVars& v) const {
    for (int k = 1; k <= 3; ++k) {
      auto x = Single(head_[static_cast<std::size_t>(k)]);
      if (!x) return x.status();
      (k == 1 ? v.TotEp : k == 2 ? v.TotEqPlus : v.TotEqMinus) = *x;
    }
    auto samples = Value(head_[4]);
    if (!samples) return samples.status();
    v.Samples = samples->AsDouble();
    for (std::size_t q = 0; q < kCVM96Quantities; ++q) {
      if (avg_[q] >= 0) {
        auto x = Single(avg_[q]);
        if (!x) return x.status();
        v.Sum[q] = *x;
      }
      auto lo = Single(min_[q]);
      auto hi = Single(max_[q]);
      if (!lo) return lo.status();
      if (!hi) return hi.status();
      v.Min[q] = *lo;
      v.Max[q] = *hi;
    }
    using namespace CVM96Q;
    auto& s = v.Sum;
    for (std::size_t k = 0; k < 3; ++k) {
      const double p = s[P1 + k], q = s[Q1 + k];
      s[S1 + k] = std::sqrt(p * p + q * q);
      s[FP1 + k] = s[S1 + k] == 0 ? 0 : p / s[S1 + k];
      s[Corr1 + k] = q - Tangent() * p;
    }
    s[Vf] = (s[Vf1] + s[Vf1 + 1] + s[Vf1 + 2]) / 3;
    s[V] = (s[V12] + s[V12 + 1] + s[V12 + 2]) / 3;
    s[I] = (s[I1] + s[I1 + 1] + s[I1 + 2]) / 3;
    return DaoStatus::Ok();
  }

 private:
  explicit RowWalk(DaoDatabase db) : db_(std::move(db)) {}
  template <class Slot>
  DaoStatus Find(const std::string& name, Slot& slot) {
    const int i = rs_.FieldIndex(name);
    if (i < 0) return DaoStatus(kDaoErrItemNotFound, "Campo \"" + name + "\" não encontrado em \"Medições\"");
    Assign(slot, i);
    return DaoStatus::Ok();
  }
  void Assign(std::array<int, 5>& head, int i) { head[static_cast<std::size_t>(headCount_++)] = i; }
  static void Assign(int& slot, int i) { slot = i; }

  DaoDatabase db_;
  DaoRecordset rs_;
  int headCount_ = 0;
  std::array<int, 5> head_{};
  std::array<int, kCVM96Quantities> avg_{};
  std::array<int, kCVM96Quantities> min_{};
  std::array<int, kCVM96Quantities> max_{};
};

// The walk shared by both interval readers: baseline, then every row's span.
// onSpan(i, span, first, walk) is called for each interval of the period a
// span reaches; it returns a failure to end the reading with it.
template <class OnSpan>
DaoStatus WalkSpans(RowWalk& w, std::int64_t n0, std::int64_t ne, std::int64_t& last, OnSpan onSpan) {
  DaoRecordset& rs = w.Rs();
  const double ts = static_cast<double>(n0) / 96.0;
  if (DaoStatus s = rs.Seek(DaoSeek::Less, {ts}); !s) return s;
  if (rs.NoMatch()) {
    if (DaoStatus s = rs.Seek(DaoSeek::GreaterEqual, {ts}); !s) return s;
    if (rs.NoMatch()) return DaoStatus::Ok();
  }
  std::int64_t d0 = 0;
  double e0 = 0, r0 = 0;
  if (DaoStatus s = w.Key(d0, e0, r0); !s) return s;
  for (;;) {
    if (DaoStatus s = rs.MoveNext(); !s) return s;
    if (rs.Eof()) return DaoStatus::Ok();
    std::int64_t d1 = 0;
    double e1 = 0, r1 = 0;
    if (DaoStatus s = w.Key(d1, e1, r1); !s) return s;
    const std::int64_t L = d1 - d0;
    if (L > 0) {
      const SpanValues span = Span(e1 - e0, r1 - r0, L);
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

DaoStatus Bounds(double StartDate, double EndDate, std::int64_t& n0, std::int64_t& ne) {
  // An array of a period's intervals is allocated up front: a period must be a
  // date range of sensible size, not any pair of numbers.
  if (!UsableDate(StartDate) || !UsableDate(EndDate) || EndDate - StartDate > kMaxPeriodReadingsDays)
    return DaoStatus(kDaoErrInvalidArgument, "Período inválido");
  n0 = CVM96IntervalNumber(StartDate);
  ne = CVM96IntervalNumber(EndDate);
  if (ne < n0) return DaoStatus(kDaoErrInvalidArgument, "O fim do período é anterior ao início");
  return DaoStatus::Ok();
}

}  // namespace

std::int64_t CVM96IntervalNumber(double date) {
  return static_cast<std::int64_t>(std::nearbyint((date + 0.5 / 86400.0) * 96.0));
}

double CVM96SingleValue(double stored) {
  const float f = static_cast<float>(stored);
  if (f == 0 || !std::isfinite(f)) return static_cast<double>(f);
  const double v = static_cast<double>(f);
  // Scale to seven integer digits; both the power of ten and the integer are
  // exact, so the one division rounds the decimal correctly.
  const int digits = DecimalExponent(std::fabs(v)) + 1;
  int k = 7 - digits;
  if (k > 22) k = 22;
  if (k < -22) k = -22;
  if (k >= 0) {
    const double m = std::nearbyint(v * Pow10(k));
    return m / Pow10(k);
  }
  return std::nearbyint(v / Pow10(-k)) * Pow10(-k);
}

DaoStatus CVM96ReadIntervals(const std::string& path, double StartDate, double EndDate,
                             std::vector<CVM96IntervalVars>& out) {
  std::int64_t n0 = 0, ne = 0;
  if (DaoStatus s = Bounds(StartDate, EndDate, n0, ne); !s) return s;
  std::vector<CVM96IntervalVars> vars(static_cast<std::size_t>(ne - n0 + 1));
  for (std::size_t i = 0; i < vars.size(); ++i) vars[i].Date = static_cast<double>(n0 + static_cast<std::int64_t>(i)) / 96.0;
  std::int64_t last = -1;
  {
    auto w = RowWalk::Open(path, true);
    if (!w) return w.status();
    DaoStatus s = WalkSpans(*w, n0, ne, last, [&](std::size_t i, const SpanValues& span, bool first) {
      CVM96IntervalVars& v = vars[i];
      if (first) {
        if (DaoStatus f = w->Fill(v); !f) return f;
        v.Status = 2;
      } else {
        v.Status = 0;
      }
      using namespace CVM96Q;
      v.Sum[P] = span.P;
      v.Sum[Q] = span.Q;
      v.Sum[S] = span.S;
      v.Sum[FP] = span.FP;
      v.Sum[Corr] = span.Corr;
      return DaoStatus::Ok();
    });
    if (!s) return s;
  }
  vars.resize(static_cast<std::size_t>(last + 1));
  out = std::move(vars);
  return DaoStatus::Ok();
}

void CVM96ReducePeriod(const std::vector<CVM96IntervalVars>& in, std::vector<CVM96PeriodVars>& out) {
  std::vector<CVM96PeriodVars> result(1);
  CVM96PeriodVars& r = result[0];
  for (std::size_t i = 0; i < in.size(); ++i) {
    r.Samples += in[i].Samples;
    if (i == 0 || in[i].Max[CVM96Q::P] > r.Max[CVM96Q::P]) r.Max[CVM96Q::P] = in[i].Max[CVM96Q::P];
  }
  out = std::move(result);
}

DaoStatus CVM96ReadSimulationVars0(const std::string& path, double StartDate, double EndDate,
                                   std::vector<SimulationVars0>& out) {
  std::int64_t n0 = 0, ne = 0;
  if (DaoStatus s = Bounds(StartDate, EndDate, n0, ne); !s) return s;
  std::vector<SimulationVars0> vars(static_cast<std::size_t>(ne - n0 + 1));
  for (std::size_t i = 0; i < vars.size(); ++i)
    vars[i].IntervalDate = static_cast<double>(n0 + static_cast<std::int64_t>(i)) / 96.0;
  std::int64_t last = -1;
  {
    auto w = RowWalk::Open(path, false);
    if (!w) return w.status();
    DaoStatus s = WalkSpans(*w, n0, ne, last, [&](std::size_t i, const SpanValues& span, bool) {
      SimulationVars0& v = vars[i];
      v.ActiveDemand = span.P;
      v.ReactiveDemand = span.Q;
      v.ApparentDemand = span.S;
      v.PowerFactor = span.FP;
      v.CapacitiveCorrection = span.Corr;
      return DaoStatus::Ok();
    });
    if (!s) return s;
  }
  vars.resize(static_cast<std::size_t>(last + 1));
  if (last >= 0) {
    const auto top = static_cast<std::size_t>(last);
    // Hour blocks of up to four intervals, each ending at its latest interval.
    std::size_t e = top;
    double R = vars[top].IntervalDate;
    double SP = 0, SQ = 0;
    for (std::size_t i = top + 1; i-- > 0;) {
      if (R - vars[i].IntervalDate >= 0.036458333 || i == 0) {
        const std::size_t n = e - i;
        if (n > 0) {
          const double Ph = SP / static_cast<double>(n), Qh = SQ / static_cast<double>(n);
          const double Sh = std::sqrt(Ph * Ph + Qh * Qh);
          const double Ch = Qh - Tangent() * Ph;
          const double FPh = Sh == 0 ? 0 : Ph / Sh;
          double K = FPh != 0 ? Ph * (0.92 / FPh - 1) / 4 : 0;
          if (K < 0) K = 0;
          for (std::size_t k = i == 0 ? 0 : i + 1; k <= e; ++k) {
            vars[k].HourlyPowerFactor = FPh;
            vars[k].HourlyCapacitiveCorrection = Ch;
            vars[k].ExcessReactiveEnergy = K;
          }
        }
        e = i;
        R = vars[i].IntervalDate;
        SP = 0;
        SQ = 0;
      }
      SP += vars[i].ActiveDemand;
      SQ += vars[i].ReactiveDemand;
    }
    // Day energies, counted back from each day's last interval; 00:00 belongs to the day before.
    auto dayOf = [](double d) { return std::floor(d - 0.005208333); };
    double day = dayOf(vars[top].IntervalDate);
    double A = 0, B = 0;
    for (std::size_t i = top + 1; i-- > 0;) {
      if (dayOf(vars[i].IntervalDate) != day) {
        day = dayOf(vars[i].IntervalDate);
        A = 0;
        B = 0;
      }
      A += vars[i].ActiveDemand / 4;
      vars[i].DayActiveEnergy = A;
      B += vars[i].ReactiveDemand / 4;
      vars[i].DayReactiveEnergy = B;
    }
  }
  out = std::move(vars);
  return DaoStatus::Ok();
}

DaoStatus Unit_Circutor_CVM96::SimulationGetVars0_(double StartDate, double EndDate,
                                                   std::vector<CVM96IntervalVars>& Vars0ArrayPtr) const {
  return CVM96ReadIntervals(MemMassName(), StartDate, EndDate, Vars0ArrayPtr);
}

void Unit_Circutor_CVM96::SimulationGetVars1(double, double, const std::vector<CVM96IntervalVars>& Vars0ArrayPtr,
                                             std::vector<CVM96PeriodVars>& Vars1ArrayPtr) {
  CVM96ReducePeriod(Vars0ArrayPtr, Vars1ArrayPtr);
}

DaoStatus Unit_Circutor_CVM96::SimulationGetVars0(double StartDate, double EndDate,
                                                  const std::vector<SimulationPars>&,
                                                  std::vector<SimulationVars0>& Vars0ArrayPtr) const {
  return CVM96ReadSimulationVars0(MemMassName(), StartDate, EndDate, Vars0ArrayPtr);
}

}  // namespace vexor
