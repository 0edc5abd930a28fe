// The meter windows without graphs.
#include "views/unitwindow/MeterValuesWindow.h"

#include <QLabel>

#include "ui/ChildWindow.h"
#include "units/framework/MeterVarIds.h"
#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"
#include "views/panels/ConnectionPanelTexts.h"
#include "views/panels/xCaption.h"
#include "views/panels/xGraphPhasorial.h"

namespace vexor {

namespace {

constexpr int Px(int twips) { return TwipsToPixels(twips); }

}  // namespace

// Builds the widgets once and then binds the unit. hooks goes to the base as a copy, not moved,
// because exportationPage_ still reads hooks.CreatePage afterwards.
MeterValuesWindow::MeterValuesWindow(std::string name, std::int32_t FormIndex, UnitWindowHooks hooks,
                                     std::array<int, 5> rowTops, QWidget* parent, MeterValuesOptions options)
    : UnitWindowFrame(std::move(name), FormIndex, hooks, EventGroupConnection | EventGroupData | EventGroupUnit,
                      parent),
      rowTops_(rowTops),
      options_(std::move(options)),
      exportationPage_(hooks.CreatePage != nullptr) {
  QWidget* panel = MainPage();
  panel->setGeometry(kUnitWindowPageLeft, 0, Px(12000), Px(9000));
  panel->setStyleSheet(QStringLiteral("background: white;"));
  // These positions are provisional, as BindUnit moves each box to its row top; the size stays.
  // Five by three must match kMeterValueBoxes, because BindUnit uses every entry of boxes_ without
  // a null check.
  const std::vector<xCaption*> boxes = AddValueBoxes(panel, 5, 3, QPoint(0, 15), QSize(2040, 630));
  for (std::size_t i = 0; i < boxes_.size() && i < boxes.size(); ++i) boxes_[i] = boxes[i];
  phasors_ = new xGraphPhasorial(panel);
  phasors_->setObjectName(QStringLiteral("xGraphPhasorial"));
  phasors_->setGeometry(Px(6120), Px(15), Px(4800), Px(3150));
  phasors_->SetImageList(DefaultPhasorImageList());
  lblVars_ = UnitWindowLabel(panel, QStringLiteral("Data"), 60, 3360, "rgb(192, 192, 192)");
  lblVarsValue_ = UnitWindowLabel(panel, QStringLiteral("-"), 660, 3360, "black");
  lblVarsValue_->setObjectName(QStringLiteral("lblVarsValue"));
  // The label fitted itself to the "-" when made, so it needs the room for the time and the note
  // that may follow it.
  lblVarsValue_->resize(Px(6000), Px(195));
  resize(Px(15150), Px(8685));
  // Must come last, since it calls BindUnit, which uses the boxes, label and diagram. During
  // construction virtual calls stop at this class, so overrides in a derived window are not
  // reached here.
  LoadUnitView(true);
}

// The listener dies with the window: no later event of the unit reaches it.
MeterValuesWindow::~MeterValuesWindow() { Unbind(); }

std::string MeterValuesWindow::Caption(const Unit_& unit, bool ShowId) const {
  return UnitWindowCaption(unit.Id(), unit.Identification(), ShowId, options_.IdPad, options_.IdWidth);
}

// Gives 0 both without a unit and without a stored time; the callers take 0 as "no values yet".
double MeterValuesWindow::ValuesTime() const {
  Unit_* unit = Unit();
  if (unit == nullptr) return 0;
  return unit->Vars(-1).Value(-1, meter_vars::DateTime).value_or(0);
}

void MeterValuesWindow::ShowValuesTime() {
  const double time = ValuesTime();
  // Without a time the label keeps its text, at first the "-" from the constructor.
  if (time == 0) return;
  std::string text = UnitValuesTime(time);
  // The boxes keep the last values read: a silent unit's are marked old,
  // also while it drops the line and tries again (nothing newer came since).
  const Unit_* unit = Unit();
  const bool silent = unit != nullptr && unit->ConnFailuresInARow() >= kSilentAfterFailures;
  if (silent) text += kValuesNotCurrent;
  lblVarsValue_->setText(QString::fromStdString(text));
  // Set at every call, so that the label turns black again once the unit answers.
  lblVarsValue_->setStyleSheet(silent ? QStringLiteral("color: rgb(192, 0, 0); background: transparent;")
                                      : QStringLiteral("color: black; background: transparent;"));
}

void MeterValuesWindow::BindUnit(Unit_& unit, bool) {
  VarsGraphPars& pars = unit.VarsGraphPars();
  // Decides whether boxes and diagram are refreshed: without a time the boxes are emptied, so they
  // show no values of an earlier unit.
  const bool present = ValuesTime() != 0;
  const auto model = MeterValueBoxes(pars, rowTops_, options_.PowerFactorPrefixFactor);
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    xCaption* box = boxes_[i];
    const MeterValueBox& b = model[i];
    box->move(Px(b.LeftTwips), Px(b.TopTwips));
    box->SetUnit(&unit);
    box->SetVar(b.Var);
    box->SetCaption(b.Caption);
    box->SetPrefixFactor(b.PrefixFactor);
    box->SetFormatString(b.Format);
    if (present)
      box->Refresh();
    else
      box->SetValue("");
  }
  ShowValuesTime();
  phasors_->SetUnit(&unit);
  phasors_->SetCaption("Diagrama fasorial");
  phasors_->SetPU(pars.PU(0), pars.PU(1));
  phasors_->SetPrefixFactor(pars.PrefixFactor(0), pars.PrefixFactor(1));
  phasors_->SetFormatString(pars.Format(0), "0");
  if (present) phasors_->Refresh();
}

void MeterValuesWindow::UnbindUnit() {
  for (xCaption* box : boxes_) box->SetUnit(nullptr);
  phasors_->SetUnit(nullptr);
}

void MeterValuesWindow::UnitEvent(std::int32_t code, const EventArgs&) {
  // Connection events count as well as new values, because the number of failures decides whether
  // the time is marked old. A change of settings rebinds everything, since captions, factors and
  // formats are copied only in BindUnit.
  if (code == ObjectEventCode::CurrentValuesUpdated || code == ObjectEventCode::ConnStatusChanged ||
      code == ObjectEventCode::ConnStatsChanged)
    ShowValuesTime();
  else if (code == ObjectEventCode::SettingsLoaded)
    ReloadOnEvent(code);
}

}  // namespace vexor
