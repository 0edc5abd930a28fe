// The loader's list of the units created so far.
#include "units/framework/LoadedUnits.h"

#include <utility>

namespace vexor {

namespace {

LoadedUnitsProvider& Provider() {
  static LoadedUnitsProvider provider;
  return provider;
}

}  // namespace

void SetLoadedUnitsProvider(LoadedUnitsProvider provider) { Provider() = std::move(provider); }

std::vector<Unit_*> LoadedUnitsNow() { return Provider() ? Provider()() : std::vector<Unit_*>{}; }

}  // namespace vexor
