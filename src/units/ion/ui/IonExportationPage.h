// Page 4 of the ION meter window: the exportation panel bound to the unit's
// exportation source.
#pragma once

#include <memory>

#include "reports/ui/xPanelExportation.h"
#include "ui/IUnitPage_.h"

namespace vexor {

class IonExportationSource;

class IonExportationPage : public xPanelExportation, public IUnitPage_ {
  Q_OBJECT

 public:
  explicit IonExportationPage(QWidget* parent = nullptr);
  ~IonExportationPage() override;
  // Binds an ION unit (anything else, or null, unbinds); the unit bound
  // already keeps its source, so the panel keeps its choices.
  void SetUnit(Unit_* unit) override;

 private:
  // The source lives with the binding: the panel lets go of it first.
  std::unique_ptr<IonExportationSource> source_;
  Unit_* unit_ = nullptr;
};

}  // namespace vexor
