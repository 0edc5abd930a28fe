// Database layout of the Schneider PM1200 (unit type 202).
#pragma once

#include "units/framework/DatabaseTableSchema.h"
#include "units/modbus/ModbusMeterUnit.h"

namespace vexor {

DatabaseSchema GetSchneiderPM1200DatabaseSchema();

// The meter unit: the Modbus meter core with its model table.
class Unit_Schneider_PM1200 : public ModbusMeterUnit {
 public:
  Unit_Schneider_PM1200();
};

}  // namespace vexor
