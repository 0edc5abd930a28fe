/*
 * Shows one meter's record as a grid of text labels. The constructor fixes scale and caption,
 * builds the labels and subscribes to the unit's event; each event formats the record anew. The
 * unit must outlive the window, which keeps a reference to it.
 */
#include "units/legacy/hb_ete30/ui/frmUnit_HB_ETE30.h"

#include <QLabel>
#include <QPalette>

#include "views/unitwindow/UnitWindowFrame.h"

namespace vexor {

frmUnit_HB_ETE30::frmUnit_HB_ETE30(std::int32_t FormIndex, Unit_HB_ETE30& unit, bool ShowId, QWidget* parent)
    : ChildWindowBase("frmUnit_HB_ETE30", parent), unit_(unit), scale_(HBETE30ScaleOf(unit.Unit()[2])) {
  this->FormIndex(FormIndex);
  // The light grey ground of the design.
  QPalette ground = palette();
  ground.setColor(QPalette::Window, QColor(224, 224, 224));
  setPalette(ground);
  setAutoFillBackground(true);
  setWindowTitle(QString::fromStdString(HBETE30Caption(unit.Id(), unit.Identification(), ShowId)));
  lblValue_ = BuildLegacyMeterGrid(this);
  resize(TwipsToPixels(9555), TwipsToPixels(6255));
  // Subscribed after the grid is built, because the handler writes through label pointers that are
  // null until then.
  varsUpdated_ = unit_.VarsUpdated.Subscribe([this] { ValuesRefresh(); });
}

void frmUnit_HB_ETE30::ValuesRefresh() {
  const auto texts = HBETE30ValueTexts(unit_.IntervalVars(), scale_);
  // The 59 texts set the bound, so the grid must hold at least that many labels.
  for (std::size_t n = 0; n < texts.size(); ++n) lblValue_[n]->setText(QString::fromStdString(texts[n]));
}

// ShowIdEnabled is asked at each opening; when it is empty, the caption omits the Id.
void RegisterHBETE30UnitWindow(HBETE30UnitAt unitAt, std::function<bool()> ShowIdEnabled) {
  RegisterUnitWindow(kUnitTypeHBETE30, [unitAt, ShowIdEnabled](std::int32_t index) -> IChildWindow_* {
    Unit_HB_ETE30* unit = unitAt ? unitAt(index) : nullptr;
    if (unit == nullptr) return nullptr;
    return new frmUnit_HB_ETE30(index, *unit, ShowIdEnabled && ShowIdEnabled());
  });
}

}  // namespace vexor
