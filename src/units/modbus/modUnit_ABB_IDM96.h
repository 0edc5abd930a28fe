// Database layout of the ABB IDM96 (unit type 61).
#pragma once

#include "units/framework/DatabaseTableSchema.h"
#include "units/modbus/ModbusMeterUnit.h"

namespace vexor {

DatabaseSchema GetABBIDM96DatabaseSchema();

// The meter unit: the Modbus meter core with its model table.
class Unit_ABB_IDM96 : public ModbusMeterUnit {
 public:
  Unit_ABB_IDM96();
};

}  // namespace vexor
