// Database layout of the Schneider PM1200.
#include "units/modbus/modUnit_Schneider_PM1200.h"

#include "units/modbus/modUnit_ABB_M1M30.h"

namespace vexor {

DatabaseSchema GetSchneiderPM1200DatabaseSchema() { return GetABBM1M30DatabaseSchema(); }

Unit_Schneider_PM1200::Unit_Schneider_PM1200() : ModbusMeterUnit(kSchneiderPM1200Model) {}

}  // namespace vexor
