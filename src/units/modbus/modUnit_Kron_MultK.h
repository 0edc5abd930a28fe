// Database layout of the Kron MultK (unit type 32).
#pragma once

#include <vector>

#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/ExportedFile.h"
#include "units/modbus/ModbusMeterUnit.h"

namespace vexor {

DatabaseSchema GetKronMultKDatabaseSchema();

// The meter writes nothing into its XLS and TXT folders: empty lists.
std::vector<ExportedFile> GetKronMultKXlsExportationItems();
std::vector<ExportedFile> GetKronMultKTxtExportationItems();

// The meter unit: the Modbus meter core with its model table.
class Unit_Kron_MultK : public ModbusMeterUnit {
 public:
  Unit_Kron_MultK();
};

}  // namespace vexor
