// The proxy credentials dialog and its caller's part.
#include "app/ui/frmSetupApplication_ServerCredentials.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "common/AppInfo.h"
#include "ui/IconAnimation.h"

namespace vexor {

namespace {

constexpr int kFrmSetupApplicationServerCredentialsMaxText = 100;

// Holds the one script shared by SetProxyCredentialsScript and ShowProxyCredentialsDialog. It is
// made on first use and returned by reference so that the setter can replace it; an empty function
// means the real dialog is shown.
std::function<void(frmSetupApplication_ServerCredentials&)>& Script() {
  static std::function<void(frmSetupApplication_ServerCredentials&)> script;
  return script;
}

}  // namespace

frmSetupApplication_ServerCredentials::frmSetupApplication_ServerCredentials(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kAppTitle.data(), static_cast<int>(kAppTitle.size())));
  setModal(true);
  // These dialogs turn their icon from the moment they load, active or not.
  new IconAnimation(this, IconAnimation::Mode::Always);

  auto* text = new QLabel(QStringLiteral("O servidor da rede corporativa está solicitando a identificação do "
                                         "usuário para permitir o acesso à Internet."),
                          this);
  text->setWordWrap(true);
  txtUser = new QLineEdit(this);
  txtPassword = new QLineEdit(this);
  txtPassword->setEchoMode(QLineEdit::Password);
  txtDomain = new QLineEdit(this);
  txtWorkstation = new QLineEdit(this);
  auto* grid = new QGridLayout;
  int row = 0;
  // The loop leaves row at 4, just below the last box, which is where "Salvar senha" goes, in the
  // column of the boxes.
  const std::pair<const char*, QLineEdit*> boxes[] = {
      {"Usuário", txtUser}, {"Senha", txtPassword}, {"Domínio", txtDomain}, {"Computador", txtWorkstation}};
  for (const auto& [caption, box] : boxes) {
    box->setMaxLength(kFrmSetupApplicationServerCredentialsMaxText);
    grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
    grid->addWidget(box, row++, 1);
  }
  chkSavePassword = new QCheckBox(QStringLiteral("Salvar senha"), this);
  chkSavePassword->setChecked(true);
  grid->addWidget(chkSavePassword, row, 1);

  cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
  cmdOk->setDefault(true);
  cmdCancel = new QPushButton(QStringLiteral("&Cancelar"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOk);
  buttons->addWidget(cmdCancel);

  auto* outer = new QVBoxLayout(this);
  outer->addWidget(text);
  outer->addLayout(grid);
  outer->addLayout(buttons);
  // At least 380 wide, and wider or higher if the layout's hint asks for more; the hint counts
  // only once the layouts are filled.
  setFixedSize(QSize(380, sizeHint().height()).expandedTo(sizeHint()));

  connect(cmdOk, &QPushButton::clicked, this, &frmSetupApplication_ServerCredentials::OkClicked);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The only place that clears cancel_, which starts as true. Every other way out leaves it set and
// taken_ at its defaults, so the values must be stored before accept ends the modal run.
void frmSetupApplication_ServerCredentials::OkClicked() {
  taken_.UserName = txtUser->text().toStdString();
  taken_.Password = txtPassword->text().toStdString();
  taken_.Domain = txtDomain->text().toStdString();
  taken_.Workstation = txtWorkstation->text().toStdString();
  taken_.SavePassword = chkSavePassword->isChecked();
  cancel_ = false;
  accept();
}

// Replaces the script for all later calls; passing an empty function brings the modal dialog back.
void SetProxyCredentialsScript(std::function<void(frmSetupApplication_ServerCredentials&)> script) {
  Script() = std::move(script);
}

// Presets the four texts only: SavePassword of `current` is not passed on, so "Salvar senha"
// starts ticked each time.
std::optional<ProxyCredentials> ShowProxyCredentialsDialog(QWidget* owner, const ProxyCredentials& current) {
  frmSetupApplication_ServerCredentials dialog(owner);
  dialog.ProxyServerUserName(current.UserName);
  dialog.ProxyServerPassword(current.Password);
  dialog.ProxyServerDomain(current.Domain);
  dialog.ProxyServerWorkstation(current.Workstation);
  if (Script()) {
    Script()(dialog);
  } else {
    dialog.exec();
  }
  // Asks the dialog's own flag and not the result of exec, because a script answers without exec
  // being run.
  if (dialog.Cancel()) return std::nullopt;
  // Taken refers into the local dialog; the optional holds a copy, which outlives it.
  return dialog.Taken();
}

}  // namespace vexor
