// Readers of the analyser's stored intervals.
#include "units/legacy/cvm96/CVM96Readers.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/Intervals.h"
#include "platform/DaoDatabase.h"
#include "units/framework/ReadPeriodReadings.h"
#include "units/framework/SettingsRows.h"
#include "units/legacy/LegacyReaders.h"
#include "units/legacy/cvm96/Unit_Circutor_CVM96.h"

namespace vexor {

namespace {

// Turns the rows of "Medições" into interval records for the unit and into demand, hour and day
// figures for the billing simulation. Both paths hand a RowWalk to the shared legacy span readers,
// which get its opening as a callback. The full path opens it with all quantity fields, the
// simulation path with the totals alone. The simulation then makes two backward passes over its
// intervals, one for hour blocks and one for day energies, both resting on ascending dates.
double Tangent() { return LegacyReferenceTangent(); }

// The analyser's fields of "Medições", found once by name.
class RowWalk {
 public:
  // quantities_ is looked up only when allFields is set, so Fill needs a walk opened that way; Key
  // needs just the head fields. The first field that is not found ends the opening with its
  // status.
  DaoStatus Open(const std::string& path, bool allFields) {
    if (DaoStatus s = w_.Open(path); !s) return s;
    // The order is fixed: Key and Fill address these by position, 0 for the date, 1 to 3 for the
    // totals and 4 for the samples.
    const char* head[] = {"Data", "Tot Ep", "Tot Eq+", "Tot Eq-", "Amostras"};
    for (std::size_t k = 0; k < head_.size(); ++k)
      if (DaoStatus s = w_.Find(head[k], head_[k]); !s) return s;
    if (allFields) return quantities_.Find(w_, CVM96QuantityName, CVM96HasAverageField);
    return DaoStatus::Ok();
  }

  DaoRecordset& Rs() { return w_.Rs(); }
  // Interval number, active total and reactive net of the current row.
  DaoStatus Key(std::int64_t& n, double& e, double& r) const {
    auto ep = w_.Single(head_[1]);
    auto plus = w_.Value(head_[2]);
    auto minus = w_.Value(head_[3]);
    // The totals are fetched above but checked below, so a bad date is reported ahead of a bad
    // total. e and r are written only once every check has passed.
    if (DaoStatus s = w_.Interval(head_[0], n); !s) return s;
    if (!ep) return ep.status();
    if (!plus) return plus.status();
    if (!minus) return minus.status();
    e = *ep;
    // Subtracted in the fields' own precision.
    r = LegacySingleValue(static_cast<double>(plus->AsFloat() - minus->AsFloat()));
    return DaoStatus::Ok();
  }
  // The row's stored values into the record (the span values are the caller's).
  DaoStatus Fill(CVM96IntervalVars& v) const {
    for (int k = 1; k <= 3; ++k) {
      auto x = w_.Single(head_[static_cast<std::size_t>(k)]);
      if (!x) return x.status();
      (k == 1 ? v.TotEp : k == 2 ? v.TotEqPlus : v.TotEqMinus) = *x;
    }
    auto samples = w_.Value(head_[4]);
    if (!samples) return samples.status();
    v.Samples = samples->AsDouble();
    // SaveMeasurement stores Sum divided by Samples, so a record read back holds averages in Sum,
    // not sums.
    if (DaoStatus s = quantities_.Read(w_, v.Sum, v.Min, v.Max); !s) return s;
    using namespace CVM96Q;
    auto& s = v.Sum;
    // These per-phase values have no average field and are derived from P and Q. With P = 3 and Q
    // = 4, S is 5, FP is 0.6 and Corr is 4 minus 3 times the tangent. A phase without load gets FP
    // 0 instead of a division by zero.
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
  LegacyRowWalk w_;
  std::array<int, 5> head_{};
  LegacyQuantityFields<kCVM96Quantities> quantities_;
};

}  // namespace

std::int64_t CVM96IntervalNumber(double date) { return LegacyIntervalNumber(date); }

double CVM96SingleValue(double stored) { return LegacySingleValue(stored); }

DaoStatus CVM96ReadIntervals(const std::string& path, double StartDate, double EndDate,
                             std::vector<CVM96IntervalVars>& out) {
  using namespace CVM96Q;
  // The listed positions are the three-phase values, which Fill does not compute; they come from
  // the energy totals of the span.
  return LegacyReadIntervalRecords<RowWalk>(
      StartDate, EndDate, [&path](RowWalk& w) { return w.Open(path, true); }, {P, Q, S, FP, Corr}, out);
}

void CVM96ReducePeriod(const std::vector<CVM96IntervalVars>& in, std::vector<CVM96PeriodVars>& out) {
  LegacyReducePeriod(in, CVM96Q::P, out);
}

DaoStatus CVM96ReadSimulationVars0(const std::string& path, double StartDate, double EndDate,
                                   std::vector<SimulationVars0>& out) {
  // Work goes on in a local vector so that a failed read leaves the caller's `out` as it was.
  std::vector<SimulationVars0> vars;
  DaoStatus read = LegacyReadSpans<RowWalk>(
      StartDate, EndDate, &SimulationVars0::IntervalDate, [&path](RowWalk& w) { return w.Open(path, false); },
      [](const RowWalk&, SimulationVars0& v, const LegacySpanValues& span, bool) {
        v.ActiveDemand = span.P;
        v.ReactiveDemand = span.Q;
        v.ApparentDemand = span.S;
        v.PowerFactor = span.FP;
        v.CapacitiveCorrection = span.Corr;
        return DaoStatus::Ok();
      },
      vars);
  if (!read) return read;
  if (!vars.empty()) {
    const std::size_t top = vars.size() - 1;
    // Hour blocks of up to four intervals, each ending at its latest interval.
    std::size_t e = top;
    double R = vars[top].IntervalDate;
    double SP = 0, SQ = 0;
    // Runs from the last interval down to 0; the test before the decrement keeps the unsigned
    // index from wrapping.
    for (std::size_t i = top + 1; i-- > 0;) {
      // 0.036458333 day is 52.5 minutes, three and a half intervals: stamps 15, 30 and 45 minutes
      // before R stay in the block, and one 60 minutes before closes it. Index 0 also closes it,
      // as no earlier interval is left to do so.
      if (R - vars[i].IntervalDate >= 0.036458333 || i == 0) {
        // Interval i is not yet in the sums, so the block holds e - i intervals. With nine
        // intervals 15 minutes apart, e = 8 and the first closing at i = 4 give n = 4, for indices
        // 5 to 8. A single interval gives n = 0 and keeps its hourly fields untouched.
        const std::size_t n = e - i;
        if (n > 0) {
          const double Ph = SP / static_cast<double>(n), Qh = SQ / static_cast<double>(n);
          const double Sh = std::sqrt(Ph * Ph + Qh * Qh);
          const double Ch = Qh - Tangent() * Ph;
          const double FPh = Sh == 0 ? 0 : Ph / Sh;
          // Energy of one quarter hour in excess of the 0.92 power factor. Ph = 100 and Qh = 75
          // give Sh = 125 and FPh = 0.8, so K = 100 x (1.15 - 1) / 4 = 3.75. With positive demand
          // a factor above 0.92 makes K negative, and the next line cuts it to 0.
          double K = FPh != 0 ? Ph * (0.92 / FPh - 1) / 4 : 0;
          if (K < 0) K = 0;
          for (std::size_t k = i == 0 ? 0 : i + 1; k <= e; ++k) {
            vars[k].HourlyPowerFactor = FPh;
            vars[k].HourlyCapacitiveCorrection = Ch;
            vars[k].ExcessReactiveEnergy = K;
          }
        }
        // The closing interval becomes the latest one of the next block. The sums must be cleared
        // before the additions below, which then count it there.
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
      // A demand held for a quarter hour gives a quarter of its value as energy: 100 adds 25. As
      // the walk runs backwards, each interval ends up with the energy from itself to the end of
      // its day.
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

// The simulation parameters are accepted but not used; the result depends on the database path and
// the two dates alone.
DaoStatus Unit_Circutor_CVM96::SimulationGetVars0(double StartDate, double EndDate,
                                                  const std::vector<SimulationPars>&,
                                                  std::vector<SimulationVars0>& Vars0ArrayPtr) const {
  return CVM96ReadSimulationVars0(MemMassName(), StartDate, EndDate, Vars0ArrayPtr);
}

}  // namespace vexor
