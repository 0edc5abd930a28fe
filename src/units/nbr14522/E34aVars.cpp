// Current values, load profile and variable maps of the condominium meter.
#include "units/nbr14522/E34aVars.h"

#include <algorithm>
#include <cmath>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/ReadPeriodReadings.h"
#include "units/framework/SettingsRows.h"
#include "units/meters/MeterProfileFrame.h"
#include "units/meters/MeterVarsMap.h"

namespace vexor {

namespace {

constexpr std::int32_t kMapCurrent[] = {1, 2, 8, 15, 17, 18, 19, 24, 184, 188, 200, -2, -15, -17, -18};
constexpr std::int32_t kMapProfile[] = {2, 8, 3, 4, 15, 17, 18, 19, 24, 184, 188, 192, 200, 208, 31, 32};

// A total across its roll-overs; a fall keeps the value it fell from.
class TotalTrack {
 public:
  // Returns the raw total plus an offset that grows at each fall. Where CounterWrap gives nothing
  // above 0, the fall itself is added: after 500, a raw 20 adds 480 and still returns 500, and a
  // following 30 returns 510.
  double Next(double raw) {
    if (started_ && raw < previousRaw_) {
      const double wrap = CounterWrap(previousRaw_, raw, kE34aRollOver);
      offset_ += wrap > 0 ? wrap : previousRaw_ - raw;
    }
    started_ = true;
    previousRaw_ = raw;
    return raw + offset_;
  }

 private:
  bool started_ = false;
  double previousRaw_ = 0;
  double offset_ = 0;
};

}  // namespace

// The sign tells the direction of Q: P 3 and Q -4 give -0.6. P of 0 or less skips the division and
// counts as 1, or -1 when Q is negative.
double E34aPowerFactor(double P, double Q) {
  const double pf = P > 0 ? std::cos(std::atan(Q / P)) : 1;
  return Q < 0 ? -pf : pf;
}

E34aCurrentRecord E34aVarsCalculate(const E34aRow& reading, const E34aRow& stored) {
  E34aCurrentRecord v{};
  // A new track for each total, fed the stored value and then the reading, so a roll-over between
  // the two does not make the difference negative.
  const auto across = [&](std::size_t k) {
    TotalTrack t;
    const double from = t.Next(stored.Totals[k]);
    return t.Next(reading.Totals[k]) - from;
  };
  const double dt = reading.Date - stored.Date;
  // Dates are in days, so this turns an energy into its mean power: over 15 minutes it is 4, and 2
  // kWh become 8 kW. Equal dates give 0 instead of a division by zero.
  const double f = dt != 0 ? 1 / (24 * dt) : 0;
  const double dEp = across(0);
  const double dEq = across(1) - across(2);
  v[1] = reading.Date;
  for (std::size_t k = 0; k < 3; ++k) v[3 + k] = reading.Totals[k];
  v[6] = dEp;
  v[7] = dEq;
  v[8] = dEp * f;
  v[9] = dEq * f;
  v[10] = E34aPowerFactor(v[8], v[9]);
  v[11] = stored.Date;
  for (std::size_t k = 0; k < 3; ++k) v[12 + k] = stored.Totals[k];
  return v;
}

// Puts the readings on quarter-hour points, fills the gaps between them and writes one record for
// each interval. The rows must come in time order, since the tracks take any fall for a roll-over.
std::vector<double> E34aMemMassCalculate(double StartDate, double EndDate, std::span<const E34aRow> rows) {
  std::vector<double> out;
  const QuarterHourFrame fr = QuarterHourFrame::Of(StartDate, EndDate);
  if (fr.N < 0) return out;
  const auto N = static_cast<std::size_t>(fr.N);
  struct Row {
    int flag = 0;  // 0 filled in, 1 stored reading, 2 stored reading after filled-in ones
    double date = 0;
    E34aTotals t{};
  };
  std::vector<Row> w(N + 1);
  // Kept across all rows, so an offset gained at one roll-over carries on to every later point.
  std::array<TotalTrack, 3> tracks;
  std::size_t last = 0;
  bool any = false;
  for (const E34aRow& r : rows) {
    const auto i = static_cast<std::size_t>(fr.PointOf(r.Date));
    // Of two readings on the same point the later one stays.
    Row& row = w[i];
    row.flag = 1;
    row.date = r.Date;
    for (std::size_t k = 0; k < 3; ++k) row.t[k] = tracks[k].Next(r.Totals[k]);
    last = i;
    any = true;
    if (i == N) break;
  }
  if (!any) return out;
  FillProfileGaps(
      last, [&](std::size_t i) -> int& { return w[i].flag; },
      [&](std::size_t i, std::size_t j) {
        const Row& a = w[i - 1];
        const Row& b = w[j];
        // On the straight line between the two readings, by whole seconds: day
        // serials would add their rounding to every filled-in total.
        const std::int64_t from = SerialToSeconds(a.date);
        const std::int64_t span = SerialToSeconds(b.date) - from;
        // With totals 100 and 140 an hour apart, the three points between them get 110, 120 and
        // 130.
        for (std::size_t r = i; r < j; ++r) {
          w[r].date = fr.S + static_cast<double>(r) / 96;
          const double part =
              span != 0 ? static_cast<double>(SerialToSeconds(w[r].date) - from) / static_cast<double>(span) : 0;
          for (std::size_t k = 0; k < 3; ++k) w[r].t[k] = a.t[k] + (b.t[k] - a.t[k]) * part;
        }
      });
  const double K = ReferenceTangent();
  double sumEp = 0, sumEq = 0;
  out.reserve(last * kE34aProfileFields);
  // Stops at the last point with a reading, so nothing is made up after it.
  for (std::size_t k = 0; k < last; ++k) {
    const Row& a = w[k];
    const Row& b = w[k + 1];
    // A date of 0 marks a point before the first reading, where no interval can start.
    if (a.date == 0) continue;
    const double dt = b.date - a.date;
    const double h = dt != 0 ? 1 / (24 * dt) : 0;
    const double dEp = b.t[0] - a.t[0];
    const double dEq = (b.t[1] - a.t[1]) - (b.t[2] - a.t[2]);
    const double P = dEp * h;
    const double Q = dEq * h;
    sumEp += dEp;
    sumEq += dEq;
    // The record is stamped with the end of its interval, so k = 0 gives 15 minutes after the
    // frame's start. Both sums already include this interval.
    out.insert(out.end(), {fr.S + static_cast<double>(k + 1) / 96, 2.0 * b.flag, a.date, b.date, b.t[0], b.t[1],
                           b.t[2], dEp, dEq, P, Q, std::sqrt(P * P + Q * Q), E34aPowerFactor(P, Q), Q - K * P, sumEp,
                           sumEq});
  }
  return out;
}

DaoResult<std::vector<E34aRow>> E34aReadProfileRows(DaoDatabase& db, double StartDate, double EndDate) {
  std::vector<E34aRow> rows;
  // The layout fixes the order: "Data", "Tot Ep+", "Tot Eq+", "Tot Eq-".
  if (DaoStatus s =
          ReadFrameReadings(db, QuarterHourFrame::Of(StartDate, EndDate),
                            [&](double date, const DaoRecordset& rs) {
                              rows.push_back({date, {rs.FieldDouble(1), rs.FieldDouble(2), rs.FieldDouble(3)}});
                            });
      !s)
    return s;
  return rows;
}

std::span<const std::int32_t> E34aVarsMap(std::int32_t VarsSet) {
  return MeterVarsMap(VarsSet, kMapCurrent, kMapProfile);
}

}  // namespace vexor
