// The condominium meter as the report panel's and the exportation panel's
// source, through the meters' shared sources: its bills ("Faturas") and its
// load profile written to a text file or a workbook.
#pragma once

#include <span>
#include <string>

#include "reports/IExportation_.h"
#include "units/meters/MeterSources.h"

namespace vexor {

class Unit_LandisGyr_E34A;

// The exported table of a load profile (set 0 records) for the period, with
// the choice's columns; "Tipo" "E", "R" or "ER", energies and powers in
// k-units, the power factor as it is.
std::string E34aExportText(std::span<const double> profile, double StartDate, double EndDate,
                           const ExportationChoice& choice);

// The condominium meter's hooks for the meters' bills report and
// load-profile exportation ("Landis+Gyr-E34A-" and the unit's Id).
MeterSourceHooks E34aSourceHooks(Unit_LandisGyr_E34A& unit);

}  // namespace vexor
