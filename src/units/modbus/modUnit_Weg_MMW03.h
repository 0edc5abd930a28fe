// Database layout of the Weg MMW03 (unit type 81).
#pragma once

#include <vector>

#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/ExportedFile.h"

namespace vexor {

DatabaseSchema GetWegMMW03DatabaseSchema();

// The meter writes nothing into its XLS and TXT folders: empty lists.
std::vector<ExportedFile> GetWegMMW03XlsExportationItems();
std::vector<ExportedFile> GetWegMMW03TxtExportationItems();

}  // namespace vexor
