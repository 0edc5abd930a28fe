// Database layout of the Kron MultK.
#include "units/modbus/modUnit_Kron_MultK.h"

#include "units/modbus/modUnit_ABB_M1M30.h"

namespace vexor {

DatabaseSchema GetKronMultKDatabaseSchema() { return GetABBM1M30DatabaseSchema(); }

Unit_Kron_MultK::Unit_Kron_MultK() : ModbusMeterUnit(kKronMultKModel) {}

}  // namespace vexor
