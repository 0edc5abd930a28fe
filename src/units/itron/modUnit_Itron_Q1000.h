// Database layout of the Itron Q1000 meter (unit type 70).
#pragma once

#include <array>
#include <cstdint>

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// Three tables; no marks and no synchronisation reset.
DatabaseSchema GetItronQ1000DatabaseSchema();

// The variable codes of the 42 current values, one array shared by every unit.
const std::array<std::int32_t, 42>& GetItronQ1000VarsMap();

}  // namespace vexor
