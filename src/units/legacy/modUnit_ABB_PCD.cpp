// Database layout of the ABB PCD: none.
#include "units/legacy/modUnit_ABB_PCD.h"

namespace vexor {

DatabaseSchema GetABBPCDDatabaseSchema() { return {}; }

}  // namespace vexor
