// The start of every site a program-level benchmark runs the program on: the
// folders and the settings database the program's first start makes, under
// <root>, and an empty units tree for the maker to fill and save.
#pragma once

#include <filesystem>
#include <optional>

#include "setup/SetupRecords.h"
#include "setup/SetupSettings.h"

namespace bench {

struct NewSite {
  vexor::SetupEnvironment Env;
  vexor::SetupUnitsState Units;  // only the root "Units"
};

// Points XDG_CONFIG_HOME and XDG_DATA_HOME at <root>/config and <root>/share,
// where the program started with the same environment looks, and registers
// the unit types. Empty when a folder or the settings database cannot be
// made, and for a root that is not an absolute path below the system's
// temporary folder (or whose folders would be the user's own): never a real
// installation's.
std::optional<NewSite> MakeNewSite(const std::filesystem::path& root);

// Adds to the site's units one facility ("Condomínio") of every meter among
// them (a quarter of a mixed site), as the setup window's facility page adds
// its members.
void AddMeterFacility(NewSite& site);

// The change of a benchmark's pass `n` to the loaded units, as a user's
// renaming: " <n>" added to the name of every unit (every) or of one meter,
// a different one each pass.
void RenameUnits(vexor::SetupUnitsState& s, int n, bool every);

}  // namespace bench
