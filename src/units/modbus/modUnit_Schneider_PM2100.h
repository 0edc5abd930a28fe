// Database layout of the Schneider PM2100 (unit type 201).
#pragma once

#include <vector>

#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/ExportedFile.h"
#include "units/modbus/ModbusMeterUnit.h"

namespace vexor {

DatabaseSchema GetSchneiderPM2100DatabaseSchema();

// The meter writes nothing into its XLS and TXT folders: empty lists.
std::vector<ExportedFile> GetSchneiderPM2100XlsExportationItems();
std::vector<ExportedFile> GetSchneiderPM2100TxtExportationItems();

// The meter unit: the Modbus meter core with its model table.
class Unit_Schneider_PM2100 : public ModbusMeterUnit {
 public:
  Unit_Schneider_PM2100();
};

}  // namespace vexor
