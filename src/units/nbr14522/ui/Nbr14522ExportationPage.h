// Page 4 of the NBR 14522 meter window: the exportation panel bound to the
// unit's exportation source.
#pragma once

#include <memory>

#include "reports/ui/xPanelExportation.h"
#include "ui/IUnitPage_.h"

namespace vexor {

namespace nbr14522 {
class Nbr14522ExportationSource;
}

class Nbr14522ExportationPage : public xPanelExportation, public IUnitPage_ {
  Q_OBJECT

 public:
  explicit Nbr14522ExportationPage(QWidget* parent = nullptr);
  ~Nbr14522ExportationPage() override;
  // Binds an NBR 14522 unit (anything else, or null, unbinds).
  void SetUnit(Unit_* unit) override;

 private:
  std::unique_ptr<nbr14522::Nbr14522ExportationSource> source_;
};

}  // namespace vexor
