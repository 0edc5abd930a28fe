// Database layout of the maker's HY registrar (unit type 5).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

DatabaseSchema GetVexorHYDatabaseSchema();

}  // namespace vexor
