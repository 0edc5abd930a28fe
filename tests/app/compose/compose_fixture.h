// What the composition tests do as a user would on the main window.
#pragma once

namespace vexor {
class MdiFrmMain;
class frmSetupUnits;
}  // namespace vexor

namespace vexor::test {

// Configurações › Unidades from the main window's menu bar: the setup window
// it opened, or nullptr when none is shown.
frmSetupUnits* OpenSetupUnitsFromMenu(MdiFrmMain& main);

}  // namespace vexor::test
