// The images of the setup window's trees, by image key.
#pragma once

#include <QIcon>
#include <string>

namespace vexor {

// Drawn here: folders for the menus, a building for a facility or group, a
// bolt for a facility's unit, and for a unit family a disc of its colour
// with its initial ("OffGrayed" in grey).
QIcon TreeIcon(const std::string& key);

}  // namespace vexor
