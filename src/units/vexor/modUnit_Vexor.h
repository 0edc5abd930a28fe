// Constant tables of the maker's registrars (types -1 to 3) and of the virtual
// unit (-3): the graph catalogue and the vars maps (the database layout has
// its own header).
#pragma once

#include <cstdint>
#include <vector>

#include "units/framework/GraphsMenuRow.h"
#include "units/vexor/layout/VexorDatabaseSchema.h"

namespace vexor {

// The 163 rows of the registrar graphs menu (a copy of the shared table).
std::vector<GraphsMenuRow> GetGraphsMenuTable();

// Variable ids of the values of one record of a set, by position (8 bytes
// each); 0 marks a position without a variable. Shared, built on first use.
const std::vector<std::int32_t>& GetVarsMapCurrent();  // set -1
const std::vector<std::int32_t>& GetVarsMapDay();      // set 0
const std::vector<std::int32_t>& GetVarsMapPeriod();   // sets 1, 2 and 6
const std::vector<std::int32_t>& GetVarsMapAcl();      // set 5
// The list of a variable set, nullptr for a set without one (3, 4, others).
const std::vector<std::int32_t>* VexorVarsMap(std::int32_t varsSet);

}  // namespace vexor
