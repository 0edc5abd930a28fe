// The measurement writers of the older units keep one row per minute: a
// reading of a minute already stored edits that row, any other adds one.
#pragma once

#include <cstdint>

#include "platform/DaoRecordset.h"
#include "platform/DaoStatus.h"

namespace vexor {

// Minutes since day serial 0 of a stamp, seconds dropped; the time of day is
// read to the second so that 10:15:00 stored as 10:14:59.9999 stays 10:15.
[[nodiscard]] std::int64_t MinuteOf(double date);

// Positions a recordset keyed on "Data" on the row of date's minute and
// starts editing it, or starts a new row when that minute has none.
DaoStatus EditOrAddMinuteRow(DaoRecordset& rs, double date);

}  // namespace vexor
