// The program-wide objects outlive any one load: they are kept apart from the order that fills them.
#include <algorithm>

#include "app/load/frmLoadSettings.h"
#include "comm/WebManager.h"
#include "facility/Facility.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/Unit_.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

// The objects that last gave the virtual units their view of the loaded units.
const LoadedObjects* providerOwner = nullptr;

}  // namespace

void FormCollection::Add(const std::string& key, IReloadableWindow_* window) {
  if (window) items_.emplace_back(key, window);
}

IReloadableWindow_* FormCollection::Find(const std::string& key) const {
  for (const auto& [k, w] : items_) {
    if (k == key) return w;
  }
  return nullptr;
}

void FormCollection::Remove(IReloadableWindow_* window) {
  std::erase_if(items_, [window](const auto& item) { return item.second == window; });
}

LoadedObjects::LoadedObjects() = default;

void LoadedObjects::ProvideUnits() {
  SetLoadedUnitsProvider([objects = this] { return objects->UnitPointers(); });
  providerOwner = this;
}

LoadedObjects::~LoadedObjects() {
  if (providerOwner == this) {
    SetLoadedUnitsProvider({});
    providerOwner = nullptr;
  }
  for (auto& unit : Units) unit->Terminate();
  if (GlobalWebManager) GlobalWebManager->Terminate();
  GlobalWebManager.reset();
  Units.clear();
  for (auto& facility : Facilities) facility->Terminate();
}

std::vector<Unit_*> LoadedObjects::UnitPointers() const {
  std::vector<Unit_*> out;
  out.reserve(Units.size());
  for (const auto& unit : Units) out.push_back(unit.get());
  return out;
}

LoadedObjects& ProgramObjects() {
  static LoadedObjects objects;
  return objects;
}

}  // namespace vexor
