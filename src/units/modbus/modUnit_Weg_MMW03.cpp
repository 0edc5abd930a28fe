// Database layout of the Weg MMW03.
#include "units/modbus/modUnit_Weg_MMW03.h"

#include "units/modbus/modUnit_ABB_M1M30.h"

namespace vexor {

DatabaseSchema GetWegMMW03DatabaseSchema() { return GetABBM1M30DatabaseSchema(); }

Unit_Weg_MMW03::Unit_Weg_MMW03() : ModbusMeterUnit(kWegMMW03Model) {}

}  // namespace vexor
