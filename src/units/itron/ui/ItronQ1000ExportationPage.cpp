/*
 * Binds the exportation panel to the exportation source of an Itron Q1000 unit, dropping the old
 * source before each new binding and again on destruction.
 */
#include "units/itron/ui/ItronQ1000ExportationPage.h"

#include "units/itron/Unit_Itron_Q1000.h"

namespace vexor {

ItronQ1000ExportationPage::ItronQ1000ExportationPage(QWidget* parent) : xPanelExportation(parent) {
  setObjectName(QStringLiteral("xPanelExportation"));
}

ItronQ1000ExportationPage::~ItronQ1000ExportationPage() { SetDataSource(nullptr); }

void ItronQ1000ExportationPage::SetUnit(Unit_* unit) {
  SetDataSource(nullptr);
  if (auto* meter = dynamic_cast<Unit_Itron_Q1000*>(unit)) SetDataSource(&meter->ExportationSource());
}

}  // namespace vexor
