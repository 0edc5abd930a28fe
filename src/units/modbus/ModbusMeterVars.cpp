// Current values, load profile and variable maps of the Modbus energy meters.
#include "units/modbus/ModbusMeterVars.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

// Turns counter totals into energies, powers and power factors, for the present moment and for a
// quarter-hour load profile. ReadLoadProfileRows collects the stored rows; LoadProfile puts them
// on the points of a frame, fills gaps along straight lines and derives one record from each pair
// of neighbouring points. VarsCalculate does the same for the span since the last interval record,
// with the same combination and roll-over rules. The first two maps follow the field order of the
// records these functions write, so a field and its map entry have to move together.
constexpr std::int32_t kMapCurrent[] = {1,  2,  8,  15, 16, 17, 18, 21, 24, 184, 188, 192, 200, 208,
                                        35, 36, 37, 38, 39, 40, 41, 42, 43, 44,  45,  46,  51,  52,
                                        53, 54, 86, 67, 68, 69, 70, 71, 72, 73,  74,  75,  76,  77,
                                        78, 79, 80, 81, 85, 82, 83, 84, -2, -15, -16, -17, -18};
constexpr std::int32_t kMapProfile[] = {2, 8, 3, 4, 15, 16, 17, 18, 21, 24, 184, 188, 192, 200, 208, 31, 32};
constexpr std::int32_t kMapSet4[] = {3, 4, 15, -15, 21};

double Combine(double positive, double negative, ModbusEnergyCombination c) {
  return c == ModbusEnergyCombination::DirectionsAdded ? positive + negative : positive - negative;
}

}  // namespace

double SignedPowerFactor(double P, double Q) {
  if (P != 0) {
    // The sign comes from the quotient, not from P alone: P 3 with Q -4 and P -3 with Q 4 both
    // give -0.6.
    const double ratio = Q / P;
    return (ratio < 0 ? -1.0 : 1.0) * std::cos(std::atan(ratio));
  }
  return Q < 0 ? -1.0 : 1.0;
}

ReadingRecord VarsCalculate(const ReadingRecord& reading, double Kv, double Ki, const ModbusMeterModel& model) {
  ReadingRecord v = reading;
  const double K = ReferenceTangent();
  const double dt = v[kRecReadingDate] - v[kRecRecordDate];
  // dt is in days, so k is one over the hours. Five minutes after the interval record dt is 1/288
  // and k is 12: an energy of 2 gives a power of 24. Equal dates give powers of 0 instead of a
  // division by zero.
  const double k = dt != 0 ? 1 / (dt * 24) : 0;
  v[kRecStatus] = 0;
  const auto& c = model.Combination;
  // Each total's rise since the interval record, a roll-over counted as the load profile counts it.
  const auto rise = [&](std::size_t total, std::size_t recorded) {
    // With a roll-over at 1,000,000, a total that went from 999,990 to 10 gives 10 - 999,990 +
    // 1,000,000 = 20.
    return v[total] - v[recorded] + CounterWrap(v[recorded], v[total], model.CounterRollOver);
  };
  const double Ept = Combine(rise(kRecEpPos, kRecRecordTotals), rise(kRecEpNeg, kRecRecordTotals + 1), c);
  const double Eqt = Combine(rise(kRecEqPos, kRecRecordTotals + 2), rise(kRecEqNeg, kRecRecordTotals + 3), c);
  const double P = k * Ept;
  const double Q = k * Eqt;
  v[7] = Ept;
  v[8] = Eqt;
  v[9] = P;
  v[10] = Q;
  v[11] = std::sqrt(P * P + Q * Q);
  v[12] = SignedPowerFactor(P, Q);
  // Negative while Q stays below the reference tangent times P.
  v[13] = Q - K * P;
  const double kv = model.TransformerScaling ? Kv : 1;
  const double ki = model.TransformerScaling ? Ki : 1;
  // Phase values are scaled first and the means and sums are taken afterwards, so field 31 must
  // not be scaled again.
  for (std::size_t i = 32; i <= 34; ++i) v[i] *= kv;
  v[31] = (v[32] + v[33] + v[34]) / 3;
  for (std::size_t i = 38; i <= 41; ++i) v[i] *= kv;
  for (std::size_t i = 42; i <= 46; ++i) v[i] *= ki;
  // For these models the means replace what was polled into fields 38 and 42; for the others the
  // polled and scaled values stay.
  if (model.SummaryMeans) {
    v[38] = (v[39] + v[40] + v[41]) / 3;
    v[42] = (v[43] + v[44] + v[45]) / 3;
  }
  // A power carries both the voltage and the current ratio, hence the product.
  for (std::size_t i = 15; i <= 17; ++i) v[i] *= kv * ki;
  v[14] = v[15] + v[16] + v[17];
  for (std::size_t i = 19; i <= 21; ++i) v[i] *= kv * ki;
  v[18] = v[19] + v[20] + v[21];
  for (std::size_t i = 0; i < 3; ++i) {
    v[23 + i] = std::sqrt(v[15 + i] * v[15 + i] + v[19 + i] * v[19 + i]);
    v[27 + i] = SignedPowerFactor(v[15 + i], v[19 + i]);
  }
  // The total is the plain sum of the phases' apparent powers, while the total power factor below
  // comes from the summed P and Q. With unequal phases, field 14 divided by field 22 can differ
  // from field 26.
  v[22] = v[23] + v[24] + v[25];
  v[26] = SignedPowerFactor(v[14], v[18]);
  return v;
}

std::vector<double> LoadProfile(double StartDate, double EndDate, std::span<const MeterRow> rows,
                                ModbusEnergyCombination combination, double rollOver, std::vector<double> reuse) {
  const QuarterHourFrame f = QuarterHourFrame::Of(StartDate, EndDate);
  std::vector<double> out = std::move(reuse);
  out.clear();
  if (f.N <= 0) return out;
  const auto n = static_cast<std::size_t>(f.N);
  struct Point {
    int status = 0;  // 0 empty, 1 reading, 2 reading after a gap
    double date = 0;
    MeterTotals c{};
  };
  // n intervals need n + 1 points; point 0 holds the reading from which the first interval starts.
  std::vector<Point> pts(n + 1);
  std::size_t last = 0;
  bool any = false;
  // Totals of a counter that rolls over count on past it, as set 4 counts them.
  MeterTotals raw{}, wraps{};
  for (const MeterRow& row : rows) {
    // The point is used as an index without a check, so the rows must have been read for the same
    // period.
    const auto b = static_cast<std::size_t>(f.PointOf(row.Date));
    MeterTotals totals = row.Totals;
    for (std::size_t t = 0; t < 4; ++t) {
      // The first row has nothing to be compared with. With a roll-over at 100,000 the totals
      // 99,990, 5 and 20 count on as 99,990, 100,005 and 100,020, so differences and interpolation
      // stay right across it.
      if (any) wraps[t] += CounterWrap(raw[t], row.Totals[t], rollOver);
      raw[t] = row.Totals[t];
      totals[t] += wraps[t];
    }
    // A later row of the same point replaces the earlier one.
    pts[b] = {1, row.Date, totals};
    last = b;
    any = true;
    if (b == n) break;
  }
  if (!any) return out;
  FillProfileGaps(
      last, [&](std::size_t i) -> int& { return pts[i].status; },
      [&](std::size_t i, std::size_t j) {
        const Point& a = pts[i - 1];
        const Point& z = pts[j];
        for (std::size_t k = i; k < j; ++k) {
          const double date = f.S + static_cast<double>(k) / 96;
          pts[k].date = date;
          for (std::size_t t = 0; t < 4; ++t) {
            // The slope per day between the readings around the gap: 100 at 10:00 and 130 at 10:45
            // give 110 at 10:15 and 120 at 10:30.
            const double m = (z.c[t] - a.c[t]) / (z.date - a.date);
            const double off = a.c[t] - a.date * m;
            pts[k].c[t] = date * m + off;
          }
        }
      });
  const double K = ReferenceTangent();
  double eptCum = 0, eqtCum = 0;
  out.reserve(last * kLoadProfileFields);
  // Records end at the last point that has a row, not at the end of the period.
  for (std::size_t m = 0; m < last; ++m) {
    const Point& a = pts[m];
    const Point& z = pts[m + 1];
    // Points before the first row have no date and give no record, so a profile can begin later
    // than its period.
    if (!(a.date > 0)) continue;
    const double h = (z.date - a.date) * 24;
    const double r = h != 0 ? 1 / h : 0;
    const double Ept = Combine(z.c[0] - a.c[0], z.c[1] - a.c[1], combination);
    const double Eqt = Combine(z.c[2] - a.c[2], z.c[3] - a.c[3], combination);
    const double P = Ept * r;
    const double Q = Eqt * r;
    eptCum += Ept;
    eqtCum += Eqt;
    // The record's status describes the interval's end: 2 for a reading, 4 for a reading after a
    // gap, 0 for a point without one.
    const double status = z.status == 1 ? 2 : (z.status == 2 ? 4 : 0);
    const double date = f.S + static_cast<double>(m + 1) / 96;
    // The totals as the meter counts them.
    MeterTotals shown = z.c;
    if (rollOver > 0) {
      // Takes the counted-on part off again: 100,005 shows as 5. The energies above were formed
      // before this, from the continuous totals.
      for (double& t : shown) t = std::fmod(t, rollOver);
    }
    out.insert(out.end(), {date, status, a.date, z.date, shown[0], shown[1], shown[2], shown[3], Ept, Eqt, P, Q,
                           std::sqrt(Q * Q + P * P), SignedPowerFactor(P, Q), Q - K * P, eptCum, eqtCum});
  }
  return out;
}

DaoResult<std::vector<MeterRow>> ReadLoadProfileRows(DaoDatabase& db, double StartDate, double EndDate,
                                                     std::vector<MeterRow> reuse) {
  const QuarterHourFrame f = QuarterHourFrame::Of(StartDate, EndDate);
  std::vector<MeterRow> rows = std::move(reuse);
  rows.clear();
  if (f.N <= 0) return rows;
  // Mostly a row per quarter hour, and the one before the start.
  rows.reserve(std::min<std::size_t>(static_cast<std::size_t>(f.N) + 2, 1u << 20));
  // The layout fixes the order: "Data", "Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-".
  if (DaoStatus s = ReadFrameReadings(
          db, f,
          [&](double date, const DaoRecordset& rs) {
            rows.push_back({date, {rs.FieldDouble(1), rs.FieldDouble(2), rs.FieldDouble(3), rs.FieldDouble(4)}});
          });
      !s)
    return s;
  return rows;
}

std::span<const std::int32_t> ModbusMeterVarsMap(std::int32_t VarsSet) {
  return MeterVarsMap(VarsSet, kMapCurrent, kMapProfile, kMapSet4);
}

}  // namespace vexor
