/*
 * Binds the facility found at a form index to a report panel and follows it through terminate and
 * reload events. SetupForm does the binding: it unregisters the event handler, looks the facility
 * up again, registers with it and hands it to the panel. Resizes pass through a zero-interval
 * timer to ResizePanels, which layoutLocked_ holds back until the first setup and again during
 * destruction. Printing goes to the panel while the reports are selected.
 */
#include "facility/ui/frmFacility.h"

#include <QFrame>
#include <QResizeEvent>

#include "facility/Facility.h"
#include "reports/ui/xPanelReports.h"
#include "ui/Controls.h"
#include "ui/MessagePresenter.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {

namespace {}  // namespace

frmFacility::frmFacility(std::int32_t FormIndex, FacilityWindowHooks hooks, QWidget* parent)
    : ChildWindowBase("frmFacility", parent), hooks_(std::move(hooks)) {
  // The parameter hides the base method of the same name, hence the qualified call.
  ChildWindowBase::FormIndex(FormIndex);
  // With this attribute off, closing hides the window and does not delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  FillWhiteBackground(*this);
  setWindowTitle(QStringLiteral("Facility"));

  // Without a presenter in the hooks the window makes its own and points hooks_.Messages at it, so
  // the code below uses one pointer in both cases.
  if (hooks_.Messages == nullptr) {
    ownMessages_ = std::make_unique<QtMessagePresenter>();
    ownMessages_->Owner = this;
    hooks_.Messages = ownMessages_.get();
  }

  selector_ = new xPanelSelector(this);
  selector_->setObjectName(QStringLiteral("xPanelSelector"));
  selector_->setGeometry(TwipsToPx(45), TwipsToPx(45), TwipsToPx(480), TwipsToPx(2400));
  connect(selector_, &xPanelSelector::Click, this, [this](std::int32_t panel) {
    if (panel == PanelId::Reports) ShowReports();
  });

  imgVerticalBar_ = new QFrame(this);
  imgVerticalBar_->setGeometry(TwipsToPx(570), 0, 2, TwipsToPx(18000));
  imgVerticalBar_->setStyleSheet(QStringLiteral("background: rgb(224, 224, 224);"));

  reports_ = new xPanelReports(*hooks_.Dialogs, this);
  reports_->setObjectName(QStringLiteral("xPanelReports"));
  reports_->move(TwipsToPx(kFacilityReportsLeft), TwipsToPx(kFacilityReportsTop));
  reports_->hide();
  reports_->SetMessagePresenter(hooks_.Messages);
  connect(reports_, &xPanelReports::EditionAttemptBlocked, this, [this] {
    (void)hooks_.Messages->Show({kOnlyConfiguredPeriods, MsgBoxStyle::Critical, "Mondrel"});
  });

  mEventHandler_ = std::make_unique<EventHandler>([this](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code == ObjectEventCode::Terminate) {
      // The facility goes away: nothing of it may be used until a reload.
      if (facility_ != nullptr) ended_ = EndedBill{facility_->Billing(), facility_->Groups()};
      // Cleared without unregistering, so that a later Withdraw does not call a facility that has
      // ended.
      facility_ = nullptr;
    } else if (code == ObjectEventCode::SettingsLoaded) {
      Reload();
    }
  });
  layoutTimer_.setSingleShot(true);
  layoutTimer_.setInterval(0);
  connect(&layoutTimer_, &QTimer::timeout, this, [this] { ResizePanels(); });

  resize(TwipsToPx(15150), TwipsToPx(8460));
  // Comes last because it uses the selector, the panel and the event handler made above.
  SetupForm(false);
}

frmFacility::~frmFacility() {
  layoutLocked_ = true;
  // The panel is a child widget, which QWidget deletes only after this body has run and the
  // members are gone, so it lets go of the facility now.
  reports_->SetDataSource(nullptr);
  Withdraw();
}

void frmFacility::Withdraw() {
  if (facility_ != nullptr) facility_->EventHandlerRemove(*mEventHandler_, EventGroupUnit);
  facility_ = nullptr;
}

void frmFacility::SetupForm(bool ReloadOnly) {
  // Registered once with the facility now at the index, never twice with one.
  Withdraw();
  facility_ = hooks_.FacilityAt ? hooks_.FacilityAt(FormIndex()) : nullptr;
  if (facility_ != nullptr) facility_->EventHandlerAdd(*mEventHandler_, EventGroupUnit);
  // Done before the HoldsPeriod check below, so that a successor is judged with any bill it took
  // over. The offer is made once: ended_ is cleared even when no facility is at the index, and a
  // later binding cannot receive the old bill.
  if (ended_ && facility_ != nullptr) (void)facility_->KeepBilling(ended_->Billing, ended_->Groups);
  ended_.reset();
  if (!ReloadOnly) {
    selector_->SetImageList(QPixmap::fromImage(PanelSelectorStrip()));
    selector_->SetPanels(PanelId::Reports);
    reports_->SetTools(ReportTool::Copy | ReportTool::Export | ReportTool::Print);
  }
  if (facility_ != nullptr) setWindowTitle(QString::fromStdString(facility_->Identification()));
  reports_->SetDataSource(facility_);
  if (ReloadOnly) {
    // Same Id, but the reload may have changed its billing periods.
    reports_->ReloadPeriods();
    // Prints, copies and exports take the bill the facility holds: reports
    // drawn from another (its row or members changed) go until processed
    // again, so that the screen never differs from the paper.
    const ReportPeriod shown = reports_->ProcessedPeriod();
    if (reports_->ReadyToPrint() && (facility_ == nullptr || !facility_->HoldsPeriod(shown.StartDate, shown.EndDate)))
      reports_->DropProcessedReports();
    return;
  }
  layoutLocked_ = false;
  // The panel is still hidden here, so this call only brings layout_ up to date; ShowReports then
  // applies the size.
  ResizePanels();
  ShowReports();
}

void frmFacility::Reload() { SetupForm(true); }

void frmFacility::ResizePanels() {
  if (layoutLocked_) return;
  // Arrange comes first in the condition, so layout_ follows the window even while the panel is
  // not visible.
  if (layout_.Arrange(width(), height()) && reports_->isVisible()) {
    const FacilityReportsSize s = layout_.ReportsSize();
    reports_->Resize(s.Width, s.Height);
  }
}

void frmFacility::resizeEvent(QResizeEvent* event) {
  ChildWindowBase::resizeEvent(event);
  if (!layoutLocked_) layoutTimer_.start();
}

void frmFacility::ShowReports() {
  const FacilityReportsSize s = layout_.ReportsSize();
  // The layout's sizes are in twips and the widget's in pixels, so they are converted for the
  // comparison only; Resize is given twips.
  if (reports_->width() != TwipsToPx(s.Width) || reports_->height() != TwipsToPx(s.Height))
    reports_->Resize(s.Width, s.Height);
  reports_->show();
  // A click on the selector leads here too; a panel that already has a source keeps it.
  if (reports_->DataSource() == nullptr && facility_ != nullptr) reports_->SetDataSource(facility_);
}

bool frmFacility::ReadyToPrint() { return selector_->SelectedPanel() == PanelId::Reports && reports_->PrintsReports(); }

void frmFacility::PrintContent() {
  if (ReadyToPrint()) reports_->PrintReports(false);
}

// The factory keeps a copy of the hooks and gives each window its own, so a presenter that one
// window makes for itself does not reach the others.
void RegisterFacilityWindow(FacilityWindowHooks hooks) {
  RegisterFacilityWindow([hooks](std::int32_t index) -> IChildWindow_* { return new frmFacility(index, hooks); });
}

}  // namespace vexor
