// The proxy settings dialog.
#include "app/ui/frmSetupApplication_ServerAdvanced.h"

#include <pwd.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSysInfo>
#include <QVBoxLayout>

#include "app/ui/WindowText.h"
#include "ui/IconAnimation.h"

namespace vexor {

namespace {

// Length limit for all six boxes. QLineEdit cuts text set by code to it as well, so Fill and
// "&Padrão" are bound by it too. The port's range is a separate matter, settled in PortEdited.
constexpr int kMaxText = 100;

QLabel* SectionTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

std::string S(const QLineEdit* e) { return e->text().toStdString(); }

}  // namespace

// Looks up the effective user of the process. getpwuid hands back storage it reuses, so the name
// is copied into the returned string at once. A user without an entry gives an empty string, which
// DefaultClicked takes as "leave the box alone".
std::string SystemLoginName() {
  if (const struct passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) {
    return pw->pw_name;
  }
  return {};
}

std::string SystemComputerName() { return QSysInfo::machineHostName().toStdString(); }

// Builds the controls with their start values; the caller's values come afterwards through Fill or
// the single properties. The signals are connected last, so nothing set while building reaches the
// slots.
frmSetupApplication_ServerAdvanced::frmSetupApplication_ServerAdvanced(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Configurações avançadas do Servidor"));
  setModal(true);
  // These dialogs turn their icon from the moment they load, active or not.
  new IconAnimation(this, IconAnimation::Mode::Always);

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(SectionTitle(QStringLiteral("Servidor Proxy"), this), row++, 0, 1, 4);
  chkProxy = new QCheckBox(QStringLiteral("Conexão via Proxy"), this);
  chkProxy->setChecked(true);
  grid->addWidget(chkProxy, row++, 0, 1, 4);
  txtAddress = new QLineEdit(this);
  txtPort = new QLineEdit(QStringLiteral("80"), this);
  txtPort->setMaximumWidth(70);
  grid->addWidget(new QLabel(QStringLiteral("Endereço"), this), row, 0);
  grid->addWidget(txtAddress, row, 1);
  grid->addWidget(new QLabel(QStringLiteral("Porta"), this), row, 2);
  grid->addWidget(txtPort, row++, 3);
  grid->addWidget(SectionTitle(QStringLiteral("Credenciais do usuário"), this), row++, 0, 1, 4);
  txtUser = new QLineEdit(this);
  txtPassword = new QLineEdit(this);
  txtPassword->setEchoMode(QLineEdit::Password);
  txtDomain = new QLineEdit(this);
  txtWorkstation = new QLineEdit(this);
  // Caption and box share a row, and only the box's call moves on to the next. The titles, the
  // check box and the address line use rows 0 to 3, so these four take rows 4 to 7.
  const std::pair<const char*, QLineEdit*> boxes[] = {
      {"Usuário", txtUser}, {"Senha", txtPassword}, {"Domínio", txtDomain}, {"Computador", txtWorkstation}};
  for (const auto& [caption, box] : boxes) {
    grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
    grid->addWidget(box, row++, 1, 1, 3);
  }
  for (QLineEdit* e : {txtAddress, txtPort, txtUser, txtPassword, txtDomain, txtWorkstation}) e->setMaxLength(kMaxText);

  cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
  cmdOk->setDefault(true);
  cmdCancel = new QPushButton(QStringLiteral("&Cancelar"), this);
  cmdDefault = new QPushButton(QStringLiteral("&Padrão"), this);
  cmdHelp = new QPushButton(QStringLiteral("Aj&uda"), this);
  cmdHelp->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cmdDefault);
  buttons->addStretch();
  for (QPushButton* b : {cmdOk, cmdCancel, cmdHelp}) buttons->addWidget(b);

  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addSpacing(8);
  outer->addLayout(buttons);
  // Needs the finished layouts, as the size comes from their hint. The width is at least 420 and
  // the height stays as hinted: a hint of 350 x 300 gives 420 x 300.
  setFixedSize(sizeHint().expandedTo(QSize(420, 0)));

  connect(chkProxy, &QCheckBox::toggled, this, &frmSetupApplication_ServerAdvanced::ProxyToggled);
  connect(txtPort, &QLineEdit::editingFinished, this, &frmSetupApplication_ServerAdvanced::PortEdited);
  connect(cmdOk, &QPushButton::clicked, this, &frmSetupApplication_ServerAdvanced::OkClicked);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdDefault, &QPushButton::clicked, this, &frmSetupApplication_ServerAdvanced::DefaultClicked);
  // The check box was ticked before its signal was connected, so the first state of the address
  // and port boxes is applied by hand.
  ProxyToggled(true);
}

// Greys out address and port only; the credentials stay editable without a proxy. The colour is
// read from the dialog's palette because the box's own Base colour is the one being replaced here.
void frmSetupApplication_ServerAdvanced::ProxyToggled(bool on) {
  for (QLineEdit* e : {txtAddress, txtPort}) {
    e->setEnabled(on);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, palette().color(on ? QPalette::Base : QPalette::Button));
    e->setPalette(p);
  }
}

// setChecked raises toggled only when the state changes, so the boxes are also set directly. When
// both happen, the second call just repeats the same state.
void frmSetupApplication_ServerAdvanced::ProxyServerEnabled(bool v) {
  chkProxy->setChecked(v);
  ProxyToggled(v);
}
void frmSetupApplication_ServerAdvanced::ProxyServerIP(const std::string& v) { txtAddress->setText(Q(v)); }
// setText does not raise editingFinished, so port_ has to be written here along with the text. No
// range is checked: the caller must pass a usable port.
void frmSetupApplication_ServerAdvanced::ProxyServerPort(std::int32_t v) {
  port_ = v;
  txtPort->setText(QString::number(v));
}
void frmSetupApplication_ServerAdvanced::UserName(const std::string& v) { txtUser->setText(Q(v)); }
void frmSetupApplication_ServerAdvanced::Password(const std::string& v) { txtPassword->setText(Q(v)); }
void frmSetupApplication_ServerAdvanced::Domain(const std::string& v) { txtDomain->setText(Q(v)); }
void frmSetupApplication_ServerAdvanced::Workstation(const std::string& v) { txtWorkstation->setText(Q(v)); }

// Writes the boxes and port_, not taken_. Until "&Ok" the text properties therefore still read as
// their defaults, while the port already reads as filled.
void frmSetupApplication_ServerAdvanced::Fill(const ProxyCopies& c) {
  ProxyServerEnabled(c.Enabled);
  ProxyServerIP(c.IP);
  ProxyServerPort(c.Port);
  UserName(c.UserName);
  Password(c.Password);
  Domain(c.Domain);
  Workstation(c.Workstation);
}

// The port comes from port_, which follows the box before "&Ok" too; the other values are those
// stored by OkClicked.
ProxyCopies frmSetupApplication_ServerAdvanced::Taken() const {
  ProxyCopies c = taken_;
  c.Port = port_;
  return c;
}

// port_ holds the last accepted port. An entry that ProxyPortFrom turns down puts it back in the
// box: with port_ at 80, the box shows 80 again.
void frmSetupApplication_ServerAdvanced::PortEdited() {
  if (const std::optional<std::int32_t> port = ProxyPortFrom(txtPort->text().toStdString())) {
    port_ = *port;
  } else {
    txtPort->setText(QString::number(port_));
  }
}

void frmSetupApplication_ServerAdvanced::OkClicked() {
  // "&Ok" by the Enter key leaves the port box without losing its focus.
  PortEdited();
  taken_.Enabled = chkProxy->isChecked();
  taken_.IP = S(txtAddress);
  taken_.UserName = S(txtUser);
  taken_.Password = S(txtPassword);
  taken_.Domain = S(txtDomain);
  taken_.Workstation = S(txtWorkstation);
  taken_.Port = port_;
  // Tells that "&Ok" was pressed, even when no value differs from what Fill brought.
  settingsChanged_ = true;
  accept();
}

// Changes the boxes and port_ but not taken_, so the new entries still need "&Ok". Password and
// domain are left as they are.
void frmSetupApplication_ServerAdvanced::DefaultClicked() {
  const ProxySettings proxy = SystemProxy ? SystemProxy() : ReadIEProxySettings();
  ProxyServerEnabled(proxy.Enabled);
  txtAddress->setText(Q(proxy.Host));
  // A port outside 1 to 65535 keeps the present one: 0 from the system leaves 80 at 80. The host
  // has no such test, so an empty one clears the address.
  if (proxy.Port >= 1 && proxy.Port <= 65535) ProxyServerPort(proxy.Port);
  const std::string login = LoginName ? LoginName() : SystemLoginName();
  if (!login.empty()) txtUser->setText(Q(login));
  const std::string computer = ComputerName ? ComputerName() : SystemComputerName();
  if (!computer.empty()) txtWorkstation->setText(Q(computer));
}

}  // namespace vexor
