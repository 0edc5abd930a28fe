// Database layout of the Schneider PM1200 (unit type 202).
#pragma once

#include <vector>

#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/ExportedFile.h"

namespace vexor {

DatabaseSchema GetSchneiderPM1200DatabaseSchema();

// The meter writes nothing into its XLS and TXT folders: empty lists.
std::vector<ExportedFile> GetSchneiderPM1200XlsExportationItems();
std::vector<ExportedFile> GetSchneiderPM1200TxtExportationItems();

}  // namespace vexor
