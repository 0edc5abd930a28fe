/*
 * Builds and runs three small modal dialogs that share one base for size, modality and closing. A
 * caller creates one and shows it without waiting; the answer goes into a member, and Unload is
 * raised while the dialog still exists, so the caller reads the answer at that moment. Closing
 * through a button and through the title bar both lead to the same Unloading hook and the same
 * single signal. The clock dialog also works while open: it refreshes its dates on a timer and
 * sends SetDate at each valid Apply.
 */
#include "units/vexor/device_setup/ui/frmSetupUnits_Vexor_Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "common/AppInfo.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "ui/Controls.h"
#include "ui/IconAnimation.h"
#include "units/vexor/device_setup/ui/SetupMessageBox.h"

namespace vexor {

namespace {

QPixmap StandardPicture(QWidget* w, QStyle::StandardPixmap which) {
  return w->style()->standardIcon(which).pixmap(32, 32);
}
}  // namespace

// The animation is a child of the dialog and needs no deletion of its own. WA_DeleteOnClose makes
// the dialog destroy itself after closing, so pointers kept elsewhere must be guarded and results
// read no later than Unload.
SetupDialogBase::SetupDialogBase(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  // The dialogs turn their icon from the moment they load, active or not.
  new IconAnimation(this, IconAnimation::Mode::Always);
  FillWhiteBackground(*this);
  setAttribute(Qt::WA_DeleteOnClose);
}

// The size is frozen at what the layout asks for now, so texts that decide the height must be set
// before the call. Modality is set ahead of show() because a change has no effect on a window
// already visible. Unlike exec(), this returns at once.
void SetupDialogBase::ShowModal() {
  adjustSize();
  setFixedSize(size());
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  setWindowModality(Qt::ApplicationModal);
  show();
}

// The button handlers end here. The flag is set before the hook and the signal, so a listener that
// closes the dialog again from within Unload does not raise it twice.
void SetupDialogBase::done(int r) {
  if (!unloaded_) {
    unloaded_ = true;
    Unloading();
    Q_EMIT Unload();
  }
  QDialog::done(r);
}

// QDialog::closeEvent rejects a visible dialog, which comes back through done(); with unloaded_
// already set, that second pass skips the hook and the signal.
void SetupDialogBase::closeEvent(QCloseEvent* event) {
  if (!unloaded_) {
    unloaded_ = true;
    Unloading();
    Q_EMIT Unload();
  }
  QDialog::closeEvent(event);
}

frmSetupUnits_Vexor_Warning::frmSetupUnits_Vexor_Warning(QWidget* owner)
    : SetupDialogBase(owner),
      icon_(new QLabel(this)),
      text_(new QLabel(this)),
      yes_(new QPushButton(QStringLiteral("Sim"), this)),
      no_(new QPushButton(QStringLiteral("&Não"), this)) {
  setWindowTitle(QStringLiteral("Atenção!"));
  text_->setWordWrap(true);
  text_->setFixedWidth(TwipsToPx(5400));
  icon_->setFixedSize(40, 40);
  icon_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  auto* grid = new QGridLayout(this);
  grid->addWidget(icon_, 0, 0, Qt::AlignTop);
  grid->addWidget(text_, 0, 1, 1, 2);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(yes_);
  row->addWidget(no_);
  grid->addLayout(row, 1, 0, 1, 3);
  // With autoDefault off on both buttons, Enter does not pick an answer to a question about losing
  // memory.
  yes_->setAutoDefault(false);
  no_->setAutoDefault(false);
  // Escape answers "&Não".
  connect(yes_, &QPushButton::clicked, this, [this] {
    // Stored before done(), which raises Unload and lets listeners read the response. Sim gives 6,
    // Não gives 7, and closing by the title bar leaves the initial 0.
    userResponse_ = 6;
    done(QDialog::Accepted);
  });
  connect(no_, &QPushButton::clicked, this, [this] {
    userResponse_ = 7;
    done(QDialog::Rejected);
  });
}

void frmSetupUnits_Vexor_Warning::ShowForm(std::int32_t WarningMsg) {
  warningMessage_ = WarningMsg;
  static const char* const kText[] = {
      "Esta operação irá testar toda a memória de massa da unidade. Se a memória estiver danificada, a unidade "
      "remota não responderá até ser reinicializada manualmente.",
      "Esta operação irá APAGAR toda a memória de massa da unidade de forma irreversível e carregar as "
      "configurações de fábrica.",
      "Esta operação irá APAGAR toda a memória de massa da unidade de forma irreversível."};
  static const char* const kQuestion[] = {"Você deseja continuar com esta operação?",
                                          "Você tem certeza que deseja continuar com esta operação?",
                                          "Você tem certeza que deseja continuar com esta operação?"};
  // Guards the two array lookups. For another number the texts stay empty and no icon is set, yet
  // the dialog is still shown and WarningMessage() returns that number.
  if (WarningMsg >= 0 && WarningMsg <= 2) {
    text_->setText(QString::fromUtf8(kText[WarningMsg]) + QStringLiteral("\r\n\n") +
                   QString::fromUtf8(kQuestion[WarningMsg]));
    iconKey_ = WarningMsg == 0 ? QStringLiteral("ExclamationIcon") : QStringLiteral("WarningIcon");
    icon_->setPixmap(StandardPicture(this, WarningMsg == 0 ? QStyle::SP_MessageBoxWarning
                                                           : QStyle::SP_MessageBoxCritical));
  }
  ShowModal();
}

// QDialog's own Escape handling would reject without passing through the button and leave the
// response at 0; the click records 7.
void frmSetupUnits_Vexor_Warning::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    no_->click();
    return;
  }
  SetupDialogBase::keyPressEvent(event);
}

QString frmSetupUnits_Vexor_Warning::Text() const { return text_->text(); }

frmSetupUnits_Vexor_SetupClock::frmSetupUnits_Vexor_SetupClock(QWidget* owner)
    : SetupDialogBase(owner),
      unitDate_(new QLabel(this)),
      newDate_(new QLineEdit(this)),
      systemDate_(new QCheckBox(QStringLiteral("Adotar a data do Sistema Operacional"), this)),
      apply_(new QPushButton(QStringLiteral("&Aplicar"), this)),
      close_(new QPushButton(QStringLiteral("&Fechar"), this)) {
  setWindowTitle(QStringLiteral("Ajuste do relógio"));
  const QString green = QStringLiteral("color: rgb(0, 96, 0);");
  unitDate_->setStyleSheet(green);
  // The unit's date may still be empty when ShowModal fixes the size, so room for it is reserved
  // here.
  unitDate_->setMinimumWidth(TwipsToPx(4200));
  newDate_->setStyleSheet(green);
  newDate_->setAlignment(Qt::AlignCenter);
  // Matches the ticked box: the field takes typing only while the system date is not adopted,
  // otherwise Tick would overwrite it.
  newDate_->setEnabled(false);
  systemDate_->setChecked(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Data atual"), this), 0, 0);
  grid->addWidget(unitDate_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Nova data"), this), 1, 0);
  grid->addWidget(newDate_, 1, 1);
  grid->addWidget(systemDate_, 2, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(apply_);
  row->addWidget(close_);
  grid->addLayout(row, 3, 0, 1, 2);
  apply_->setDefault(true);
  connect(systemDate_, &QCheckBox::clicked, this, [this] { newDate_->setEnabled(!systemDate_->isChecked()); });
  connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(close_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_.start(kTimerMs);
  // Fills the new date at once instead of after the first 333 ms.
  Tick();
}

// Polls instead of being told: setCurrentUnitDate only stores the text, and the label follows at
// the next tick. The new date follows the clock while the box is ticked; a date being typed is
// left alone.
void frmSetupUnits_Vexor_SetupClock::Tick() {
  if (currentUnitDate_ != shownUnitDate_) {
    shownUnitDate_ = currentUnitDate_;
    unitDate_->setText(currentUnitDate_);
  }
  if (systemDate_->isChecked()) {
    const QString now = QString::fromStdString(FormatGeneralDate(vexor::Now()));
    if (newDate_->text() != now) newDate_->setText(now);
  }
}

// Leaves the dialog open, so several dates can be sent in turn. With the box ticked, when stays 0,
// the value that stands for the system's time at sending.
void frmSetupUnits_Vexor_SetupClock::OnApply() {
  double when = 0;
  if (!systemDate_->isChecked()) {
    const std::optional<double> typed = ReadLocaleDate(newDate_->text().toStdString());
    // The unit keeps the year in two digits: only 2000 to 2099 can be sent.
    const int year = typed ? SplitDate(*typed).year : 0;
    if (!typed || year < 2000 || year > 2099) {
      Q_EMIT InvalidDate();
      ShowSetupBox(this, QMessageBox::Warning,
                   QStringLiteral("A data fornecida não é válida. Por favor, tente novamente."), QMessageBox::Ok,
                   QMessageBox::Ok);
      return;
    }
    when = *typed;
  }
  Q_EMIT SetDate(when);
  // Shown again at the next unit date that differs from the last one shown.
  unitDate_->clear();
}

frmSetupUnits_Vexor_ActivePortInfo::frmSetupUnits_Vexor_ActivePortInfo(QWidget* owner)
    : SetupDialogBase(owner),
      text_(new QLabel(this)),
      rs232_(new QPushButton(QStringLiteral("RS&232"), this)),
      rs485_(new QPushButton(QStringLiteral("RS&485"), this)) {
  setWindowTitle(QStringLiteral("Conexão com a unidade remota"));
  auto* picture = new QLabel(this);
  picture->setPixmap(StandardPicture(this, QStyle::SP_MessageBoxQuestion));
  text_->setText(QStringLiteral("O Mondrel está acessando a unidade remota por qual porta de comunicação?\r\n"));
  text_->setWordWrap(true);
  text_->setFixedWidth(TwipsToPx(4500));
  auto* grid = new QGridLayout(this);
  grid->addWidget(picture, 0, 0, Qt::AlignTop);
  grid->addWidget(text_, 0, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(rs232_);
  row->addWidget(rs485_);
  grid->addLayout(row, 1, 0, 1, 2);
  connect(rs232_, &QPushButton::clicked, this, [this] {
    // Must come before done(): the Unloading hook turns a port still at 0 into 1, so closing
    // without a choice counts as RS232, while 2 set here survives.
    activePort_ = 1;
    done(QDialog::Accepted);
  });
  connect(rs485_, &QPushButton::clicked, this, [this] {
    activePort_ = 2;
    done(QDialog::Accepted);
  });
}

QString frmSetupUnits_Vexor_ActivePortInfo::Text() const { return text_->text(); }

}  // namespace vexor
