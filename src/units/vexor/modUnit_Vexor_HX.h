// Database layout of the maker's HX registrar (unit type 4).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

DatabaseSchema GetVexorHXDatabaseSchema();

}  // namespace vexor
