// Database layout of the ABB IDM96.
#include "units/modbus/modUnit_ABB_IDM96.h"

#include "units/modbus/modUnit_ABB_M1M30.h"

namespace vexor {

// The template without "Id master", its totals stored as whole numbers.
DatabaseSchema GetABBIDM96DatabaseSchema() { return ModbusMeterDatabaseSchema(false, SchemaType::Long); }

Unit_ABB_IDM96::Unit_ABB_IDM96() : ModbusMeterUnit(kABBIDM96Model) {}

}  // namespace vexor
