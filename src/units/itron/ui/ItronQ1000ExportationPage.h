// Page 4 of the Itron Q1000 meter window: the exportation panel bound to
// the unit's exportation source.
#pragma once

#include "reports/ui/xPanelExportation.h"
#include "ui/IUnitPage_.h"

namespace vexor {

class ItronQ1000ExportationPage : public xPanelExportation, public IUnitPage_ {
  Q_OBJECT

 public:
  explicit ItronQ1000ExportationPage(QWidget* parent = nullptr);
  ~ItronQ1000ExportationPage() override;
  // Binds an Itron Q1000 unit (anything else, or null, unbinds).
  void SetUnit(Unit_* unit) override;
};

}  // namespace vexor
