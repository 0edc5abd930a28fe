// Database layout of the ION power meter (unit type 200).
#pragma once

#include <cstdint>

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// The meter records every 5 minutes: its days start at 00:02:30.
inline constexpr std::int32_t kPMIONDayWindowSeconds = kSyncDayWindow5Min;

DatabaseSchema GetPMIONDatabaseSchema();

}  // namespace vexor
