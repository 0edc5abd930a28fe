// The quarter hours a meter's load profile is built on, and the stored
// readings of "Medições" it is built from.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/DaoStatus.h"

namespace vexor {

class DaoDatabase;
class DaoRecordset;

// The period rounded out to whole quarter hours: point 0 at S, point N at
// the rounded end. N is -1 when the period holds no interval.
struct QuarterHourFrame {
  double S = 0;
  // S in whole seconds, asked for every reading.
  std::int64_t SSeconds = 0;
  std::int64_t N = -1;

  static QuarterHourFrame Of(double StartDate, double EndDate);
  // The point a reading stands for: the boundary nearest its stamp (a
  // reading up to 7 min 30 s before one belongs to it), within 0 to N.
  [[nodiscard]] std::int64_t PointOf(double date) const;
};

// Reads the "Medições" rows the frame's profile needs, in key order: from
// the last row at or before S + 7:29 (else the first after S) to the first
// that lands on point N. `take` reads each row; a "Data" that is not a
// number is a failure.
DaoStatus ReadFrameReadings(DaoDatabase& db, const QuarterHourFrame& frame,
                            const std::function<void(double date, const DaoRecordset& row)>& take);

}  // namespace vexor
