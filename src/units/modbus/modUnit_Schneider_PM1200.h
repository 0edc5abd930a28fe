// Database layout of the Schneider PM1200 (unit type 202).
#pragma once

#include <vector>

#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/ExportedFile.h"
#include "units/modbus/ModbusMeterUnit.h"

namespace vexor {

DatabaseSchema GetSchneiderPM1200DatabaseSchema();

// The meter writes nothing into its XLS and TXT folders: empty lists.
std::vector<ExportedFile> GetSchneiderPM1200XlsExportationItems();
std::vector<ExportedFile> GetSchneiderPM1200TxtExportationItems();

// The meter unit: the Modbus meter core with its model table.
class Unit_Schneider_PM1200 : public ModbusMeterUnit {
 public:
  Unit_Schneider_PM1200();
};

}  // namespace vexor
