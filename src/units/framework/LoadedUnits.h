// The units the settings loader has created so far, in list order. A unit
// that names another (a virtual unit's members, a meter's master) finds it
// here while it loads, so only units created before it can be named.
#pragma once

#include <functional>
#include <vector>

namespace vexor {

class Unit_;

using LoadedUnitsProvider = std::function<std::vector<Unit_*>()>;

// Set by the loader before it creates the units and cleared when they go.
void SetLoadedUnitsProvider(LoadedUnitsProvider provider);
// The units created so far (none when no provider is set).
std::vector<Unit_*> LoadedUnitsNow();

}  // namespace vexor
