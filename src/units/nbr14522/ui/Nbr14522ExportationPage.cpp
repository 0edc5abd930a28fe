#include "units/nbr14522/ui/Nbr14522ExportationPage.h"

#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/exports/Nbr14522ExportationSource.h"

namespace vexor {

Nbr14522ExportationPage::Nbr14522ExportationPage(QWidget* parent) : xPanelExportation(parent) {
  setObjectName(QStringLiteral("xPanelExportation"));
}

Nbr14522ExportationPage::~Nbr14522ExportationPage() { SetDataSource(nullptr); }

void Nbr14522ExportationPage::SetUnit(Unit_* unit) {
  // The panel leaves the old source before the new one takes its place.
  SetDataSource(nullptr);
  source_.reset();
  if (auto* meter = dynamic_cast<Unit_NBR14522*>(unit)) {
    source_ = std::make_unique<nbr14522::Nbr14522ExportationSource>(*meter);
    SetDataSource(source_.get());
  }
}

}  // namespace vexor
