// Database layout of the Kron MultK (unit type 32).
#pragma once

#include <vector>

#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/ExportedFile.h"

namespace vexor {

DatabaseSchema GetKronMultKDatabaseSchema();

// The meter writes nothing into its XLS and TXT folders: empty lists.
std::vector<ExportedFile> GetKronMultKXlsExportationItems();
std::vector<ExportedFile> GetKronMultKTxtExportationItems();

}  // namespace vexor
