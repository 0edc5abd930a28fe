// A unit whose file lost its settings row while the program runs (the file
// was made again) gets it written again by the same rule the loader writes a
// lost row at start: from what the unit list keeps of it (name, link), with
// its general settings owed to the server. The list belongs to the loader,
// which hands the rule here once it has read it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"

namespace vexor {

// Writes, in unitDb (the unit's own open file, in the caller's transaction),
// the settings row of the listed unit of this type and Id; true when the row
// says how the unit is reached. An error when the list does not hold it.
using ListedSettingsRowWriter =
    std::function<DaoResult<bool>(std::int32_t unitType, const std::string& id, DaoDatabase& unitDb)>;

// Set by the load once it read the unit list; cleared (empty) when it goes.
void SetListedSettingsRowWriter(ListedSettingsRowWriter writer);
// Whether a load handed the rule (no unit list was read otherwise).
[[nodiscard]] bool ListedSettingsRowsKnown();
// Runs the writer; an error when none is set.
DaoResult<bool> WriteListedSettingsRow(std::int32_t unitType, const std::string& id, DaoDatabase& unitDb);

}  // namespace vexor
