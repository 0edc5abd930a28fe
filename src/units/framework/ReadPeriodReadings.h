// A meter's readings of a billing period from the totaliser records of its
// "Medições" table, shared by every meter that takes facility bills.
#pragma once

#include "platform/DaoStatus.h"
#include "units/framework/PeriodReadings.h"

namespace vexor {

class DaoDatabase;

// The longest period read at once, as the facility bills it.
inline constexpr double kMaxPeriodReadingsDays = 400;

// What a counter that rolls over at RollOver (0: never) adds to a reading
// that follows `previous`: RollOver when the drop to `raw` is a wrap (raw
// plus RollOver minus previous below RollOver / 2), else 0.
[[nodiscard]] double CounterWrap(double previous, double raw, double RollOver);

// Reads "Medições" of db (field 0 the record's date-time, the key; field 1
// the active-energy totaliser) for the period, both ends moved to the
// nearest quarter hour (S, E). The start record is the last at or before
// S + 7:29, else the first after; records up to E + 7:29 follow. Gaps
// between records are spread by linear interpolation over their intervals.
//
// A record whose reading (or date) is null or not finite is skipped. With a
// RollOver above 0 a drop is a wrap only when the raw reading plus RollOver
// minus the previous raw reading is below RollOver / 2 (each wrap adds it once
// more); any other drop is a fall. A fall is never consumption: the
// intervals up to it get 0, later ones count from the fallen reading, and
// EndReading keeps the stored reading, so that the facility's consistency
// test names the meter.
//
// Readings takes the result only on success; a period of less than one
// interval or of more than kMaxPeriodReadingsDays, or a table that cannot be
// read, fails and leaves it as it was.
DaoStatus ReadPeriodReadings(DaoDatabase& db, double StartDate, double EndDate, PeriodReadings& Readings,
                             double RollOver);

}  // namespace vexor
