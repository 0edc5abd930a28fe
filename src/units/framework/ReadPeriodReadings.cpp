#include "units/framework/ReadPeriodReadings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "platform/DaoDatabase.h"
#include "units/framework/PeriodReadingsCache.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

namespace {

// Half an interval less one second, and half a second more so that a stamp
// is compared to the whole second whatever its last bits.
constexpr double kTolerance = 449.5 / 86400;

struct Record {
  double t = 0;
  double r = 0;
};

// The current row, when its stamp and reading are both there; a failure when
// either is not a number.
std::optional<Record> ReadRow(const DaoRecordset& rs, DaoStatus& status) {
  DaoResult<DaoValue> t = rs.Field(0);
  if (!t.ok()) {
    status = t.status();
    return std::nullopt;
  }
  DaoResult<DaoValue> r = rs.Field(1);
  if (!r.ok()) {
    status = r.status();
    return std::nullopt;
  }
  if (t->IsNull() || r->IsNull()) return std::nullopt;
  const Record rec{t->AsDouble(), r->AsDouble()};
  // A value no reading can be (another program wrote it) leaves the period
  // unread, never its intervals taken for nothing consumed.
  if (!std::isfinite(rec.t) || !std::isfinite(rec.r)) {
    status = DaoStatus(kDaoErrTypeMismatch, "O arquivo guarda uma medição que não é um número.");
    return std::nullopt;
  }
  return rec;
}

// The whole number at or below x; a value a few bits short of a whole number
// is that number.
double WholeBelow(double x) {
  const double nearest = std::nearbyint(x);
  return std::fabs(x - nearest) <= 1e-9 * std::max(1.0, std::fabs(x)) ? nearest : std::floor(x);
}

}  // namespace

double CounterWrap(double previous, double raw, double RollOver) {
  return RollOver > 0 && raw < previous && raw + RollOver - previous < RollOver / 2 ? RollOver : 0;
}

DaoStatus ReadPeriodReadings(DaoDatabase& db, double StartDate, double EndDate, PeriodReadings& Readings,
                             double RollOver) {
  if (!std::isfinite(StartDate) || !std::isfinite(EndDate) || std::fabs(StartDate) > 2958465.0 ||
      std::fabs(EndDate) > 2958465.0) {
    return {kDaoErrInvalidArgument, "Período de leituras inválido."};
  }
  const double S = RoundDateToInterval(StartDate, 3);
  const double E = RoundDateToInterval(EndDate, 3);
  const double intervals = std::nearbyint((E - S) * 96);
  if (!(intervals >= 1)) {
    return {kDaoErrInvalidArgument, "O período de leituras deve terminar depois de seu início."};
  }
  if (intervals > kMaxPeriodReadingsDays * 96) {
    return {kDaoErrInvalidArgument, "O período de leituras é longo demais: no máximo 400 dias podem ser lidos."};
  }
  const auto N = static_cast<std::int64_t>(intervals);
  const auto s96 = static_cast<std::int64_t>(std::nearbyint(S * 96));
  if (!(RollOver > 0) || !std::isfinite(RollOver)) RollOver = 0;

  PeriodReadings out;
  out.IntervalEnergy.assign(static_cast<std::size_t>(N), 0.0);
  out.IntervalPresent.assign(static_cast<std::size_t>(N), false);

  DaoResult<DaoRecordset> table = OpenTable(db, "Medições");
  if (!table.ok()) return table.status();
  DaoRecordset& rs = *table;
  DaoStatus status;

  // The start record: the last usable one at or before S + 7:29, else the
  // first usable one after.
  std::optional<Record> first;
  status = rs.Seek(DaoSeek::LessEqual, {DaoValue(S + kTolerance)});
  if (!status.ok()) return status;
  while (!rs.NoMatch() && !rs.Bof() && !rs.Eof()) {
    first = ReadRow(rs, status);
    if (!status.ok()) return status;
    if (first) break;
    status = rs.MovePrevious();
    if (!status.ok()) return status;
  }
  if (!first) {
    status = rs.Seek(DaoSeek::Greater, {DaoValue(S + kTolerance)});
    if (!status.ok()) return status;
    while (!rs.NoMatch() && !rs.Eof()) {
      first = ReadRow(rs, status);
      if (!status.ok()) return status;
      if (first) break;
      status = rs.MoveNext();
      if (!status.ok()) return status;
    }
  }
  if (!first) {
    Readings = std::move(out);
    return {};
  }

  double boundaryDate = first->t;
  double boundaryReading = first->r;
  double previousRaw = first->r;
  double wraps = 0;
  double interpolated = first->r;
  std::int64_t lastFilled = -1;
  Record last = *first;
  const double endLimit = E + kTolerance;
  for (;;) {
    status = rs.MoveNext();
    if (!status.ok()) return status;
    if (rs.Eof()) break;
    const std::optional<Record> rec = ReadRow(rs, status);
    if (!status.ok()) return status;
    if (!rec) continue;
    const double t = rec->t;
    if (t > endLimit) break;
    // Keys of another kind sort apart from the dates: a stamp that does not
    // follow the last one taken is not in the period's order.
    if (t <= last.t) continue;
    const double q = std::nearbyint(t * 96);
    // Never past the period's last interval, whatever the stamp's bits.
    const double h = q - static_cast<double>(s96) - 1;
    if (h >= static_cast<double>(N)) break;
    const std::int64_t H = h < -1 ? -1 : static_cast<std::int64_t>(h);

    wraps += CounterWrap(previousRaw, rec->r, RollOver);
    previousRaw = rec->r;
    const double r = rec->r + wraps;
    const double Q = q / 96;

    // A reading below the one before; a reading below an interpolated
    // boundary only overshot by the line through an earlier record is not.
    const bool fall = r < last.r;
    if (fall) {
      interpolated = r;
    } else if (r >= boundaryReading) {
      interpolated =
          SameSecond(t, boundaryDate) || SameSecond(t, Q)
              ? r
              : WholeBelow(boundaryReading + (r - boundaryReading) * (Q - boundaryDate) / (t - boundaryDate));
    }

    if (H > lastFilled) {
      const double part = fall ? 0.0 : (interpolated - boundaryReading) / static_cast<double>(H - lastFilled);
      for (std::int64_t k = std::max<std::int64_t>(lastFilled + 1, 0); k <= H; ++k) {
        out.IntervalEnergy[static_cast<std::size_t>(k)] = part;
        out.IntervalPresent[static_cast<std::size_t>(k)] = true;
      }
      lastFilled = H;
      boundaryDate = Q;
      boundaryReading = interpolated;
    } else if (fall) {
      // Later records count from the fallen reading.
      boundaryReading = r;
    }
    last = {t, r};
  }

  out.StartDate = first->t;
  out.StartReading = first->r;
  if (lastFilled < 0) {
    out.EndDate = first->t;
    out.EndReading = first->r;
  } else {
    out.EndDate = last.t;
    out.EndReading = last.r;
    // What the last record adds past the reading the filled intervals reach:
    // one on the mark those intervals were extrapolated to counts too.
    out.IntervalEnergy[static_cast<std::size_t>(lastFilled)] += last.r - boundaryReading;
  }
  Readings = std::move(out);
  return {};
}

DaoStatus PeriodReadingsCache::Get(const std::string& DatabasePath, double StartDate, double EndDate, double RollOver) {
  if (cached_ && SameSecond(start_, StartDate) && SameSecond(end_, EndDate)) return {};
  DaoResult<DaoDatabase> db = DaoDatabase::Open(DatabasePath, {.readOnly = true});
  if (!db.ok()) return db.status();
  DaoStatus s = ReadPeriodReadings(*db, StartDate, EndDate, readings_, RollOver);
  if (!s.ok()) return s;
  start_ = StartDate;
  end_ = EndDate;
  cached_ = true;
  return {};
}

}  // namespace vexor
