// Where the program keeps its settings and data on this computer: the XDG
// base folders and the data, exportation and plug-in folders set at start-up.
#pragma once

#include <string>

namespace vexor {

// $XDG_CONFIG_HOME and $XDG_DATA_HOME (defaults ~/.config, ~/.local/share),
// without a trailing "/". Read on every call so tests can move them.
std::string XdgConfigHome();
std::string XdgDataHome();

// "Vexor/Mondrel" under XdgConfigHome(), with a trailing "/".
std::string ProgramConfigFolder();

// Chooses "Memórias/", "Exportados/" and "Plug-ins/" beside the program when
// all three exist there, else under $XDG_DATA_HOME/Vexor/Mondrel/, creates
// the missing ones and sets the three folders below. False when a folder
// could not be created (start-up cannot go on).
bool SetupSystemFolders(const std::string& programFolder);
// The folder that holds (or will hold) the three folders, ending in "/".
std::string DataRootFor(const std::string& programFolder);

// Full paths ending in "/"; empty until SetupSystemFolders succeeded.
const std::string& DataFolder();
const std::string& ExportFolder();
const std::string& PluginFolder();

}  // namespace vexor
