// Page 4 of the registrar window: the exportation panel bound to the unit's
// exportation source.
#pragma once

#include "reports/ui/xPanelExportation.h"
#include "ui/IUnitPage_.h"

namespace vexor {

class VexorExportationPage : public xPanelExportation, public IUnitPage_ {
  Q_OBJECT

 public:
  explicit VexorExportationPage(QWidget* parent = nullptr);
  ~VexorExportationPage() override;
  // Binds a registrar or virtual unit (anything else, or null, unbinds).
  void SetUnit(Unit_* unit) override;
};

}  // namespace vexor
