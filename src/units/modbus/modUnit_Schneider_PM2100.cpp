// Database layout of the Schneider PM2100.
#include "units/modbus/modUnit_Schneider_PM2100.h"

#include "units/modbus/modUnit_ABB_M1M30.h"

namespace vexor {

DatabaseSchema GetSchneiderPM2100DatabaseSchema() { return GetABBM1M30DatabaseSchema(); }

Unit_Schneider_PM2100::Unit_Schneider_PM2100() : ModbusMeterUnit(kSchneiderPM2100Model) {}

}  // namespace vexor
