// Database layout of the Weg MMW03 (unit type 81).
#pragma once

#include "units/framework/DatabaseTableSchema.h"
#include "units/modbus/ModbusMeterUnit.h"

namespace vexor {

DatabaseSchema GetWegMMW03DatabaseSchema();

// The meter unit: the Modbus meter core with its model table.
class Unit_Weg_MMW03 : public ModbusMeterUnit {
 public:
  Unit_Weg_MMW03();
};

}  // namespace vexor
