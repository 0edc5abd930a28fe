// The window of a Kron MKM meter (unit type 30): the meters' label grid under
// the caption "Kron MKM". Its unit decodes nothing, so the values stay empty;
// the window answers only the unit-window contract.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "ui/ChildWindow.h"
#include "units/legacy/kron_mkm/Unit_Kron_MKM.h"
#include "units/legacy/ui/LegacyMeterGrid.h"

class QLabel;

namespace vexor {

class frmUnit_Kron_MKM : public ChildWindowBase {
 public:
  explicit frmUnit_Kron_MKM(std::int32_t FormIndex, QWidget* parent = nullptr);

  bool ReadyToPrint() override { return false; }
  [[nodiscard]] QLabel* Value(std::size_t n) const { return lblValue_.at(n); }

 private:
  std::array<QLabel*, kLegacyMeterValues> lblValue_{};
};

// The window factory of unit type 30; the window opens only on a unit that `unitAt` finds.
void RegisterKronMKMUnitWindow(std::function<Unit_Kron_MKM*(std::int32_t FormIndex)> unitAt);

}  // namespace vexor
