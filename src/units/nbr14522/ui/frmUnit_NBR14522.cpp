// The NBR 14522 meter window.
#include "units/nbr14522/ui/frmUnit_NBR14522.h"

#include <QMenu>
#include <QMouseEvent>

#include "common/ProgramSwitches.h"
#include "ui/ChildWindow.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/exports/Nbr14522BillingExport.h"
#include "units/nbr14522/ui/Nbr14522ExportationPage.h"

namespace vexor {

// Adds debug-mode mouse actions to the meter's window and wires that window into the program.
// Registration stores a factory under unit type 50; each window it makes gets its DebugEx filled
// in, which the double click later runs on the window's unit. Both mouse handlers go on to the
// base class afterwards, whatever the debug branch did.
frmUnit_NBR14522::frmUnit_NBR14522(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : MeterValuesWindow("frmUnit_NBR14522", FormIndex, std::move(hooks), kNbr14522RowTops, parent) {}

frmUnit_NBR14522::~frmUnit_NBR14522() = default;

void frmUnit_NBR14522::mouseDoubleClickEvent(QMouseEvent* event) {
  // Calling an empty std::function throws, so DebugEx is tested first. The cast gives null for
  // another unit type, and then nothing runs.
  if (DebugMode && DebugEx)
    if (auto* unit = dynamic_cast<Unit_NBR14522*>(Unit())) DebugEx(*unit);
  MeterValuesWindow::mouseDoubleClickEvent(event);
}

void frmUnit_NBR14522::mousePressEvent(QMouseEvent* event) {
  if (DebugMode && event->button() == Qt::RightButton) {
    // Built on the first right click and reused after that; the window, as parent, deletes it.
    if (debugMenu_ == nullptr) {
      debugMenu_ = new QMenu(this);
      debugMenu_->addAction(QStringLiteral("&Abrir arquivo"));
      debugMenu_->addAction(QStringLiteral("&Explorar pasta"));
    }
    debugMenu_->popup(event->globalPosition().toPoint());
  }
  MeterValuesWindow::mousePressEvent(event);
}

void RegisterNbr14522UnitWindow(UnitWindowHooks hooks) {
  // The factory runs after this function has returned, so it keeps its own copy of the hooks.
  RegisterUnitWindow(50, [hooks](std::int32_t index) -> IChildWindow_* {
    auto* window = new frmUnit_NBR14522(index, hooks);
    window->DebugEx = [](Unit_NBR14522& unit) { nbr14522::DebugEx(unit); };
    return window;
  });
}

UnitWindowHooks ProgramNbr14522WindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                           const std::function<void(Unit_&, bool, bool)>& AddClient) {
  return ProgramUnitWindowHooks(mainWindow, RemoveClient, AddClient, [](std::int32_t Page, QWidget* parent) -> QWidget* {
    if (Page == 4) return new Nbr14522ExportationPage(parent);
    return nullptr;
  });
}

}  // namespace vexor
