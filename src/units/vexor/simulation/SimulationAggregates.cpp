// Aggregates by post group: groups 1 to 3 are summed, 4 and 0 derived from them.
#include "units/vexor/simulation/SimulationAggregates.h"

#include <cmath>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "units/vexor/simulation/SimulationUnit.h"

namespace vexor {

namespace {

using V1 = SimulationVars1;
using G = PostGroups V1::*;
using PostMember = PostPair V1::*;

// Condenses quarter-hour interval records into day records, and these into one period record,
// month records and a weekly profile. SimulationGetVars1 must run first, because the other three
// read its day records and not the intervals. Day, period and month records gather posts 1 to 3,
// and Finish then derives group 4 from 2 and 3, and group 0 from 4 and 1. The weekly profile
// copies finished days into weekday slots and folds those into totals. Extremes travel with their
// moment, and the tables of member pointers let one loop treat them alike. Results are built in
// local variables and handed over on success.
struct Extreme {
  G value;
  G date;
  PostMember post;
};

constexpr Extreme kMaxima[] = {
    {&V1::DemandMax, &V1::DemandMaxDate, &V1::DemandMaxPost},
    {&V1::ReactiveDemandMax, &V1::ReactiveDemandMaxDate, &V1::ReactiveDemandMaxPost},
    {&V1::ApparentDemandMax, &V1::ApparentDemandMaxDate, &V1::ApparentDemandMaxPost},
    {&V1::CorrectedDemandMax, &V1::CorrectedDemandMaxDate, &V1::CorrectedDemandMaxPost},
    {&V1::CapacitiveCorrectionMax, &V1::CapacitiveCorrectionMaxDate, &V1::CapacitiveCorrectionMaxPost},
    {&V1::HourlyCapacitiveCorrectionMax, &V1::HourlyCapacitiveCorrectionMaxDate,
     &V1::HourlyCapacitiveCorrectionMaxPost},
};
// In these fields 0 means that there is no value, so they are compared with Smaller and not with a
// plain less-than.
constexpr Extreme kMinima[] = {
    {&V1::PowerFactorMin, &V1::PowerFactorMinDate, &V1::PowerFactorMinPost},
    {&V1::HourlyPowerFactorMin, &V1::HourlyPowerFactorMinDate, &V1::HourlyPowerFactorMinPost},
};
constexpr G kSums[] = {&V1::Intervals, &V1::ActiveEnergy, &V1::ReactiveEnergy, &V1::ExcessReactiveEnergy};

// Strict, so of two equal maxima the one already held stays; with days added in date order that is
// the earlier one.
bool Greater(double value, double field) { return value > field; }
// Maxima start at 0, a floor that negative values (capacitive corrections of
// intervals above the reference power factor) never pass; a value equal to
// it still gives the moment when none is kept yet.
bool Beats(double value, double field, double moment) { return value > field || (value == field && moment == 0); }
// A field of 0 is empty and takes whatever comes, while a value of 0 never replaces a real one: 0
// against 0.92 is refused, 0.95 against 0 is taken.
bool Smaller(double value, double field) { return field == 0 || (field > value && value != 0); }

// An extreme's moment is the earliest interval that holds it, even when no
// value beats the record's starting value (a day of zero demand, a power
// factor of exactly 1): equal groups prefer the one that has intervals.
bool OnlyFirstHasIntervals(const V1& r, std::size_t a, std::size_t b) {
  return r.Intervals[a] != 0 && r.Intervals[b] == 0;
}

// The starting minimum decides what a post without intervals shows: 1 in day and month records, 0
// in the period record.
V1 NewRecord(double minima) {
  V1 r;
  r.PowerFactorMin.fill(minima);
  r.HourlyPowerFactorMin.fill(minima);
  return r;
}

// Groups 4 and 0 from groups 1 to 3. Day records carry the contract of the
// maximum demand into them as well.
void Finish(V1& r, bool dayRecord) {
  // The sums come first because the ties below look at Intervals[4]. With 10, 20 and 30 in groups
  // 1 to 3, group 4 becomes 50 and group 0 becomes 60.
  for (G f : kSums) {
    (r.*f)[4] = (r.*f)[3] + (r.*f)[2];
    (r.*f)[0] = (r.*f)[4] + (r.*f)[1];
  }
  // Taken from each group's own totals, since apparent energy does not add up across groups:
  // active 3 and reactive 4 give 5.
  for (std::size_t g = 0; g < 5; ++g)
    r.ApparentEnergy[g] = std::sqrt(r.ActiveEnergy[g] * r.ActiveEnergy[g] + r.ReactiveEnergy[g] * r.ReactiveEnergy[g]);
  auto copy = [&](const Extreme& e, std::size_t to, std::size_t from, bool demand) {
    (r.*e.value)[to] = (r.*e.value)[from];
    (r.*e.date)[to] = (r.*e.date)[from];
    if (demand && dayRecord) {
      r.DemandMaxContracted[to] = r.DemandMaxContracted[from];
      r.DemandMaxTolerance[to] = r.DemandMaxTolerance[from];
    }
  };
  for (const Extreme& e : kMaxima) {
    const PostGroups& v = r.*e.value;
    // Picks the source for group 4. With 80 in group 2 and 120 in group 3, q is 3 and group 4
    // takes 120 with its moment; post[1] records the 3. A tie goes to 3 unless group 2 alone has
    // intervals.
    std::size_t q = v[2] > v[3] || (v[2] == v[3] && OnlyFirstHasIntervals(r, 2, 3)) ? 2 : 3;
    copy(e, 4, q, e.value == &V1::DemandMax);
    (r.*e.post)[1] = static_cast<double>(q);
    // v refers to the record itself, so v[4] is the value copied just above. If group 1 holds 150
    // against 120, q becomes 1; if it holds 100, q keeps the post that won group 4, and post[0]
    // names a real post, not group 4.
    if (v[1] > v[4] || (v[1] == v[4] && OnlyFirstHasIntervals(r, 1, 4))) q = 1;
    copy(e, 0, q, e.value == &V1::DemandMax);
    (r.*e.post)[0] = static_cast<double>(q);
  }
  for (const Extreme& e : kMinima) {
    const PostGroups& v = r.*e.value;
    // Group 2 wins when group 3 has no value, when it holds a smaller value other than 0, or on a
    // tie where it alone has intervals. 0.95 against 0.92 leaves group 3 as the source.
    std::size_t q = v[3] == 0 || (v[2] < v[3] && v[2] != 0) || (v[2] == v[3] && OnlyFirstHasIntervals(r, 2, 3)) ? 2 : 3;
    copy(e, 4, q, false);
    (r.*e.post)[1] = static_cast<double>(q);
    if ((v[1] < v[4] && v[1] != 0) || (v[1] == v[4] && OnlyFirstHasIntervals(r, 1, 4))) q = 1;
    copy(e, 0, q, false);
    (r.*e.post)[0] = static_cast<double>(q);
  }
  // Mean demand over maximum demand. An interval is a quarter of an hour, hence the 4: energy 2400
  // over 96 intervals is a mean of 100, and against a maximum of 200 the factor is 0.5. The tests
  // keep both divisors away from 0.
  for (std::size_t g = 0; g < 5; ++g)
    r.LoadFactor[g] = r.ActiveEnergy[g] > 0 && r.Intervals[g] != 0 && r.DemandMax[g] != 0
                          ? r.ActiveEnergy[g] / r.Intervals[g] * 4 / r.DemandMax[g]
                          : 0;
}

// Adds a day record's posts 1 to 3 into a period or month record.
void AddDay(V1& to, const V1& day) {
  // Groups 4 and 0 are left out here; the caller runs Finish once the last day is in.
  for (std::size_t g = 1; g <= 3; ++g) {
    // Must be read before the sums below raise Intervals. The first day with intervals in a post
    // is taken whole, so that its moments arrive even when a maximum of 0 or a minimum of 1 beats
    // nothing.
    const bool first = to.Intervals[g] == 0 && day.Intervals[g] != 0;
    for (G f : kSums) (to.*f)[g] += (day.*f)[g];
    for (const Extreme& e : kMaxima) {
      if (!first && !Greater((day.*e.value)[g], (to.*e.value)[g])) continue;
      (to.*e.value)[g] = (day.*e.value)[g];
      (to.*e.date)[g] = (day.*e.date)[g];
      // The contract, tolerance and test flag belong to the interval of maximum demand and have to
      // change together with it.
      if (e.value == &V1::DemandMax) {
        to.DemandMaxContracted[g] = day.DemandMaxContracted[g];
        to.DemandMaxTolerance[g] = day.DemandMaxTolerance[g];
        to.DemandMaxTestPeriod[g] = day.DemandMaxTestPeriod[g];
      }
    }
    for (const Extreme& e : kMinima) {
      if (!first && !Smaller((day.*e.value)[g], (to.*e.value)[g])) continue;
      (to.*e.value)[g] = (day.*e.value)[g];
      (to.*e.date)[g] = (day.*e.date)[g];
    }
  }
}

// Running totals of active energy over the records, for all five groups. Needs Finish to have run,
// since it reads Intervals[0] and the energies of groups 0 and 4.
void Cumulate(std::vector<V1>& records) {
  if (records.empty()) return;
  records[0].ActiveEnergyCumulative = records[0].ActiveEnergy;
  // Records without intervals at the end are skipped, while a gap in the middle carries the total
  // on. Energies 10, 0, 5 and a last record without intervals give 10, 10, 15, and the last one is
  // not written.
  std::size_t last = records.size() - 1;
  while (last > 0 && records[last].Intervals[0] == 0) --last;
  for (std::size_t d = 1; d <= last; ++d)
    for (std::size_t g = 0; g < 5; ++g)
      records[d].ActiveEnergyCumulative[g] = records[d].ActiveEnergy[g] + records[d - 1].ActiveEnergyCumulative[g];
}

DaoStatus OutsidePeriod() { return DaoStatus(kDaoErrInvalidArgument, "Registro fora do período simulado."); }

}  // namespace

DaoStatus SimulationGetVars1(double StartDate, double EndDate, const std::vector<SimulationVars0>& Vars0ArrayPtr,
                             std::vector<SimulationVars1>& Vars1ArrayPtr) {
  const double s = SimulationPeriodStart(StartDate);
  const double e = SimulationPeriodEnd(EndDate);
  const double firstDay = std::floor(s);
  // Index of the last day, not the number of days. An end on midnight of day 103 with a start on
  // day 100 gives 3, lowered to 2 below: days 100, 101 and 102. At -1 there are no records, and an
  // interval of whatever date is refused.
  auto n = static_cast<std::int64_t>(std::floor(e) - firstDay);
  // A rounded end on a midnight closes the day before.
  if (std::llround((e - std::floor(e)) * 86400.0) <= 449) --n;
  std::vector<V1> days;
  if (n >= 0) {
    days.assign(static_cast<std::size_t>(n + 1), NewRecord(1.0));
    for (std::int64_t d = 0; d <= n; ++d) {
      V1& r = days[static_cast<std::size_t>(d)];
      r.Date = r.SpanStart = firstDay + static_cast<double>(d);
      r.SpanEnd = r.Date + 1;
    }
    // The first and last spans are cut to the period after the loop has given them whole days. In
    // a period of one day both lines change the same record.
    days.front().SpanStart = s - kHalfInterval;
    days.back().SpanEnd = e - kHalfIntervalLess1s;
  }
  for (const SimulationVars0& v : Vars0ArrayPtr) {
    // Half an interval is taken off before rounding down, so an interval dated exactly at midnight
    // counts for the day that ends there.
    const double d = std::floor(v.IntervalDate - kHalfInterval) - firstDay;
    // Returning here leaves the caller's vector untouched, because days is still local.
    if (d < 0 || d > static_cast<double>(n)) return OutsidePeriod();
    V1& r = days[static_cast<std::size_t>(d)];
    // The mask keeps the index between 0 and 3. What lands in slot 0 does not last, as Finish
    // overwrites that group.
    const std::size_t p = static_cast<std::size_t>(static_cast<std::int64_t>(std::nearbyint(v.Post)) & 3);
    // Read before the count goes up; min below relies on it.
    const bool first = r.Intervals[p] == 0;
    r.Intervals[p] += 1;
    // Demand held for a quarter of an hour: 100 adds 25 of energy. The excess reactive energy is
    // added undivided.
    r.ActiveEnergy[p] += v.ActiveDemand / 4;
    r.ReactiveEnergy[p] += v.ReactiveDemand / 4;
    r.ExcessReactiveEnergy[p] += v.ExcessReactiveEnergy;
    // The contract values are stored along with the maximum, so they are those of the very
    // interval that set it, even if the contract changes during the day.
    if (Beats(v.ActiveDemand, r.DemandMax[p], r.DemandMaxDate[p])) {
      r.DemandMax[p] = v.ActiveDemand;
      r.DemandMaxDate[p] = v.IntervalDate;
      r.DemandMaxContracted[p] = v.ContractedDemand;
      r.DemandMaxTolerance[p] = v.DemandTolerance;
      r.DemandMaxTestPeriod[p] = v.TestPeriod;
    }
    auto max = [&](PostGroups& f, PostGroups& date, double value) {
      if (Beats(value, f[p], date[p])) {
        f[p] = value;
        date[p] = v.IntervalDate;
      }
    };
    // A power factor of 0 is no value: it only gives the first interval's moment.
    auto min = [&](PostGroups& f, PostGroups& date, double value) {
      if (Smaller(value, f[p])) {
        f[p] = value;
        // Reached when the first value beats nothing, such as a power factor of 1 against the
        // starting 1; the moment is then still recorded.
        date[p] = v.IntervalDate;
      } else if (first) {
        date[p] = v.IntervalDate;
      }
    };
    max(r.ReactiveDemandMax, r.ReactiveDemandMaxDate, v.ReactiveDemand);
    max(r.ApparentDemandMax, r.ApparentDemandMaxDate, v.ApparentDemand);
    max(r.CorrectedDemandMax, r.CorrectedDemandMaxDate, v.CorrectedDemand);
    min(r.PowerFactorMin, r.PowerFactorMinDate, v.PowerFactor);
    min(r.HourlyPowerFactorMin, r.HourlyPowerFactorMinDate, v.HourlyPowerFactor);
    max(r.CapacitiveCorrectionMax, r.CapacitiveCorrectionMaxDate, v.CapacitiveCorrection);
    max(r.HourlyCapacitiveCorrectionMax, r.HourlyCapacitiveCorrectionMaxDate, v.HourlyCapacitiveCorrection);
  }
  // Finish has to come before Cumulate, which reads the derived groups.
  for (V1& r : days) Finish(r, true);
  Cumulate(days);
  Vars1ArrayPtr = std::move(days);
  return DaoStatus::Ok();
}

DaoStatus SimulationGetVars2(double StartDate, double EndDate, const std::vector<SimulationVars1>& Vars1ArrayPtr,
                             std::vector<SimulationVars1>& Vars2ArrayPtr) {
  // Starts at 0 and not 1, so a post that no day has filled reads as having no minimum.
  V1 r = NewRecord(0.0);
  r.Date = r.SpanStart = StartDate;
  r.SpanEnd = EndDate;
  for (const V1& day : Vars1ArrayPtr) AddDay(r, day);
  Finish(r, false);
  // With a single record the running total is its own energy, so Cumulate is not needed.
  r.ActiveEnergyCumulative = r.ActiveEnergy;
  Vars2ArrayPtr.assign(1, r);
  return DaoStatus::Ok();
}

DaoStatus SimulationGetVars_m(double StartDate, double EndDate, const std::vector<SimulationVars1>& Vars1ArrayPtr,
                              std::vector<SimulationVars1>& VarsmArrayPtr) {
  const double s = SimulationPeriodStart(StartDate);
  const double e = SimulationPeriodEnd(EndDate);
  const DateParts sp = SplitDate(s);
  // Counts calendar months, not elapsed time: from November to February of the next year is 12 +
  // (2 - 11) = 3.
  auto monthsFromStart = [&](double date) {
    const DateParts p = SplitDate(date);
    return (p.year - sp.year) * 12 + (p.month - sp.month);
  };
  // An end at midnight on the first of a month belongs to the month before, so no empty month is
  // added for it.
  const int m = monthsFromStart(e - kHalfInterval);
  std::vector<V1> months;
  if (m >= 0) {
    const double first = DateSerial(sp.year, sp.month, 1);
    months.assign(static_cast<std::size_t>(m + 1), NewRecord(1.0));
    for (int k = 0; k <= m; ++k) {
      V1& r = months[static_cast<std::size_t>(k)];
      r.Date = r.SpanStart = AddMonths(first, k);
      r.SpanEnd = AddMonths(first, k + 1);
    }
    // The outer months are cut to the period, while Date keeps the first day of the month.
    months.front().SpanStart = s - kHalfInterval;
    months.back().SpanEnd = e - kHalfIntervalLess1s;
  }
  for (const V1& day : Vars1ArrayPtr) {
    const int k = monthsFromStart(day.Date);
    // Also catches every day when m is negative and there are no months, so the index below stays
    // in range.
    if (k < 0 || k > m) return OutsidePeriod();
    AddDay(months[static_cast<std::size_t>(k)], day);
  }
  for (V1& r : months) Finish(r, false);
  Cumulate(months);
  VarsmArrayPtr = std::move(months);
  return DaoStatus::Ok();
}

namespace {

using V3 = SimulationVars3;
using WG = WeekGroups V3::*;

// Weekly fields are indexed by group and then by slot: slots 1 to 7 are the days of the week and
// slot 0 their total.
struct WeekExtreme {
  WG value;
  WG date;
};
constexpr WeekExtreme kWeekMaxima[] = {
    {&V3::DemandMax, &V3::DemandMaxDate},
    {&V3::ReactiveDemandMax, &V3::ReactiveDemandMaxDate},
    {&V3::ApparentDemandMax, &V3::ApparentDemandMaxDate},
    {&V3::CorrectedDemandMax, &V3::CorrectedDemandMaxDate},
    {&V3::CapacitiveCorrectionMax, &V3::CapacitiveCorrectionMaxDate},
    {&V3::HourlyCapacitiveCorrectionMax, &V3::HourlyCapacitiveCorrectionMaxDate},
};
constexpr WeekExtreme kWeekMinima[] = {
    {&V3::PowerFactorMin, &V3::PowerFactorMinDate},
    {&V3::HourlyPowerFactorMin, &V3::HourlyPowerFactorMinDate},
};
constexpr WG kWeekSums[] = {&V3::Intervals, &V3::ActiveEnergy, &V3::ReactiveEnergy, &V3::ExcessReactiveEnergy};

// Folds slot `from` of `src` into slot `to` of `dst`.
void Fold(V3& dst, std::size_t to, const V3& src, std::size_t from) {
  // The five groups are folded independently, as groups 0 and 4 were already derived in the day
  // records. dst and src may be the same record, provided the slots differ.
  for (std::size_t g = 0; g < 5; ++g) {
    // As in AddDay, this must be known before the sums are raised, so that the first filled slot
    // hands over its extremes and moments whatever their values.
    const bool first = dst.Intervals[g][to] == 0 && src.Intervals[g][from] != 0;
    for (WG f : kWeekSums) (dst.*f)[g][to] += (src.*f)[g][from];
    for (const WeekExtreme& e : kWeekMaxima) {
      if (!first && !((src.*e.value)[g][from] > (dst.*e.value)[g][to])) continue;
      (dst.*e.value)[g][to] = (src.*e.value)[g][from];
      (dst.*e.date)[g][to] = (src.*e.date)[g][from];
      if (e.value == &V3::DemandMax) {
        dst.DemandMaxContracted[g][to] = src.DemandMaxContracted[g][from];
        dst.DemandMaxTolerance[g][to] = src.DemandMaxTolerance[g][from];
      }
    }
    for (const WeekExtreme& e : kWeekMinima) {
      if (!first && !Smaller((src.*e.value)[g][from], (dst.*e.value)[g][to])) continue;
      (dst.*e.value)[g][to] = (src.*e.value)[g][from];
      (dst.*e.date)[g][to] = (src.*e.date)[g][from];
    }
  }
}

void FinishSlot(V3& r, std::size_t c) {
  for (std::size_t g = 0; g < 5; ++g) {
    r.ApparentEnergy[g][c] =
        std::sqrt(r.ReactiveEnergy[g][c] * r.ReactiveEnergy[g][c] + r.ActiveEnergy[g][c] * r.ActiveEnergy[g][c]);
    // Quarter hours turned into hours, times the maximum demand: 96 * 0.25 * 200 = 4800, so energy
    // 2400 gives 0.5, as in Finish. When the product is 0 the load factor is left as it is.
    const double p = r.Intervals[g][c] * 0.25 * r.DemandMax[g][c];
    if (p != 0) r.LoadFactor[g][c] = r.ActiveEnergy[g][c] / p;
  }
}

}  // namespace

// The two dates are not used; the span comes from the first and last day records, which therefore
// have to hold the earliest and latest day.
DaoStatus SimulationGetVars3(double, double, const std::vector<SimulationVars1>& Vars1ArrayPtr,
                             std::vector<SimulationVars3>& Vars3ArrayPtr) {
  if (Vars1ArrayPtr.empty()) return DaoStatus(kDaoErrInvalidArgument, "Nenhum dia no período simulado.");
  const auto first = static_cast<std::int64_t>(std::floor(Vars1ArrayPtr.front().Date));
  const auto last = static_cast<std::int64_t>(std::floor(Vars1ArrayPtr.back().Date));
  // Goes back to the day whose Weekday is 1: if the first day has weekday 4, the week starts 3
  // days earlier.
  const std::int64_t w = first + 1 - Weekday(static_cast<double>(first));
  if (last < first) return DaoStatus(kDaoErrInvalidArgument, "Dias fora de ordem no período simulado.");
  // With w = 100 and last = 110 this gives 10 / 7 + 1 = 2 weeks. One more record is allocated for
  // record 0.
  const std::int64_t n = (last - w) / 7 + 1;
  std::vector<V3> weeks(static_cast<std::size_t>(n + 1));
  for (const V1& day : Vars1ArrayPtr) {
    const auto d = static_cast<std::int64_t>(std::floor(day.Date));
    if (d < w || d > last) return DaoStatus(kDaoErrInvalidArgument, "Dias fora de ordem no período simulado.");
    // Day 110 with w = 100 falls in week 10 / 7 + 1 = 2, slot 10 % 7 + 1 = 4. The range test above
    // keeps both indices valid.
    V3& r = weeks[static_cast<std::size_t>((d - w) / 7 + 1)];
    const auto s = static_cast<std::size_t>((d - w) % 7 + 1);
    r.Date[s] = static_cast<double>(d);
    // Values are assigned, not added, so a second record for the same day would replace the first.
    for (std::size_t g = 0; g < 5; ++g) {
      r.Intervals[g][s] = day.Intervals[g];
      r.ActiveEnergy[g][s] = day.ActiveEnergy[g];
      r.ReactiveEnergy[g][s] = day.ReactiveEnergy[g];
      r.ApparentEnergy[g][s] = day.ApparentEnergy[g];
      r.ExcessReactiveEnergy[g][s] = day.ExcessReactiveEnergy[g];
      r.DemandMax[g][s] = day.DemandMax[g];
      r.DemandMaxDate[g][s] = day.DemandMaxDate[g];
      r.ReactiveDemandMax[g][s] = day.ReactiveDemandMax[g];
      r.ReactiveDemandMaxDate[g][s] = day.ReactiveDemandMaxDate[g];
      r.ApparentDemandMax[g][s] = day.ApparentDemandMax[g];
      r.ApparentDemandMaxDate[g][s] = day.ApparentDemandMaxDate[g];
      r.CorrectedDemandMax[g][s] = day.CorrectedDemandMax[g];
      r.CorrectedDemandMaxDate[g][s] = day.CorrectedDemandMaxDate[g];
      r.PowerFactorMin[g][s] = day.PowerFactorMin[g];
      r.PowerFactorMinDate[g][s] = day.PowerFactorMinDate[g];
      r.HourlyPowerFactorMin[g][s] = day.HourlyPowerFactorMin[g];
      r.HourlyPowerFactorMinDate[g][s] = day.HourlyPowerFactorMinDate[g];
      r.CapacitiveCorrectionMax[g][s] = day.CapacitiveCorrectionMax[g];
      r.CapacitiveCorrectionMaxDate[g][s] = day.CapacitiveCorrectionMaxDate[g];
      r.HourlyCapacitiveCorrectionMax[g][s] = day.HourlyCapacitiveCorrectionMax[g];
      r.HourlyCapacitiveCorrectionMaxDate[g][s] = day.HourlyCapacitiveCorrectionMaxDate[g];
      r.LoadFactor[g][s] = day.LoadFactor[g];
      r.DemandMaxContracted[g][s] = day.DemandMaxContracted[g];
      r.DemandMaxTolerance[g][s] = day.DemandMaxTolerance[g];
      r.DemandMaxTestPeriod[g][s] = day.DemandMaxTestPeriod[g];
    }
  }
  // The weekly totals must be ready before the next loop, whose pass for slot 0 folds them into
  // record 0.
  for (std::size_t k = 1; k < weeks.size(); ++k) {
    for (std::size_t s = 1; s <= 7; ++s) Fold(weeks[k], 0, weeks[k], s);
    FinishSlot(weeks[k], 0);
  }
  for (std::size_t c = 0; c <= 7; ++c) {
    for (std::size_t k = 1; k < weeks.size(); ++k) Fold(weeks[0], c, weeks[k], c);
    // Apparent energy and load factor cannot be summed, so they are worked out again from the
    // folded totals.
    FinishSlot(weeks[0], c);
  }
  Vars3ArrayPtr = std::move(weeks);
  return DaoStatus::Ok();
}

}  // namespace vexor
