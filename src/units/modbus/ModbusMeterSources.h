// The Modbus meter as the report panel's and the exportation panel's source,
// through the meters' shared sources: its bills ("Faturas") and its load
// profile written to a text file or a workbook.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "reports/IExportation_.h"
#include "units/meters/MeterSources.h"
#include "units/modbus/ModbusMeterVars.h"

namespace vexor {

class ModbusMeterUnit;

// The exported table of a load profile (set 0 records, 17 fields each) for
// the period: with merge, start and end and insert as ExportationChoice
// names them; "Tipo" "E", "R" or "ER", energies and powers in k-units.
// Every unrecorded line is red in the workbook, from its stamp on.
std::string MeterExportText(std::span<const double> profile, double StartDate, double EndDate,
                            const ExportationChoice& choice);

// The Modbus meter's hooks: its model's load profile and table.
MeterSourceHooks ModbusMeterSourceHooks(ModbusMeterUnit& unit);

// Writes the profile's table to FileName (FileType 0 workbook, 1 text).
std::int32_t WriteMeterExport(std::span<const double> profile, const std::string& FileName, std::int32_t FileType,
                              double StartDate, double EndDate, const ExportationChoice& choice,
                              std::string& ErrorDescription);

}  // namespace vexor
