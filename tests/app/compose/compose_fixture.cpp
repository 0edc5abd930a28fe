#include "compose_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "app/ui/MdiFrmMain.h"
#include "setup/ui/frmSetupUnits.h"

namespace vexor::test {

frmSetupUnits* OpenSetupUnitsFromMenu(MdiFrmMain& main) {
  QAction* settings = nullptr;
  for (QAction* a : main.menuBar()->actions())
    if (a->text() == QStringLiteral("&Configurações")) settings = a;
  if (settings == nullptr) return nullptr;
  for (QAction* a : settings->menu()->actions())
    if (a->text() == QStringLiteral("&Unidades")) a->trigger();
  frmSetupUnits* setup = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<frmSetupUnits*>(w); found != nullptr && found->isVisible()) setup = found;
  return setup;
}

}  // namespace vexor::test
