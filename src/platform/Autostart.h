// Starting with the user's session: an XDG autostart entry
// (~/.config/autostart/VexorMondrel.desktop) that runs the program, with
// "/h" when it should start hidden in the tray.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

struct StartWithSystemEntry {
  std::string programPath;
  bool hidden = false;
};

std::string AutostartFilePath();

bool StartWithSystemSet(const std::string& programPath, bool hidden);
// nullopt when there is no entry or its command cannot be read.
std::optional<StartWithSystemEntry> StartWithSystemGet();
// True when no entry is left.
bool StartWithSystemRemove();

// The Exec value of a Desktop Entry for these arguments (each quoted and
// escaped as the Desktop Entry format requires), and back.
std::string DesktopExecLine(const std::vector<std::string>& arguments);
std::optional<std::vector<std::string>> ParseDesktopExecLine(std::string_view exec);

}  // namespace vexor
