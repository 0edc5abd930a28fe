// Shared pieces of the analysers' readers.
#include "units/legacy/LegacyReaders.h"

#include <cmath>

#include "common/Intervals.h"
#include "units/framework/ReadPeriodReadings.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

namespace {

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

}  // namespace

double LegacyReferenceTangent() {
  static const double t = *PowerFactorToTangent(0.92);
  return t;
}

std::int64_t LegacyIntervalNumber(double date) {
  return static_cast<std::int64_t>(std::nearbyint((date + 0.5 / 86400.0) * 96.0));
}

double LegacySingleValue(double stored) {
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

LegacySpanValues LegacySpan(double dE, double dR, std::int64_t L) {
  LegacySpanValues v;
  v.P = dE / static_cast<double>(L) * 4;
  v.Q = dR / static_cast<double>(L) * 4;
  v.S = std::sqrt(v.P * v.P + v.Q * v.Q);
  v.FP = v.S == 0 ? 0 : v.P / v.S;
  v.Corr = v.Q - LegacyReferenceTangent() * v.P;
  return v;
}

DaoStatus LegacyPeriodBounds(double StartDate, double EndDate, std::int64_t& n0, std::int64_t& ne) {
  // An array of a period's intervals is allocated up front: a period must be a
  // date range of sensible size, not any pair of numbers.
  if (!LegacyUsableDate(StartDate) || !LegacyUsableDate(EndDate) || EndDate - StartDate > kMaxPeriodReadingsDays)
    return DaoStatus(kDaoErrInvalidArgument, "Período inválido");
  n0 = LegacyIntervalNumber(StartDate);
  ne = LegacyIntervalNumber(EndDate);
  if (ne < n0) return DaoStatus(kDaoErrInvalidArgument, "O fim do período é anterior ao início");
  return DaoStatus::Ok();
}

DaoStatus LegacyRowWalk::Open(const std::string& path) {
  auto db = DaoDatabase::Open(path, DaoOpenOptions{false, true});
  if (!db) return db.status();
  db_ = std::move(*db);
  auto rs = OpenTable(db_, "Medições");
  if (!rs) return rs.status();
  rs_ = std::move(*rs);
  return DaoStatus::Ok();
}

DaoResult<DaoValue> LegacyRowWalk::Value(int index) const {
  DaoValue v = rs_.FieldOrNull(index);
  if (v.IsNull()) return DaoStatus(kDaoErrNullInRequired, "Campo sem valor em \"Medições\"");
  return v;
}

DaoResult<double> LegacyRowWalk::Single(int index) const {
  auto v = Value(index);
  if (!v) return v.status();
  return LegacySingleValue(v->AsDouble());
}

DaoStatus LegacyRowWalk::Find(const std::string& name, int& index) const {
  index = rs_.FieldIndex(name);
  if (index < 0) return DaoStatus(kDaoErrItemNotFound, "Campo \"" + name + "\" não encontrado em \"Medições\"");
  return DaoStatus::Ok();
}

DaoStatus LegacyRowWalk::Interval(int dateIndex, std::int64_t& n) const {
  auto d = Value(dateIndex);
  if (!d) return d.status();
  if (!LegacyUsableDate(d->AsDate())) return DaoStatus(kDaoErrOverflow, "Data fora do intervalo em \"Medições\"");
  n = LegacyIntervalNumber(d->AsDate());
  return DaoStatus::Ok();
}

}  // namespace vexor
