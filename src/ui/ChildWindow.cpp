/*
 * Keeps one program-wide set of window factories, filled by the Register functions and read by the
 * lookups, and closes a child window through the sub-window around it. Registering a second time
 * for the same key replaces the earlier factory. A lookup returns a pointer into the set, or null
 * when nothing callable is held, so one null test covers both a missing and an empty factory.
 */
#include "ui/ChildWindow.h"

#include <QMdiSubWindow>
#include <map>

namespace vexor {

namespace {
struct Factories {
  std::map<std::int32_t, ChildWindowFactory> units;
  ChildWindowFactory facility;
  ChildWindowFactory panel;
  std::map<SettingsWindow, SettingsWindowFactory> settings;
};
// Built on the first call, so a registration that runs during static initialization still finds
// the set constructed.
Factories& All() {
  static Factories f;
  return f;
}
}  // namespace

void ChildWindowBase::Close() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    sub->close();
  } else {
    close();
  }
}

void RegisterUnitWindow(std::int32_t UnitType, ChildWindowFactory factory) {
  All().units[UnitType] = std::move(factory);
}
void RegisterFacilityWindow(ChildWindowFactory factory) { All().facility = std::move(factory); }
void RegisterOperationPanel(ChildWindowFactory factory) { All().panel = std::move(factory); }
const ChildWindowFactory* UnitWindowFactory(std::int32_t UnitType) {
  auto it = All().units.find(UnitType);
  return it == All().units.end() || !it->second ? nullptr : &it->second;
}
const ChildWindowFactory* FacilityWindowFactory() { return All().facility ? &All().facility : nullptr; }
const ChildWindowFactory* OperationPanelFactory() { return All().panel ? &All().panel : nullptr; }
void RegisterSettingsWindow(SettingsWindow which, SettingsWindowFactory factory) {
  All().settings[which] = std::move(factory);
}
const SettingsWindowFactory* SettingsWindowFactoryFor(SettingsWindow which) {
  auto it = All().settings.find(which);
  return it == All().settings.end() || !it->second ? nullptr : &it->second;
}
void ClearWindowFactories() { All() = Factories{}; }

}  // namespace vexor
