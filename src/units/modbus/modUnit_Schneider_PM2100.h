// Database layout of the Schneider PM2100 (unit type 201).
#pragma once

#include "units/framework/DatabaseTableSchema.h"
#include "units/modbus/ModbusMeterUnit.h"

namespace vexor {

DatabaseSchema GetSchneiderPM2100DatabaseSchema();

// The meter unit: the Modbus meter core with its model table.
class Unit_Schneider_PM2100 : public ModbusMeterUnit {
 public:
  Unit_Schneider_PM2100();
};

}  // namespace vexor
