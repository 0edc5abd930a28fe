/*
 * Spreads stored rows over a series with one element per day, then reduces such a series to a
 * single summary. The first function places rows by date and adds the running totals in a second
 * pass, so the order of rows of different days does not matter. The second reads the daily figures
 * and not the running ones, skips days without capacity, and takes the first and last elements as
 * the period, so it needs the series in date order.
 */
#include "units/hotel/OccupancySeries.h"

#include <algorithm>
#include <cmath>

namespace vexor {

namespace {
// A typed period longer than this is cut: the series is held whole in memory.
constexpr double kMaxSeriesDays = 36600;
}  // namespace

std::vector<OccupancyVars1> BuildOccupancySeries(double start, double end, const std::vector<FidelioDay>& rows) {
  const double first = std::floor(start);
  const double last = std::min(std::floor(end), first + kMaxSeriesDays - 1);
  std::vector<OccupancyVars1> series;
  // Written as a negation so that a bound that is not a number also gives an empty series, before
  // the cast below could meet it.
  if (!(last >= first)) return series;
  // Both ends count: 45000.5 to 45002.25 gives 45000, 45001 and 45002.
  series.resize(static_cast<std::size_t>(last - first) + 1);
  for (std::size_t i = 0; i < series.size(); ++i) series[i].Date = first + static_cast<double>(i);
  for (const FidelioDay& row : rows) {
    const double d = std::floor(row.Day);
    if (d < first || d > last) continue;
    OccupancyVars1& v = series[static_cast<std::size_t>(d - first)];
    // Clears what an earlier row of the same day left; otherwise its percentages would survive a
    // later row with capacity 0.
    v = OccupancyVars1{};
    v.Date = d;
    v.Capacity = row.Capacity;
    v.Occupation = row.Occupation;
    // Goes negative when occupation exceeds capacity: 110 of 100 gives -10.
    v.Idleness = v.Capacity - v.Occupation;
    if (v.Capacity > 0) {
      v.CapacityPct = 100;
      v.OccupationPct = v.Occupation / v.Capacity * 100;
      v.IdlenessPct = v.Idleness / v.Capacity * 100;
    }
  }
  // Days without a row add nothing and carry the totals on. The percentages are ratios of totals,
  // not means of daily ones: 80 of 100 and then 10 of 50 give 90 / 150, which is 60 and not 50.
  double capacity = 0, occupation = 0, idleness = 0;
  for (OccupancyVars1& v : series) {
    capacity += v.Capacity;
    occupation += v.Occupation;
    idleness += v.Idleness;
    v.CapacityAcc = capacity;
    v.OccupationAcc = occupation;
    v.IdlenessAcc = idleness;
    if (capacity > 0) {
      v.CapacityAccPct = 100;
      v.OccupationAccPct = occupation / capacity * 100;
      v.IdlenessAccPct = idleness / capacity * 100;
    }
  }
  return series;
}

OccupancyVars2 SummarizeOccupancy(const std::vector<OccupancyVars1>& series) {
  OccupancyVars2 s;
  if (series.empty()) return s;
  bool first = true;
  double lastValid = 0;
  for (const OccupancyVars1& v : series) {
    if (!(v.Capacity > 0)) continue;
    lastValid = v.Date;
    s.CapacityAcc += v.Capacity;
    s.OccupationAcc += v.Occupation;
    s.IdlenessAcc += v.Idleness;
    const double occPct = v.Occupation / v.Capacity * 100;
    const double idlePct = v.Idleness / v.Capacity * 100;
    // The first valid day sets all eight extremes, as first is cleared only after the last call.
    // Without that the minima would stay at their initial 0.
    const auto track = [&](double value, double& extreme, double& date, bool better) {
      if (first || better) {
        extreme = value;
        date = v.Date;
      }
    };
    // A full day moves no occupation extreme, an empty one no idleness
    // extreme, unless it is the first valid day.
    const bool idle = v.Idleness > 0, occupied = v.Occupation > 0;
    track(v.Occupation, s.OccupationMin, s.OccupationMinDate, idle && v.Occupation < s.OccupationMin);
    track(occPct, s.OccupationMinPct, s.OccupationMinPctDate, idle && occPct < s.OccupationMinPct);
    track(v.Occupation, s.OccupationMax, s.OccupationMaxDate, idle && v.Occupation > s.OccupationMax);
    track(occPct, s.OccupationMaxPct, s.OccupationMaxPctDate, idle && occPct > s.OccupationMaxPct);
    track(v.Idleness, s.IdlenessMin, s.IdlenessMinDate, occupied && v.Idleness < s.IdlenessMin);
    track(idlePct, s.IdlenessMinPct, s.IdlenessMinPctDate, occupied && idlePct < s.IdlenessMinPct);
    track(v.Idleness, s.IdlenessMax, s.IdlenessMaxDate, occupied && v.Idleness > s.IdlenessMax);
    track(idlePct, s.IdlenessMaxPct, s.IdlenessMaxPctDate, occupied && idlePct > s.IdlenessMaxPct);
    first = false;
  }
  s.StartDay = series.front().Date;
  s.EndDay = series.back().Date;
  // Without a valid day the count would run from day 0 and come out negative.
  s.Days = first ? 0 : static_cast<std::int32_t>(std::floor(lastValid) - std::floor(s.StartDay) + 1);
  if (s.Days >= 1) {
    // Divides by the days elapsed up to the last valid one, gaps included: 60 on day 1, no
    // capacity on day 2 and 90 on day 3 average 50.
    s.OccupationAve = s.OccupationAcc / s.Days;
    s.IdlenessAve = s.IdlenessAcc / s.Days;
  }
  if (s.CapacityAcc > 0) {
    s.OccupationPct = s.OccupationAcc / s.CapacityAcc * 100;
    s.IdlenessPct = s.IdlenessAcc / s.CapacityAcc * 100;
  }
  const double n = std::floor(s.EndDay) - std::floor(s.StartDay) + 1;
  if (s.Days >= 1) {
    const double c = s.CapacityAcc / s.Days;
    if (c > 0) {
      // Takes the days after the last valid one as full at the mean capacity c. With 30 days, 10
      // elapsed, c = 100 and 600 occupied so far, this is (20 * 100 + 600) / 30 = 86.67, and the
      // total is 2600.
      s.OccupationAveAttainable = ((n - s.Days) * c + s.OccupationAcc) / n;
      s.OccupationAveAttainablePct = s.OccupationAveAttainable / c * 100;
      s.OccupationAccAttainable = n * s.OccupationAveAttainable;
      s.OccupationAccAttainablePct = s.OccupationAveAttainablePct;
      // The same assumption adds no idleness for the remaining days: 400 so far over 30 days is
      // 13.33, which with the 86.67 above makes up c.
      s.IdlenessAveAttainable = s.IdlenessAcc / n;
      s.IdlenessAveAttainablePct = s.IdlenessAveAttainable / c * 100;
      s.IdlenessAccAttainable = n * s.IdlenessAveAttainable;
      s.IdlenessAccAttainablePct = s.IdlenessAveAttainablePct;
    }
  }
  return s;
}

}  // namespace vexor
