/*
 * Shows the exportation panel for one ION meter at a time, exchanging its data source when another
 * unit is bound.
 */
#include "units/ion/ui/IonExportationPage.h"

#include "units/ion/IonExportation.h"
#include "units/ion/Unit_PM_ION.h"

namespace vexor {

IonExportationPage::IonExportationPage(QWidget* parent) : xPanelExportation(parent) {
  setObjectName(QStringLiteral("xPanelExportation"));
}

// Members are destroyed before the base class, so the panel must drop its pointer while source_
// still exists.
IonExportationPage::~IonExportationPage() { SetDataSource(nullptr); }

void IonExportationPage::SetUnit(Unit_* unit) {
  if (unit != nullptr && unit == unit_ && source_) return;
  SetDataSource(nullptr);
  source_.reset();
  unit_ = nullptr;
  if (auto* meter = dynamic_cast<Unit_PM_ION*>(unit)) {
    unit_ = unit;
    source_ = std::make_unique<IonExportationSource>(*meter);
    SetDataSource(source_.get());
  }
}

}  // namespace vexor
