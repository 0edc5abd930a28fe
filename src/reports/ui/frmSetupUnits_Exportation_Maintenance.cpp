/*
 * Builds and runs a modeless dialog that empties the ticked exportation folders of one unit or
 * exports its data into them again. The unit type, unit id and environment must be set before
 * ShowForm, which builds the model from them and adds the folder rows below the root row made by
 * the constructor. The model decides which rows are ticked and enabled: clicks go to it and the
 * boxes are redrawn from its answer. Cleaning and exporting ask first, run with the window
 * disabled and end in a message chosen from the outcome. Closing hides the dialog and raises
 * Unload.
 */
#include "reports/ui/frmSetupUnits_Exportation_Maintenance.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QStyle>
#include <QWindow>

#include "platform/DesktopOpen.h"
#include "platform/SystemFolders.h"
#include "platform/TextMeasure.h"
#include "platform/WindowHelpers.h"
#include "platform/moduleFileIO.h"
#include "reports/ui/DialogTwips.h"
#include "ui/Controls.h"
#include "ui/IconAnimation.h"
#include "ui/MessagePresenter.h"
#include "ui/ScreenFit.h"

namespace vexor {

namespace {

// Both sizes are in twips, 15 to a pixel: 6450 by 3900 gives a client area of 430 by 260 pixels.
constexpr int kMaintenanceClientWidth = 6450;
constexpr int kMaintenanceClientHeight = 3900;

}  // namespace

frmSetupUnits_Exportation_Maintenance::frmSetupUnits_Exportation_Maintenance(IMessagePresenter_* messages,
                                                                             QWidget* parent)
    : QDialog(parent),
      messages_(messages),
      env_(ExportationEnvironment::Program()),
      openFolder_(OpenWithDefaultProgram) {
  if (messages_ == nullptr) {
    auto own = std::make_unique<QtMessagePresenter>();
    own->Owner = this;
    // The raw pointer is taken before the move. Moving the unique_ptr leaves the presenter where
    // it is, so messages_ stays valid as long as ownMessages_ holds it.
    messages_ = own.get();
    ownMessages_ = std::move(own);
  }
  setObjectName(QStringLiteral("frmSetupUnits_Exportation_Maintenance"));
  setWindowTitle(QStringLiteral("Manutenção de pastas de exportação"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  setFont(DesignFont("Tahoma", 8));
  FillWhiteBackground(*this);

  page_ = new QWidget(this);
  auto* title = new QLabel(QStringLiteral("Limpeza de pastas e exportação de dados"), page_);
  title->setObjectName(QStringLiteral("lblGeneral"));
  title->move(TwipsToPx(135), TwipsToPx(150));
  title->adjustSize();
  AddLine(page_, 135, 6315, 435);

  // The root folder is row 0 and exists from construction on; LoadFolderList adds the others
  // behind it, starting at 1, so an index into rows_ is also the model's row number.
  Row root;
  root.box = new QCheckBox(QStringLiteral("Pasta de exportação raiz"), page_);
  root.box->setObjectName(QStringLiteral("chkGeneral_0"));
  // Wider than the design's 2085 twips where this desktop's caption needs
  // it; the link keeps 15 twips past the box.
  root.box->setGeometry(TwipsToPx(135), TwipsToPx(585), std::max(TwipsToPx(2085), root.box->sizeHint().width()),
                        TwipsToPx(255));
  root.link = new xHyperlink(page_);
  root.link->setObjectName(QStringLiteral("xHyperlink_0"));
  root.link->Caption("");
  root.link->ShowIcon(true);
  root.link->move(root.box->x() + root.box->width() + 1, TwipsToPx(585));
  connect(root.box, &QCheckBox::clicked, this, [this] { BoxClicked(0); });
  connect(root.link, &xHyperlink::Click, this, [this] { OpenLink(0); });
  rows_.push_back(root);

  imgWarning_ = new QLabel(page_);
  imgWarning_->setObjectName(QStringLiteral("imgWarning"));
  imgWarning_->setGeometry(TwipsToPx(195), TwipsToPx(2760), TwipsToPx(240), TwipsToPx(240));
  imgWarning_->setPixmap(
      QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(TwipsToPx(240), TwipsToPx(240)));
  imgWarning_->hide();
  lblWarning_ = new QLabel(
      QStringLiteral("Atenção! As novas configurações de exportação ainda não entraram em vigor."), page_);
  lblWarning_->setObjectName(QStringLiteral("lblWarning"));
  lblWarning_->move(TwipsToPx(525), TwipsToPx(2820));
  lblWarning_->adjustSize();
  lblWarning_->hide();
  AddLine(page_, 135, 6315, 3120);

  // The order fixes the indexes used for the connections below and by cmdGeneral.
  const struct {
    const char* caption;
    int x, y;
  } buttons[] = {{"&Limpar", 3360, 3390}, {"&Exportar", 4380, 3390}, {"&Fechar", 5400, 3390}, {"Aj&uda", 120, 3330}};
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i] = new QPushButton(QString::fromUtf8(buttons[i].caption), page_);
    buttons_[i]->setObjectName(QStringLiteral("cmdGeneral_%1").arg(i));
    buttons_[i]->setGeometry(TwipsToPx(buttons[i].x), TwipsToPx(buttons[i].y), TwipsToPx(915), TwipsToPx(375));
    // Qt makes an auto-default button the default one while it has the focus. With that off, Enter
    // keeps meaning "&Fechar" even when the focus is on "&Limpar" or "&Exportar".
    buttons_[i]->setAutoDefault(false);
  }
  // Cleaning and exporting stay off until BoxClicked learns from the model that the ticks allow
  // them.
  buttons_[0]->setEnabled(false);
  buttons_[1]->setEnabled(false);
  buttons_[3]->setEnabled(false);
  buttons_[2]->setDefault(true);
  connect(buttons_[0], &QPushButton::clicked, this, &frmSetupUnits_Exportation_Maintenance::Clean);
  connect(buttons_[1], &QPushButton::clicked, this, &frmSetupUnits_Exportation_Maintenance::Export);
  connect(buttons_[2], &QPushButton::clicked, this, &QWidget::close);

  // The timer repeats, and WarningTick changes its interval on each tick to give the icon unequal
  // on and off times.
  tmrWarning_.setSingleShot(false);
  connect(&tmrWarning_, &QTimer::timeout, this, &frmSetupUnits_Exportation_Maintenance::WarningTick);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page_);
  FitFixedWindow(this, QSize(TwipsToPx(kMaintenanceClientWidth), TwipsToPx(kMaintenanceClientHeight)), page_);
  animation_ = new IconAnimation(this, IconAnimation::Mode::Always);
}

// Defined here, where QtMessagePresenter is a complete type: the header only declares it, and the
// unique_ptr that owns it needs the full type to delete it.
frmSetupUnits_Exportation_Maintenance::~frmSetupUnits_Exportation_Maintenance() = default;

// The running timer is itself the state that the getter reports, so it must start and stop
// together with the labels.
void frmSetupUnits_Exportation_Maintenance::WarningMessageEnabled(bool enabled) {
  imgWarning_->setVisible(enabled);
  lblWarning_->setVisible(enabled);
  if (enabled) {
    tmrWarning_.start(500);
  } else {
    tmrWarning_.stop();
  }
}

// Only the icon blinks; the text stays. Switched on at 0 ms, the icon goes at 500, is back 700 ms
// later at 1200 and goes again 1000 ms after that, at 2200.
void frmSetupUnits_Exportation_Maintenance::WarningTick() {
  const bool hide = imgWarning_->isVisible();
  imgWarning_->setVisible(!hide);
  tmrWarning_.setInterval(hide ? 700 : 1000);
}

void frmSetupUnits_Exportation_Maintenance::ShowForm(QWidget* OwnerForm) {
  // setParent without flags would turn the dialog into a plain child widget inside the owner;
  // passing the present flags keeps it a window of its own.
  if (OwnerForm != nullptr && parentWidget() != OwnerForm) setParent(OwnerForm, windowFlags());
  LoadFolderList();
  const QRect area = AvailableScreenArea(this);
  // Half of the window's size, with the reserve for its frame added, is taken off the centre of
  // the screen area, which gives the top left corner of a centred window.
  MoveOntoScreen(this, area.center() - QPoint((width() + kWindowFrameReserve.width()) / 2,
                                              (height() + kWindowFrameReserve.height()) / 2));
  show();
  buttons_[2]->setFocus();
  // The refusal is told after show, so that the box comes up over a dialog already on screen.
  if (!model_->RefusalMessage().empty())
    messages_->Show({model_->RefusalMessage(), MsgBoxStyle::OkOnly | MsgBoxStyle::Critical, "Mondrel"});
}

void frmSetupUnits_Exportation_Maintenance::LoadFolderList() {
  model_ = std::make_unique<ExportationMaintenanceModel>(unitType_, unitId_, env_);
  const QFontMetrics metrics(font());
  for (std::size_t i = 1; i < model_->RowCount(); ++i) {
    Row row;
    row.box = new QCheckBox(Q(model_->Row(i).Caption), page_);
    row.box->setObjectName(QStringLiteral("chkGeneral_%1").arg(i));
    // The wider of two measures wins, the caption's text plus 330 twips (22 pixels) and the
    // style's own hint, so that a long folder caption is not cut off. The result is in pixels,
    // unlike the design values.
    const int width =
        std::max(metrics.horizontalAdvance(Q(model_->Row(i).Caption)) + TwipsToPx(330), row.box->sizeHint().width());
    // Rows are 300 twips apart: row 1 is at 885 twips, or 59 pixels, one step below the root row
    // at 585.
    const int top = TwipsToPx(585 + 300 * static_cast<int>(i));
    row.box->setGeometry(TwipsToPx(405), top, width, TwipsToPx(255));
    row.link = new xHyperlink(page_);
    row.link->setObjectName(QStringLiteral("xHyperlink_%1").arg(i));
    row.link->Caption("");
    row.link->ShowIcon(true);
    // 15 twips right of the box, whose left edge is 405.
    row.link->move(width + TwipsToPx(420), top);
    const int index = static_cast<int>(i);
    connect(row.box, &QCheckBox::clicked, this, [this, index] { BoxClicked(index); });
    connect(row.link, &xHyperlink::Click, this, [this, index] { OpenLink(index); });
    row.box->show();
    row.link->show();
    rows_.push_back(row);
  }
  // Starts at 0 to take in the root row, which was made before there was a model to say whether it
  // is enabled.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    rows_[i].box->setEnabled(model_->RowEnabled(i));
    rows_[i].link->setEnabled(model_->RowEnabled(i));
  }
}

void frmSetupUnits_Exportation_Maintenance::BoxClicked(int row) {
  if (guard_ || !model_) return;
  guard_ = true;
  model_->SetChecked(static_cast<std::size_t>(row), rows_[static_cast<std::size_t>(row)].box->isChecked());
  // One tick may change other rows in the model, so every box is read back, not just the clicked
  // one. guard_ turns away a nested call while this goes on.
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].box->setChecked(model_->Checked(i));
  buttons_[0]->setEnabled(model_->ActionsEnabled());
  buttons_[1]->setEnabled(model_->ActionsEnabled());
  guard_ = false;
}

void frmSetupUnits_Exportation_Maintenance::OpenLink(int row) {
  if (!model_) return;
  // Without a folder from the model the click does nothing. An empty opener counts as a failure to
  // open, just like one that returns false.
  if (const std::optional<std::string> folder = model_->FolderToOpen(static_cast<std::size_t>(row))) {
    if (!openFolder_ || !openFolder_(*folder))
      messages_->Show({FolderNotOpenedMessage(*folder), MsgBoxStyle::OkOnly | MsgBoxStyle::Exclamation, "Mondrel"});
  }
}

void frmSetupUnits_Exportation_Maintenance::Clean() {
  if (!model_ || !model_->ActionsEnabled()) return;
  if (messages_->Show({model_->CleanQuestion(), MsgBoxStyle::OkCancel | MsgBoxStyle::Exclamation, "Mondrel"}) !=
      kAnswerOk)
    return;
  Busy(true);
  const ExportationMaintenanceModel::Outcome outcome = model_->Clean();
  // The window takes input again before the outcome is shown, since the message box may be owned
  // by it.
  Busy(false);
  ShowOutcome(outcome);
}

void frmSetupUnits_Exportation_Maintenance::Export() {
  if (!model_ || !model_->ActionsEnabled()) return;
  if (messages_->Show({std::string(ExportationMaintenanceModel::ExportQuestion()),
                       MsgBoxStyle::OkCancel | MsgBoxStyle::Exclamation, "Mondrel"}) != kAnswerOk)
    return;
  Busy(true);
  const ExportationMaintenanceModel::Outcome outcome = model_->Export();
  Busy(false);
  ShowOutcome(outcome);
}

void frmSetupUnits_Exportation_Maintenance::ShowOutcome(const ExportationMaintenanceModel::Outcome& outcome) {
  // Ok is tested first and wins; of the failures, one that wrote nothing gets the milder
  // exclamation icon and the others the critical one.
  const std::int32_t icon = outcome.Ok               ? MsgBoxStyle::Information
                           : outcome.NothingWritten ? MsgBoxStyle::Exclamation
                                                    : MsgBoxStyle::Critical;
  messages_->Show({outcome.Message, MsgBoxStyle::OkOnly | icon, "Mondrel"});
}

void frmSetupUnits_Exportation_Maintenance::Busy(bool busy) {
  SetWindowWaitCursor(windowHandle(), busy ? 1 : 0);
  setEnabled(!busy);
}

// Escape reaches a QDialog as reject, which by default hides it without a close event. Going
// through close makes Escape raise Unload too.
void frmSetupUnits_Exportation_Maintenance::reject() { close(); }

void frmSetupUnits_Exportation_Maintenance::closeEvent(QCloseEvent* event) {
  // The base closeEvent is not called: QDialog's version calls reject, which here leads back to
  // close.
  event->accept();
  if (unloaded_) return;
  // Set before hide and the signal, so that a close arriving during either returns above and
  // Unload is raised once for the object's life.
  unloaded_ = true;
  tmrWarning_.stop();
  hide();
  Q_EMIT Unload();
}

}  // namespace vexor

