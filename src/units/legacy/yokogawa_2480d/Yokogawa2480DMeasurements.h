// The analyser's "Medições": the writer of interval records, one row per
// minute, and the readers of a period. Pure functions of the database path,
// so the unit and the tests call them alike.
#pragma once

#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/legacy/yokogawa_2480d/Yokogawa2480DRecord.h"

namespace vexor {

// Writes each record as the row of its minute (editing a row of the same
// minute, else adding one) in one transaction: totals, the averages of the
// seven quantities that have a field, every minimum and maximum. A record
// without samples is refused before anything is written.
[[nodiscard]] DaoStatus Yokogawa2480DWriteRows(const std::string& path,
                                               const std::vector<Yokogawa2480DIntervalVars>& records);

// The records of the 15-minute intervals from StartDate up to the last one a
// row's span reaches; `out` is replaced only on success.
[[nodiscard]] DaoStatus Yokogawa2480DReadIntervals(const std::string& path, double StartDate, double EndDate,
                                                   std::vector<Yokogawa2480DIntervalVars>& out);
// Sum of the samples and the largest maximum active power (the first element seeds it).
void Yokogawa2480DReducePeriod(const std::vector<Yokogawa2480DIntervalVars>& in,
                               std::vector<Yokogawa2480DPeriodVars>& out);

}  // namespace vexor
