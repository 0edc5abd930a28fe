/*
 * Divides a period into numbered quarter-hour points, assigns readings to them and walks the
 * stored rows they come from. Of fixes the start and the last point, PointOf places a reading
 * between them, and ReadFrameReadings uses PointOf to know when to stop. ProfileReadEnds works on
 * the finished profile instead.
 */
#include "units/meters/MeterProfileFrame.h"

#include <algorithm>
#include <cmath>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

namespace {

constexpr double kMinutesPerDay = 1440;
// A reading up to 7 min 29 s after a boundary still stands for it.
constexpr double kBoundarySlack = 449.0 / 86400.0;

}  // namespace

QuarterHourFrame QuarterHourFrame::Of(double StartDate, double EndDate) {
  QuarterHourFrame f;
  f.S = RoundDateToInterval(StartDate, 4);
  f.SSeconds = SerialToSeconds(f.S);
  const double E = RoundDateToInterval(EndDate, 5);
  // Rounding absorbs the fractions of day serials. One hour gives 60 - 15 = 45, so N is 45 / 15 +
  // 1 = 4; an empty period gives -15 and keeps N at -1.
  const auto minutes = std::llround((E - f.S) * kMinutesPerDay - 15);
  if (minutes < 0) return f;
  f.N = minutes / 15 + 1;
  return f;
}

std::int64_t QuarterHourFrame::PointOf(double date) const {
  const std::int64_t seconds = SerialToSeconds(date) - SSeconds - 450;
  // Rounds down for negative values too: 449 s after S gives -1 and point 0, 450 s gives 0 and
  // point 1.
  const std::int64_t m = seconds >= 0 ? seconds / 900 : -((-seconds + 899) / 900);
  return m < 0 ? 0 : std::min(m + 1, N);
}

DaoStatus ReadFrameReadings(DaoDatabase& db, const QuarterHourFrame& frame,
                            const std::function<void(double date, const DaoRecordset& row)>& take) {
  if (frame.N < 0) return DaoStatus::Ok();
  DaoResult<DaoRecordset> rs = OpenTable(db, "Medições");
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::LessEqual, {frame.S + kBoundarySlack}); !s) return s;
  if (rs->NoMatch()) {
    if (DaoStatus s = rs->Seek(DaoSeek::Greater, {frame.S}); !s) return s;
    if (rs->NoMatch()) return DaoStatus::Ok();
  }
  while (!rs->Eof()) {
    const double date = rs->FieldDouble(0);
    if (!std::isfinite(date)) return DaoStatus(kDaoErrInvalidArgument, "\"Data\" inválida em \"Medições\".");
    take(date, *rs);
    // PointOf caps at N, so later rows would land there too.
    if (frame.PointOf(date) == frame.N) break;
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return DaoStatus::Ok();
}

std::vector<double> ProfileReadEnds(std::span<const double> profile, std::size_t fields) {
  std::vector<double> ends;
  // Requiring two fields protects the state read and keeps the step from being zero. An incomplete
  // last record is ignored.
  for (std::size_t r = 0; fields > 1 && r + fields <= profile.size(); r += fields)
    if (profile[r + 1] != 0) ends.push_back(profile[r]);
  return ends;
}

}  // namespace vexor
