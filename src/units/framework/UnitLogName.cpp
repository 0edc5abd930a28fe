/*
 * Builds a unit's log name from its type, Id and identification, and puts that name before its log
 * lines.
 */
#include "units/framework/UnitLogName.h"

#include "units/framework/UnitTypes.h"
#include "units/framework/Unit_.h"

namespace vexor {

std::string UnitLogName(const Unit_& unit) { return UnitNamedText(unit.UnitType(), unit.Id(), unit.Identification()); }

std::string UnitLogLine(const Unit_& unit, const std::string& line) { return UnitLogName(unit) + ": " + line; }

}  // namespace vexor
