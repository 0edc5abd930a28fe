// How the log names a unit: as the boxes and the unit list name it, by the
// name the user typed for it, then its type and Id (UnitNamedText).
#pragma once

#include <string>

namespace vexor {

class Unit_;

std::string UnitLogName(const Unit_& unit);

// A line of the unit in the program's log: its name, ": " and the line.
std::string UnitLogLine(const Unit_& unit, const std::string& line);

}  // namespace vexor
