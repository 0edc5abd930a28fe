// Database layout of the Kron MKM meter (unit type 30).
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

DatabaseSchema GetKronMKMDatabaseSchema();

}  // namespace vexor
