// The ION meter window.
#include "units/ion/ui/frmUnit_PM_ION.h"

#include "units/ion/ui/IonExportationPage.h"

namespace vexor {

frmUnit_PM_ION::frmUnit_PM_ION(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : MeterValuesWindow("frmUnit_PM_ION", FormIndex, std::move(hooks), kIonRowTops, parent, kIonValuesOptions) {
  // Once the base class is built, a window without a unit still needs a title.
  if (Unit() == nullptr) setWindowTitle(QStringLiteral("PM ION"));
}

void RegisterIonUnitWindow(UnitWindowHooks hooks) {
  // The factory keeps its own copy of the hooks, as it runs after this function has returned and
  // may run many times. The caller receives the new window as a plain pointer.
  RegisterUnitWindow(200, [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_PM_ION(index, hooks); });
}

UnitWindowHooks ProgramIonWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                      const std::function<void(Unit_&, bool, bool)>& AddClient) {
  return ProgramUnitWindowHooks(mainWindow, RemoveClient, AddClient,
                                [](std::int32_t Page, QWidget* parent) -> QWidget* {
                                  // Other page numbers get null, meaning no page from here.
                                  if (Page == 4) return new IonExportationPage(parent);
                                  return nullptr;
                                });
}

}  // namespace vexor
