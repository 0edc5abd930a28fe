// Writer and readers of the analyser's "Medições".
#include "units/legacy/yokogawa_2480d/Yokogawa2480DMeasurements.h"

#include <cmath>
#include <numbers>

#include "units/legacy/LegacyReaders.h"
#include "units/legacy/LegacyUnitCommon.h"

namespace vexor {

// Hands LegacyWriteMinuteRows three callbacks: one gives a record's date, one resolves the field
// indexes, one fills a row. The index arrays live in this function and are captured by reference,
// so the indexes must be resolved before the first row is filled. The Samples test is negated so
// that NaN is refused along with values below 1.
DaoStatus Yokogawa2480DWriteRows(const std::string& path, const std::vector<Yokogawa2480DIntervalVars>& records) {
  // Averages are sums over samples: without samples there is no row to write.
  for (const auto& r : records)
    if (!(r.Samples >= 1)) return DaoStatus(kDaoErrInvalidArgument, "Medição sem amostras: nenhuma linha foi gravada");
  // A day of rows is written at a time: each field is found once.
  std::array<int, 5> head{};
  std::array<int, kYokogawa2480DQuantities> avg{}, lo{}, hi{};
  const auto find = [](const DaoRecordset& rs, const std::string& name, int& index) {
    index = rs.FieldIndex(name);
    return index >= 0 ? DaoStatus::Ok()
                      : DaoStatus(kDaoErrItemNotFound, "Campo \"" + name + "\" não encontrado em \"Medições\"");
  };
  return LegacyWriteMinuteRows(
      path, records.size(), [&](std::size_t i) { return records[i].Date; },
      [&](const DaoRecordset& rs) {
        const char* names[] = {"Amostras", "Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-"};
        for (std::size_t k = 0; k < head.size(); ++k)
          if (DaoStatus s = find(rs, names[k], head[k]); !s) return s;
        for (std::size_t q = 0; q < kYokogawa2480DQuantities; ++q) {
          const std::string name(Yokogawa2480DQuantityName(q));
          // -1 marks a quantity that has no average field. The row callback tests for it, so P,
          // for example, is written only as its minimum and maximum.
          avg[q] = -1;
          if (Yokogawa2480DHasAverageField(q))
            if (DaoStatus s = find(rs, name, avg[q]); !s) return s;
          if (DaoStatus s = find(rs, name + " min", lo[q]); !s) return s;
          if (DaoStatus s = find(rs, name + " max", hi[q]); !s) return s;
        }
        return DaoStatus::Ok();
      },
      [&](std::size_t i, DaoRecordset& rs) {
        const Yokogawa2480DIntervalVars& r = records[i];
        // The count is kept as a double but stored as a whole number, while the averages below
        // divide by the unrounded value.
        DaoStatus s = rs.SetField(head[0], static_cast<long long>(std::nearbyint(r.Samples)));
        const double totals[] = {r.TotEpPlus, r.TotEpMinus, r.TotEqPlus, r.TotEqMinus};
        // The status in the loop condition stops at the first failed field, so that failure is the
        // one returned. The offset of 1 skips "Amostras" at head[0].
        for (std::size_t k = 0; k < 4 && s; ++k) s = rs.SetField(head[k + 1], totals[k]);
        for (std::size_t q = 0; q < kYokogawa2480DQuantities && s; ++q) {
          if (avg[q] >= 0) s = rs.SetField(avg[q], r.Sum[q] / r.Samples);
          if (s) s = rs.SetField(lo[q], r.Min[q]);
          if (s) s = rs.SetField(hi[q], r.Max[q]);
        }
        return s;
      });
}

namespace {

// The analyser's fields of "Medições", found once by name.
class RowWalk {
 public:
  // Must succeed before Key or Fill is called, since both reach their fields through head_. The
  // order of names here is what those methods index by, and it differs from the writer's: "Data"
  // is 0 and "Amostras" is 5.
  DaoStatus Open(const std::string& path) {
    if (DaoStatus s = w_.Open(path); !s) return s;
    const char* head[] = {"Data", "Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-", "Amostras"};
    for (std::size_t k = 0; k < head_.size(); ++k)
      if (DaoStatus s = w_.Find(head[k], head_[k]); !s) return s;
    return quantities_.Find(w_, Yokogawa2480DQuantityName, Yokogawa2480DHasAverageField);
  }

  DaoRecordset& Rs() { return w_.Rs(); }
  // Interval number, net active total and net reactive total of the current
  // row, each net subtracted in the fields' own precision.
  DaoStatus Key(std::int64_t& n, double& e, double& r) const {
    if (DaoStatus s = w_.Interval(head_[0], n); !s) return s;
    if (DaoStatus s = Net(head_[1], head_[2], e); !s) return s;
    return Net(head_[3], head_[4], r);
  }
  // The row's stored values into the record (the span values are the caller's).
  DaoStatus Fill(Yokogawa2480DIntervalVars& v) const {
    // The order of the pointers must match head_[1] to head_[4], because the loop pairs them by
    // position.
    double* totals[] = {&v.TotEpPlus, &v.TotEpMinus, &v.TotEqPlus, &v.TotEqMinus};
    for (std::size_t k = 0; k < 4; ++k) {
      auto x = w_.Single(head_[k + 1]);
      if (!x) return x.status();
      *totals[k] = *x;
    }
    auto samples = w_.Value(head_[5]);
    if (!samples) return samples.status();
    v.Samples = samples->AsDouble();
    if (DaoStatus s = quantities_.Read(w_, v.Sum, v.Min, v.Max); !s) return s;
    using namespace Yokogawa2480DQ;
    auto& s = v.Sum;
    // Only phase values are stored: the line voltages are derived from them.
    constexpr double kHalfRoot3 = std::numbers::sqrt3 / 2;
    // These lines need the phase values that Read has just put in Sum; V also needs Vf from the
    // first of them. Min and Max are not derived here. With all three phases at 127, Vf is 127,
    // V12 is 254 * 0.866 = 219.97, and V is 1.732 * 127, the same 219.97. The half-root factor is
    // exact for two equal phases 120 degrees apart.
    s[Vf] = (s[Vf1] + s[Vf2] + s[Vf3]) / 3;
    s[I] = (s[I1] + s[I2] + s[I3]) / 3;
    s[V12] = (s[Vf1] + s[Vf2]) * kHalfRoot3;
    s[V23] = (s[Vf2] + s[Vf3]) * kHalfRoot3;
    s[V31] = (s[Vf1] + s[Vf3]) * kHalfRoot3;
    s[V] = std::numbers::sqrt3 * s[Vf];
    return DaoStatus::Ok();
  }

 private:
  // `out` is assigned only when both fields could be read; if both fail, the status of the plus
  // field is returned.
  DaoStatus Net(int plusIndex, int minusIndex, double& out) const {
    auto plus = w_.Value(plusIndex);
    auto minus = w_.Value(minusIndex);
    if (!plus) return plus.status();
    if (!minus) return minus.status();
    out = LegacySingleValue(static_cast<double>(plus->AsFloat() - minus->AsFloat()));
    return DaoStatus::Ok();
  }

  LegacyRowWalk w_;
  std::array<int, 6> head_{};
  LegacyQuantityFields<kYokogawa2480DQuantities> quantities_;
};

}  // namespace

DaoStatus Yokogawa2480DReadIntervals(const std::string& path, double StartDate, double EndDate,
                                     std::vector<Yokogawa2480DIntervalVars>& out) {
  using namespace Yokogawa2480DQ;
  // The five positions listed are the quantities that have neither an average field nor a formula
  // in Fill. A quantity added to the record must fall under one of these three cases.
  return LegacyReadIntervalRecords<RowWalk>(
      StartDate, EndDate, [&path](RowWalk& w) { return w.Open(path); }, {P, Q, S, FP, Corr}, out);
}

void Yokogawa2480DReducePeriod(const std::vector<Yokogawa2480DIntervalVars>& in,
                               std::vector<Yokogawa2480DPeriodVars>& out) {
  LegacyReducePeriod(in, Yokogawa2480DQ::P, out);
}

}  // namespace vexor
