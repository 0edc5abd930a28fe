/*
 * Builds a window with the meters' label grid and registers the factory that opens it. The window
 * is never given the unit, so nothing here writes values into its labels.
 */
#include "units/legacy/kron_mkm/ui/frmUnit_Kron_MKM.h"

#include <QLabel>
#include <QPalette>

#include "views/unitwindow/UnitWindowFrame.h"

namespace vexor {

frmUnit_Kron_MKM::frmUnit_Kron_MKM(std::int32_t FormIndex, QWidget* parent)
    : ChildWindowBase("frmUnit_Kron_MKM", parent) {
  this->FormIndex(FormIndex);
  // The light grey ground of the design.
  QPalette ground = palette();
  ground.setColor(QPalette::Window, QColor(224, 224, 224));
  setPalette(ground);
  setAutoFillBackground(true);
  setWindowTitle(QStringLiteral("Kron MKM"));
  lblValue_ = BuildLegacyMeterGrid(this);
  resize(TwipsToPixels(10590), TwipsToPixels(8160));
}

void RegisterKronMKMUnitWindow(std::function<Unit_Kron_MKM*(std::int32_t FormIndex)> unitAt) {
  RegisterUnitWindow(kUnitTypeKronMKM, [unitAt](std::int32_t index) -> IChildWindow_* {
    // The unit is looked up only to test that one exists at this index; an empty finder opens no
    // window either.
    if (!unitAt || unitAt(index) == nullptr) return nullptr;
    return new frmUnit_Kron_MKM(index);
  });
}

}  // namespace vexor
