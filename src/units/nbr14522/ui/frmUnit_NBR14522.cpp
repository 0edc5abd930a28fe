// The NBR 14522 meter window.
#include "units/nbr14522/ui/frmUnit_NBR14522.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include "common/ProgramSwitches.h"
#include "platform/TextMeasure.h"
#include "ui/ChildWindow.h"
#include "units/framework/MeterVarIds.h"
#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/exports/Nbr14522BillingExport.h"
#include "units/nbr14522/ui/Nbr14522ExportationPage.h"
#include "views/panels/xCaption.h"
#include "views/panels/xGraphPhasorial.h"

namespace vexor {

namespace {

constexpr int Px(int twips) { return TwipsToPixels(twips); }

}  // namespace

frmUnit_NBR14522::frmUnit_NBR14522(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : UnitWindowFrame("frmUnit_NBR14522", FormIndex, hooks, EventGroupData | EventGroupUnit, parent),
      exportationPage_(hooks.CreatePage != nullptr) {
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

frmUnit_NBR14522::~frmUnit_NBR14522() { Unbind(); }

double frmUnit_NBR14522::ValuesTime() const {
  Unit_* unit = Unit();
  if (unit == nullptr) return 0;
  return unit->Vars(-1).Value(-1, meter_vars::DateTime).value_or(0);
}

void frmUnit_NBR14522::ShowValuesTime() {
  if (const double time = ValuesTime(); time != 0)
    lblVarsValue_->setText(QString::fromStdString(UnitValuesTime(time)));
}

void frmUnit_NBR14522::BindUnit(Unit_& unit, bool) {
  VarsGraphPars& pars = unit.VarsGraphPars();
  const bool present = ValuesTime() != 0;
  const auto model = Nbr14522ValueBoxes(pars);
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    xCaption* box = boxes_[i];
    const Nbr14522ValueBox& b = model[i];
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

void frmUnit_NBR14522::UnbindUnit() {
  for (xCaption* box : boxes_) box->SetUnit(nullptr);
  phasors_->SetUnit(nullptr);
}

void frmUnit_NBR14522::UnitEvent(std::int32_t code, const EventArgs&) {
  if (code == ObjectEventCode::CurrentValuesUpdated)
    ShowValuesTime();
  else if (code == ObjectEventCode::SettingsLoaded)
    ReloadOnEvent(code);
}

void frmUnit_NBR14522::mouseDoubleClickEvent(QMouseEvent* event) {
  if (DebugMode && DebugEx)
    if (auto* unit = dynamic_cast<Unit_NBR14522*>(Unit())) DebugEx(*unit);
  UnitWindowFrame::mouseDoubleClickEvent(event);
}

void frmUnit_NBR14522::mousePressEvent(QMouseEvent* event) {
  if (DebugMode && event->button() == Qt::RightButton) {
    if (debugMenu_ == nullptr) {
      debugMenu_ = new QMenu(this);
      debugMenu_->addAction(QStringLiteral("&Abrir arquivo"));
      debugMenu_->addAction(QStringLiteral("&Explorar pasta"));
    }
    debugMenu_->popup(event->globalPosition().toPoint());
  }
  UnitWindowFrame::mousePressEvent(event);
}

void RegisterNbr14522UnitWindow(UnitWindowHooks hooks) {
  RegisterUnitWindow(50, [hooks](std::int32_t index) -> IChildWindow_* {
    auto* window = new frmUnit_NBR14522(index, hooks);
    window->DebugEx = [](Unit_NBR14522& unit) { nbr14522::DebugEx(unit); };
    return window;
  });
}

UnitWindowHooks ProgramNbr14522WindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                           const std::function<void(Unit_&, bool, bool)>& AddClient) {
  return ProgramUnitWindowHooks(mainWindow, RemoveClient, AddClient, [](std::int32_t Page, QWidget* parent) -> QWidget* {
    if (Page == 4) return new Nbr14522ExportationPage(parent);
    return nullptr;
  });
}

}  // namespace vexor
