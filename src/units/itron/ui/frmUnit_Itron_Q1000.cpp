// The Itron Q1000 meter window.
#include "units/itron/ui/frmUnit_Itron_Q1000.h"

#include "ui/ChildWindow.h"
#include "units/itron/ui/ItronQ1000ExportationPage.h"
#include "units/itron/Unit_Itron_Q1000.h"

namespace vexor {

// The base class supplies the behaviour; this one passes only its name and row positions.
frmUnit_Itron_Q1000::frmUnit_Itron_Q1000(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : MeterValuesWindow("frmUnit_Itron_Q1000", FormIndex, std::move(hooks), kItronQ1000RowTops, parent) {}

void RegisterItronQ1000UnitWindow(UnitWindowHooks hooks) {
  // The lambda keeps its own copy of hooks, so windows can still be created after this function
  // has returned.
  RegisterUnitWindow(Unit_Itron_Q1000::kUnitType,
                     [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_Itron_Q1000(index, hooks); });
}

UnitWindowHooks ProgramItronQ1000WindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                             const std::function<void(Unit_&, bool, bool)>& AddClient) {
  return ProgramUnitWindowHooks(mainWindow, RemoveClient, AddClient, [](std::int32_t Page, QWidget* parent) -> QWidget* {
    // Page 4 is the one page built here, owned by the parent passed in; other numbers give null.
    if (Page == 4) return new ItronQ1000ExportationPage(parent);
    return nullptr;
  });
}

}  // namespace vexor
