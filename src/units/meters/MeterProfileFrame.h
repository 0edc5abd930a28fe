// The quarter hours a meter's load profile is built on, and the stored
// readings of "Medições" it is built from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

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

// The gaps among a profile's points 0 to `last` (point `last` holds a
// reading): state(i) is point i's, 0 empty, 1 a reading. Each run of empty
// points i to j - 1 after the first reading is handed to fill(i, j), j the
// reading after it, which then becomes 2 (a reading after filled-in points).
template <typename State, typename Fill>
void FillProfileGaps(std::size_t last, State state, Fill fill) {
  std::size_t first = 0;
  while (first <= last && state(first) != 1) ++first;
  for (std::size_t i = first + 1; i <= last; ++i) {
    if (state(i) != 0) continue;
    std::size_t j = i + 1;
    while (j <= last && state(j) != 1) ++j;
    if (j > last) break;
    state(j) = 2;
    fill(i, j);
    i = j;
  }
}

// The ends of the intervals of a load profile (records of `fields` values:
// the interval's end, then its state) that a reading stands for; a record
// filled in across a gap between readings (state 0) stands for none.
[[nodiscard]] std::vector<double> ProfileReadEnds(std::span<const double> profile, std::size_t fields);

}  // namespace vexor
