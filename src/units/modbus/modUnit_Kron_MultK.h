// Database layout of the Kron MultK (unit type 32).
#pragma once

#include "units/framework/DatabaseTableSchema.h"
#include "units/modbus/ModbusMeterUnit.h"

namespace vexor {

DatabaseSchema GetKronMultKDatabaseSchema();

// The meter unit: the Modbus meter core with its model table.
class Unit_Kron_MultK : public ModbusMeterUnit {
 public:
  Unit_Kron_MultK();
};

}  // namespace vexor
