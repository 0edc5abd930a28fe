// The window of an H&B ETE30 meter (unit type 40): the label grid of its
// registers, present values and interval means, minima and maxima, filled
// each time the unit reports new values. No graph, menu, report or print.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "common/ClassEvent.h"
#include "ui/ChildWindow.h"
#include "units/legacy/hb_ete30/Unit_HB_ETE30.h"
#include "units/legacy/hb_ete30/ui/HBETE30WindowModel.h"
#include "units/legacy/ui/LegacyMeterGrid.h"

class QLabel;

namespace vexor {

// Where the window finds its unit: no unit list of the program holds these
// units, so the opener says (null: nothing at that index).
using HBETE30UnitAt = std::function<Unit_HB_ETE30*(std::int32_t FormIndex)>;

class frmUnit_HB_ETE30 : public ChildWindowBase {
 public:
  frmUnit_HB_ETE30(std::int32_t FormIndex, Unit_HB_ETE30& unit, bool ShowId, QWidget* parent = nullptr);

  bool ReadyToPrint() override { return false; }

  [[nodiscard]] QLabel* Value(std::size_t n) const { return lblValue_.at(n); }
  [[nodiscard]] const HBETE30Scale& Scale() const { return scale_; }

 private:
  void ValuesRefresh();

  Unit_HB_ETE30& unit_;
  HBETE30Scale scale_;
  std::array<QLabel*, kLegacyMeterValues> lblValue_{};
  // The unit's event reaches the window only while this is held.
  ClassEvent<>::Subscription varsUpdated_;
};

// The window factory of unit type 40; the window opens only on a unit that `unitAt` finds.
void RegisterHBETE30UnitWindow(HBETE30UnitAt unitAt, std::function<bool()> ShowIdEnabled);

}  // namespace vexor
