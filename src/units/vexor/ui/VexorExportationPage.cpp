/*
 * Points the exportation panel at the source of the unit shown; a unit that fails the cast, or
 * null, leaves it without one, as does destruction.
 */
#include "units/vexor/ui/VexorExportationPage.h"

#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/VexorExportation.h"

namespace vexor {

VexorExportationPage::VexorExportationPage(QWidget* parent) : xPanelExportation(parent) {
  setObjectName(QStringLiteral("xPanelExportation"));
}

VexorExportationPage::~VexorExportationPage() { SetDataSource(nullptr); }

void VexorExportationPage::SetUnit(Unit_* unit) {
  auto* registrar = dynamic_cast<Unit_Vexor*>(unit);
  SetDataSource(registrar != nullptr ? &registrar->ExportationSource() : nullptr);
}

}  // namespace vexor
