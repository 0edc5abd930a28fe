// The ION meter window.
#include "units/ion/ui/frmUnit_PM_ION.h"

#include <QLabel>

#include "ui/ChildWindow.h"
#include "units/framework/MeterVarIds.h"
#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"
#include "units/ion/ui/IonExportationPage.h"
#include "views/panels/xCaption.h"
#include "views/panels/xGraphPhasorial.h"

namespace vexor {

namespace {

constexpr int Px(int twips) { return TwipsToPixels(twips); }

}  // namespace

frmUnit_PM_ION::frmUnit_PM_ION(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : UnitWindowFrame("frmUnit_PM_ION", FormIndex, hooks, EventGroupData | EventGroupUnit, parent),
      exportationPage_(hooks.CreatePage != nullptr) {
  setWindowTitle(QStringLiteral("PM ION"));
  QWidget* panel = MainPage();
  panel->setGeometry(kUnitWindowPageLeft, 0, Px(12000), Px(9000));
  panel->setStyleSheet(QStringLiteral("background: white;"));
  const std::vector<xCaption*> boxes = AddValueBoxes(panel, 5, 3, QPoint(0, 15), QSize(2040, 630));
  for (std::size_t i = 0; i < boxes_.size() && i < boxes.size(); ++i) boxes_[i] = boxes[i];
  phasors_ = new xGraphPhasorial(panel);
  phasors_->setObjectName(QStringLiteral("xGraphPhasorial"));
  phasors_->setGeometry(Px(6120), Px(15), Px(4800), Px(3150));
  phasors_->SetImageList(DefaultPhasorImageList());
  lblVars_ = UnitWindowLabel(panel, QStringLiteral("Data"), 60, 3360, "rgb(192, 192, 192)");
  lblVarsValue_ = UnitWindowLabel(panel, QStringLiteral("-"), 660, 3360, "black");
  lblVarsValue_->setObjectName(QStringLiteral("lblVarsValue"));
  lblVarsValue_->resize(Px(1800), Px(195));
  resize(Px(15150), Px(8685));
  LoadUnitView(true);
}

// The listener dies with the window: no later event of the unit reaches it.
frmUnit_PM_ION::~frmUnit_PM_ION() { Unbind(); }

std::string frmUnit_PM_ION::Caption(const Unit_& unit, bool ShowId) const {
  return UnitWindowCaption(unit.Id(false), unit.Identification(), ShowId, "00000000", 8);
}

double frmUnit_PM_ION::ValuesTime() const {
  Unit_* unit = Unit();
  if (unit == nullptr) return 0;
  return unit->Vars(-1).Value(-1, meter_vars::DateTime).value_or(0);
}

void frmUnit_PM_ION::ShowValuesTime() {
  if (const double time = ValuesTime(); time != 0) lblVarsValue_->setText(QString::fromStdString(UnitValuesTime(time)));
}

void frmUnit_PM_ION::BindUnit(Unit_& unit, bool) {
  VarsGraphPars& pars = unit.VarsGraphPars();
  const bool present = ValuesTime() != 0;
  const auto model = IonValueBoxes(pars);
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    xCaption* box = boxes_[i];
    const IonValueBox& b = model[i];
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

void frmUnit_PM_ION::UnbindUnit() {
  for (xCaption* box : boxes_) box->SetUnit(nullptr);
  phasors_->SetUnit(nullptr);
}

void frmUnit_PM_ION::UnitEvent(std::int32_t code, const EventArgs&) {
  if (code == ObjectEventCode::CurrentValuesUpdated)
    ShowValuesTime();
  else
    ReloadOnEvent(code);
}

void RegisterIonUnitWindow(UnitWindowHooks hooks) {
  RegisterUnitWindow(200, [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_PM_ION(index, hooks); });
}

UnitWindowHooks ProgramIonWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                      const std::function<void(Unit_&, bool, bool)>& AddClient) {
  return ProgramUnitWindowHooks(mainWindow, RemoveClient, AddClient,
                                [](std::int32_t Page, QWidget* parent) -> QWidget* {
                                  if (Page == 4) return new IonExportationPage(parent);
                                  return nullptr;
                                });
}

}  // namespace vexor
