// The system settings window.
#include "app/ui/frmSetupApplication.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QComboBox>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "app/ui/WindowText.h"
#include "app/ui/frmSetupApplication_ServerAdvanced.h"
#include "comm/SerialPortPath.h"
#include "comm/ui/SerialDevicePicker.h"
#include "common/AppInfo.h"
#include "common/PortNumberText.h"
#include "platform/DesktopOpen.h"
#include "platform/SystemFolders.h"
#include "ui/ChildWindow.h"
#include "ui/Controls.h"
#include "ui/IconAnimation.h"
#include "ui/classEventsManager.h"

namespace vexor {

namespace {

// The page of each tree position (2 and 3 share the servers page).
constexpr std::array<int, 8> kPageOf = {0, 1, 1, 2, 3, 4, 5, 6};

// Runs the dialog modally on its own data. copies is written only if the dialog reports a change,
// so on false the caller's values are untouched.
bool RunProxyDialog(QWidget* owner, ProxyCopies& copies) {
  frmSetupApplication_ServerAdvanced dialog(owner);
  dialog.Fill(copies);
  dialog.exec();
  if (!dialog.SettingsChanged()) return false;
  copies = dialog.Taken();
  return true;
}

QLabel* Paragraph(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  return label;
}

}  // namespace

// Loads the settings into values_, builds the pages and then the tree that switches between them.
// The window has no Qt parent: owner serves only to place it, and the window deletes itself on
// close.
frmSetupApplication::frmSetupApplication(std::string programPath, QWidget* owner)
    : QWidget(nullptr, Qt::Window), programPath_(std::move(programPath)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Configurações do Mondrel"));
  new IconAnimation(this);
  classEventsManager& events = GlobalEventsManager();
  // The window follows the program's hidden mode; hiding does not close it, so edits not yet saved
  // survive.
  connect(&events, &classEventsManager::HiddenModeOn, this, &QWidget::hide);
  connect(&events, &classEventsManager::HiddenModeOff, this, &QWidget::show);

  // Must come before the pages are built: the startup and update panels read values_ while they
  // are made.
  values_ = LoadSetupApplication(AppSettings, programPath_, kVersionText);
  // Held in a replaceable function, so the proxy button does not depend on a real dialog.
  ProxyDialog = [this](ProxyCopies& copies) { return RunProxyDialog(this, copies); };

  tvwPanels = new QTreeWidget(this);
  tvwPanels->setHeaderLabel(QStringLiteral(" Configurações "));
  tvwPanels->setFixedWidth(170);
  lblTitle = new QLabel(this);
  QFont bold = lblTitle->font();
  bold.setBold(true);
  lblTitle->setFont(bold);
  lblTitle->setFrameShape(QFrame::StyledPanel);
  lblTitle->setAutoFillBackground(true);
  panels = new QStackedWidget(this);
  // The places in pages_ are the numbers kPageOf refers to; moving a page here means changing that
  // table.
  pages_[0] = BuildTextPanel(
      QStringLiteral("Para verificar ou alterar as configurações do Sistema, selecione os itens da lista ao lado."));
  pages_[1] = BuildServerPanel();
  pages_[2] = BuildStartupPanel();
  pages_[3] = BuildFoldersPanel();
  pages_[4] = BuildUpdatePanel();
  pages_[5] = BuildBackupPanel();
  pages_[6] = BuildSerialPanel();
  for (QWidget* page : pages_) panels->addWidget(page);

  cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
  cmdCancel = new QPushButton(QStringLiteral("&Cancelar"), this);
  cmdHelp = new QPushButton(QStringLiteral("Aj&uda"), this);
  // No action: shown, never enabled.
  cmdHelp->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {cmdOk, cmdCancel, cmdHelp}) buttons->addWidget(b);
  connect(cmdOk, &QPushButton::clicked, this, &frmSetupApplication::OkClicked);
  connect(cmdCancel, &QPushButton::clicked, this, &frmSetupApplication::CancelClicked);

  auto* right = new QVBoxLayout;
  right->addWidget(lblTitle);
  right->addWidget(panels, 1);
  auto* body = new QHBoxLayout;
  body->addWidget(tvwPanels);
  body->addLayout(right, 1);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(body, 1);
  outer->addLayout(buttons);
  resize(620, 380);

  // Comes after the title, the stack and the pages, because selecting a node makes NodeSelected
  // use all of them.
  BuildTree();
  SetPanel(1);
  // Needs the size set above. With the owner's centre at (800, 500) and a size of 620 x 380, the
  // own centre is (309, 189) and the window goes to (491, 311).
  if (owner != nullptr) move(owner->geometry().center() - rect().center());
  // The focus starts on Cancel, not on the button that stores.
  cmdCancel->setFocus();
}

// Reports a window destroyed without having been closed; after an earlier report, Finish stays
// silent.
frmSetupApplication::~frmSetupApplication() { Finish(false); }

void frmSetupApplication::BuildTree() {
  const char* texts[8] = {"Mondrel", "Servidores", "Servidor Vexor", "Inicialização", "Pastas", "Auto-atualização",
                          "Auto-backup", "Portas seriais"};
  // nodes_ is in the order of the panel numbers, one lower: panel 1 is nodes_[0]. NodeSelected and
  // SetPanel both count on this.
  nodes_[0] = new QTreeWidgetItem(tvwPanels, {QString::fromUtf8(texts[0])});
  nodes_[1] = new QTreeWidgetItem(nodes_[0], {QString::fromUtf8(texts[1])});
  // The one node on the third level; it shares its page with its parent and adds the server
  // controls to it.
  nodes_[2] = new QTreeWidgetItem(nodes_[1], {QString::fromUtf8(texts[2])});
  for (int i = 3; i < 8; ++i) nodes_[i] = new QTreeWidgetItem(nodes_[0], {QString::fromUtf8(texts[i])});
  tvwPanels->expandItem(nodes_[0]);
  // Clicks, keys and SetPanel all reach NodeSelected through this signal.
  connect(tvwPanels, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem*) { NodeSelected(item); });
}

QWidget* frmSetupApplication::BuildTextPanel(const QString& text) {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Paragraph(text, page));
  layout->addStretch();
  return page;
}

// Builds the page that two tree nodes share. The controls are left without values here;
// FillServerControls loads them when the "Servidor Vexor" node is first selected.
QWidget* frmSetupApplication::BuildServerPanel() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Paragraph(
      QStringLiteral("Os servidores centralizam as medições de todas as unidades remotas da rede corporativa. Dessa "
                     "forma, um usuário local pode ter acesso às informações de outras unidades remotas que não "
                     "estejam conectadas diretamente a seu computador."),
      page));
  fraServer = new QFrame(page);
  auto* grid = new QGridLayout(fraServer);
  auto* section = new QLabel(QStringLiteral("Servidor Vexor"), fraServer);
  QFont bold = section->font();
  bold.setBold(true);
  section->setFont(bold);
  grid->addWidget(section, 0, 0, 1, 4);
  chkServerEnabled = new QCheckBox(QStringLiteral("Habilitado"), fraServer);
  chkRelativeUrl = new QCheckBox(QStringLiteral("URL relativa (recomendado)"), fraServer);
  chkProxyAuto = new QCheckBox(QStringLiteral("Configurações automáticas de Proxy"), fraServer);
  cmdProxy = new QPushButton(QStringLiteral("&Proxy"), fraServer);
  txtInterval = new QLineEdit(fraServer);
  txtTimeout = new QLineEdit(fraServer);
  txtUrl = new QLineEdit(fraServer);
  txtInterval->setMaximumWidth(80);
  txtTimeout->setMaximumWidth(80);
  grid->addWidget(chkServerEnabled, 1, 0, 1, 2);
  grid->addWidget(chkRelativeUrl, 2, 0, 1, 2);
  grid->addWidget(chkProxyAuto, 3, 0, 1, 2);
  grid->addWidget(cmdProxy, 3, 2);
  grid->addWidget(new QLabel(QStringLiteral("Pausa (min)"), fraServer), 4, 0);
  grid->addWidget(txtInterval, 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("Timeout (s)"), fraServer), 5, 0);
  grid->addWidget(txtTimeout, 5, 1);
  grid->addWidget(new QLabel(QStringLiteral("URL"), fraServer), 6, 0);
  grid->addWidget(txtUrl, 6, 1, 1, 3);
  layout->addWidget(fraServer);
  layout->addStretch();
  // Starts hidden, since the parent node shows the text alone; NodeSelected sets the visibility
  // from then on.
  fraServer->hide();

  // The manual proxy settings can be opened only while automatic detection is off.
  connect(chkProxyAuto, &QCheckBox::toggled, this, [this](bool on) { cmdProxy->setEnabled(!on); });
  connect(cmdProxy, &QPushButton::clicked, this, [this] {
    // The dialog works on a copy, so a cancelled dialog, or an empty ProxyDialog, leaves values_
    // as it was.
    ProxyCopies copies = values_.Proxy;
    if (!ProxyDialog || !ProxyDialog(copies)) return;
    // Compared before the assignment below, which would make both passwords equal. The flag is
    // only ever raised here: a second visit that keeps the password does not clear it.
    if (copies.Password != values_.Proxy.Password) values_.PasswordChanged = true;
    values_.Proxy = copies;
  });
  // Checked when editing ends, not at each key, so a half-typed number is not replaced under the
  // user's hands.
  connect(txtInterval, &QLineEdit::editingFinished, this, &frmSetupApplication::IntervalEdited);
  connect(txtTimeout, &QLineEdit::editingFinished, this, &frmSetupApplication::TimeoutEdited);
  return page;
}

// Filled from values_ while it is built, so OkClicked can read these controls even if the page was
// never shown.
QWidget* frmSetupApplication::BuildStartupPanel() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  chkStartWithSystem = new QCheckBox(QStringLiteral("Executar o Sistema ao iniciar o Windows"), page);
  chkStartHidden = new QCheckBox(QStringLiteral("Iniciar no modo oculto"), page);
  // The two radio buttons share a parent, so Qt keeps them exclusive, and OkClicked needs to read
  // only this one.
  optNormalQuit = new QRadioButton(QStringLiteral("Permitir o encerramento normal do Sistema"), page);
  optTrayQuit = new QRadioButton(QStringLiteral("Sair do Sistema através do ícone na barra de tarefas"), page);
  chkStartWithSystem->setChecked(values_.StartWithSystem);
  chkStartHidden->setChecked(values_.StartHidden);
  (values_.NormalQuitEnabled ? optNormalQuit : optTrayQuit)->setChecked(true);
  for (QWidget* w : std::initializer_list<QWidget*>{chkStartWithSystem, chkStartHidden}) layout->addWidget(w);
  layout->addSpacing(12);
  layout->addWidget(optNormalQuit);
  layout->addWidget(optTrayQuit);
  layout->addStretch();
  return page;
}

QWidget* frmSetupApplication::BuildFoldersPanel() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  // The program's own folder with a closing slash: /opt/app/prog gives /opt/app/.
  const std::string programFolder = std::filesystem::path(programPath_).parent_path().string() + "/";
  const std::array<std::pair<const char*, std::string>, 4> rows = {{{"Pasta do Sistema", programFolder},
                                                                     {"Pasta de memórias de massa", DataFolder()},
                                                                     {"Pasta de exportação de dados", ExportFolder()},
                                                                     {"Pasta de plug-ins", PluginFolder()}}};
  for (int i = 0; i < 4; ++i) {
    // A copy of its own for each row: the click handler runs long after rows is gone.
    const std::string folder = rows[static_cast<std::size_t>(i)].second;
    auto* link = new xHyperlink(page);
    link->Caption("");
    link->ShowIcon(true);
    link->setFixedSize(24, 24);
    link->setToolTip(Q(folder));
    connect(link, &xHyperlink::Click, this, [folder] {
      // An empty folder name leaves the link without effect.
      if (!folder.empty()) OpenWithDefaultProgram(folder);
    });
    lnkFolders[static_cast<std::size_t>(i)] = link;
    grid->addWidget(new QLabel(QString::fromUtf8(rows[static_cast<std::size_t>(i)].first), page), i, 0);
    grid->addWidget(link, i, 1);
    auto* path = new QLabel(Q(folder), page);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(path, i, 2);
  }
  grid->setColumnStretch(2, 1);
  // The empty row below the four folders takes the spare height and keeps them at the top.
  grid->setRowStretch(4, 1);
  return page;
}

QWidget* frmSetupApplication::BuildUpdatePanel() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  chkUpdateEnabled = new QCheckBox(QStringLiteral("Habilitado"), page);
  chkUpdateWithoutAsking = new QCheckBox(QStringLiteral("Atualizar automaticamente sem perguntar (recomendado)"), page);
  chkDeclinedVersion = new QCheckBox(
      QStringLiteral("Não informar mais sobre a versão \"%1\"").arg(Q(values_.DeclinedVersion)), page);
  chkUpdateEnabled->setChecked(values_.AutoUpdateEnabled);
  chkUpdateWithoutAsking->setChecked(values_.AutoUpdateWithoutAsking);
  // Starts ticked whatever is stored; OkClicked passes the tick on as KeepDeclinedVersion, so only
  // a user who clears it gives the declined version up.
  chkDeclinedVersion->setChecked(true);
  // Called by hand, because the signal is not connected yet, and setting a box to the state it
  // already has would send none.
  UpdateEnabledToggled(values_.AutoUpdateEnabled);
  connect(chkUpdateEnabled, &QCheckBox::toggled, this, &frmSetupApplication::UpdateEnabledToggled);
  layout->addWidget(chkUpdateEnabled);
  layout->addWidget(chkUpdateWithoutAsking);
  layout->addWidget(chkDeclinedVersion);
  layout->addStretch();
  return page;
}

QWidget* frmSetupApplication::BuildBackupPanel() {
  // Nothing of this panel is loaded or stored.
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QCheckBox(QStringLiteral("Habilitado"), page), 0, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Destino"), page), 1, 0);
  grid->addWidget(new QLineEdit(page), 1, 1);
  grid->addWidget(new QPushButton(QStringLiteral("..."), page), 1, 2);
  grid->addWidget(new QPushButton(QStringLiteral("Fazer Backup"), page), 2, 0);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

QWidget* frmSetupApplication::BuildSerialPanel() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  grid->addWidget(
      Paragraph(QStringLiteral("A porta COMM de uma unidade abre um dispositivo serial desta máquina: a porta N abre "
                               "/dev/ttyS(N-1), a menos que outro dispositivo seja escolhido aqui (um adaptador USB, "
                               "por exemplo /dev/ttyUSB0 ou um nome de /dev/serial/by-id)."),
                page),
      0, 0, 1, 2);
  // Port 1 is put into the field and the picker before the signals are connected, so opening the
  // page does not count as a choice.
  txtSerialPort = new QLineEdit(QStringLiteral("1"), page);
  txtSerialPort->setMaxLength(5);
  txtSerialPort->setMaximumWidth(80);
  serialDevice = new SerialDevicePicker(page);
  lblSerialRefusal = new QLabel(page);
  lblSerialRefusal->setWordWrap(true);
  lblSerialRefusal->setStyleSheet(QStringLiteral("color: #a00000;"));
  grid->addWidget(new QLabel(QStringLiteral("Porta COMM"), page), 1, 0);
  grid->addWidget(txtSerialPort, 1, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel(QStringLiteral("Dispositivo"), page), 2, 0, Qt::AlignTop);
  grid->addWidget(serialDevice, 2, 1);
  grid->addWidget(lblSerialRefusal, 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(4, 1);
  serialDevice->SetPort(1);
  connect(txtSerialPort, &QLineEdit::textChanged, this, &frmSetupApplication::SerialPortEdited);
  // Remembers the device text for the port on show at each change; several ports can be edited
  // before OK stores them. With no valid port in the picker, nothing is recorded.
  connect(serialDevice->List()->lineEdit(), &QLineEdit::textChanged, this, [this] {
    if (const std::optional<std::int32_t> port = serialDevice->Port()) serialChoices_[*port] = serialDevice->Device();
  });
  return page;
}

// Follows the port number as it is typed: shows or clears the refusal text, then switches the
// picker to that port.
void frmSetupApplication::SerialPortEdited() {
  const std::optional<std::int32_t> port = ReadSerialPortNumber(txtSerialPort->text().toStdString());
  // An empty field is no error, only a number still to be typed, so it gets no refusal text.
  lblSerialRefusal->setText(port || txtSerialPort->text().trimmed().isEmpty() ? QString()
                                                                              : QString::fromUtf8(kSerialPortNumberRefusal));
  // Nothing to switch; going on would load the picker again over what it shows.
  if (port == serialDevice->Port()) return;
  // Without this, filling the picker for another port would look like typing and be recorded in
  // serialChoices_ as the user's choice.
  const QSignalBlocker quiet(serialDevice->List()->lineEdit());
  serialDevice->SetPort(port);
  // A choice made for this number before, not yet stored, comes back.
  if (port) {
    // Put back over what SetPort loaded, so going from port 1 to 2 and back keeps the text entered
    // for 1.
    if (auto it = serialChoices_.find(*port); it != serialChoices_.end()) serialDevice->SetDevice(it->second);
  }
}

// Stores the choices collected in serialChoices_. On a refusal it returns false with the port, the
// device and the reason on show, and keeps the choices for the next try.
bool frmSetupApplication::StoreSerialDevices() {
  // Every choice is checked before any is stored.
  for (const auto& [port, device] : serialChoices_) {
    std::optional<std::string> refused;
    // An empty text or the port's default path passes unchecked; only another device is tested.
    if (!device.empty() && device != DefaultSerialPortPath(port)) refused = SerialDevicePathRefusal(device);
    if (!refused) continue;
    // The order matters: the new number makes SerialPortEdited switch the picker and rewrite the
    // refusal label, so device and reason must be set after it.
    txtSerialPort->setText(QString::number(port));
    serialDevice->SetDevice(device);
    lblSerialRefusal->setText(Q(*refused));
    SetPanel(8);
    return false;
  }
  for (const auto& [port, device] : serialChoices_) {
    // Storing can still be refused after the check. Ports stored earlier in this loop stay stored,
    // and as the list is not cleared, the next OK stores them again.
    if (const std::optional<std::string> refused = StoreSerialPortPath(port, device)) {
      txtSerialPort->setText(QString::number(port));
      serialDevice->SetDevice(device);
      lblSerialRefusal->setText(Q(*refused));
      SetPanel(8);
      return false;
    }
  }
  // Reached only when every port was stored; the picker's contents are then no longer pending.
  serialChoices_.clear();
  return true;
}

void frmSetupApplication::UpdateEnabledToggled(bool on) {
  chkUpdateWithoutAsking->setEnabled(on);
  // The declined version needs both conditions: updates switched on and the loaded settings not
  // ruling the box out.
  chkDeclinedVersion->setEnabled(on && !values_.DeclinedVersionDisabled);
}

// Selects a node by its number from 1 to 8, in the order of nodes_; other numbers are ignored.
void frmSetupApplication::SetPanel(int PanelIndex) {
  if (PanelIndex < 1 || PanelIndex > 8) return;
  QTreeWidgetItem* node = nodes_[static_cast<std::size_t>(PanelIndex - 1)];
  // Qt sends no change signal when the current item is set again, so the page is refreshed
  // directly in that case.
  if (tvwPanels->currentItem() == node) {
    NodeSelected(node);
  } else {
    tvwPanels->setCurrentItem(node);
  }
}

// Turns the item into its position, then sets the title and the page to match. An item that is not
// in nodes_, or null, leaves position at 0 and the window as it is.
void frmSetupApplication::NodeSelected(QTreeWidgetItem* item) {
  int position = 0;
  for (int i = 0; i < 8; ++i) {
    if (nodes_[static_cast<std::size_t>(i)] == item) position = i + 1;
  }
  if (position == 0) return;
  panel_ = position;
  // Filled before the frame is shown, and only for the node that shows it.
  if (position == 3) FillServerControls();
  fraServer->setVisible(position == 3);
  const char* titles[8] = {" Mondrel ",      " Servidores ",       " Servidores ",    " Inicialização ",
                           " Pastas ", " Auto-atualização ", " Auto-backup ", " Portas seriais "};
  lblTitle->setText(QString::fromUtf8(titles[position - 1]));
  // Position 6 reads kPageOf[5] = 4, the update page; positions 2 and 3 both give page 1 and
  // differ only in the frame.
  panels->setCurrentWidget(pages_[static_cast<std::size_t>(kPageOf[static_cast<std::size_t>(position - 1)])]);
}

// Loads the server controls once. A second run would replace the user's edits each time the node
// is selected again; serverFilled_ also tells OkClicked that these controls hold real values.
void frmSetupApplication::FillServerControls() {
  if (serverFilled_) return;
  serverFilled_ = true;
  chkServerEnabled->setChecked(values_.HTTPServerEnabled);
  // The box says relative, the setting says absolute, so the value is inverted here and back again
  // in OkClicked.
  chkRelativeUrl->setChecked(!values_.HTTPServerAbsoluteURL);
  chkProxyAuto->setChecked(values_.ProxyServerAutoTrack);
  // Set directly as well, because setChecked sends toggled only if the tick really changes.
  cmdProxy->setEnabled(!values_.ProxyServerAutoTrack);
  txtInterval->setText(QString::number(values_.HTTPServerUpdateInterval));
  txtTimeout->setText(QString::number(values_.HTTPServerTimeout));
  // The address field is shown empty, disabled and grey; OkClicked does not read it.
  txtUrl->clear();
  txtUrl->setEnabled(false);
  QPalette p = txtUrl->palette();
  p.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
  txtUrl->setPalette(p);
}

// Takes a valid text into values_; for a refused one the field goes back to the last accepted
// number. So values_ never holds a refused interval.
void frmSetupApplication::IntervalEdited() {
  if (const std::optional<std::int32_t> v = UpdateIntervalFrom(txtInterval->text().toStdString())) {
    values_.HTTPServerUpdateInterval = *v;
  } else {
    txtInterval->setText(QString::number(values_.HTTPServerUpdateInterval));
  }
}

// Works like IntervalEdited, with the limits that ServerTimeoutFrom applies.
void frmSetupApplication::TimeoutEdited() {
  if (const std::optional<std::int32_t> v = ServerTimeoutFrom(txtTimeout->text().toStdString())) {
    values_.HTTPServerTimeout = *v;
  } else {
    txtTimeout->setText(QString::number(values_.HTTPServerTimeout));
  }
}

// Stores the serial ports first, then collects the controls into values_, saves them and reports
// success before closing.
void frmSetupApplication::OkClicked() {
  // The only step that can refuse; it comes before hide() so the user sees the reason and nothing
  // else has been saved yet.
  if (!StoreSerialDevices()) return;
  hide();
  // If the server node was never selected, its controls are still blank, and reading them would
  // replace the loaded settings with cleared boxes.
  if (serverFilled_) {
    values_.HTTPServerEnabled = chkServerEnabled->isChecked();
    values_.HTTPServerAbsoluteURL = !chkRelativeUrl->isChecked();
    values_.ProxyServerAutoTrack = chkProxyAuto->isChecked();
    // Read once more, since OK can be triggered by its shortcut without the field having finished
    // its editing. A refused text falls back to the last valid number.
    IntervalEdited();
    TimeoutEdited();
  }
  values_.StartWithSystem = chkStartWithSystem->isChecked();
  values_.StartHidden = chkStartHidden->isChecked();
  values_.NormalQuitEnabled = optNormalQuit->isChecked();
  values_.AutoUpdateEnabled = chkUpdateEnabled->isChecked();
  values_.AutoUpdateWithoutAsking = chkUpdateWithoutAsking->isChecked();
  values_.KeepDeclinedVersion = chkDeclinedVersion->isChecked();
  SaveSetupApplication(values_, programPath_);
  // Must come before close(), whose closeEvent reports false; finished_ then keeps that second
  // report away.
  Finish(true);
  close();
}

void frmSetupApplication::CancelClicked() { close(); }

// Cancel, the close box and OK all pass here; after OK the report has already been made and Finish
// does nothing more.
void frmSetupApplication::closeEvent(QCloseEvent* event) {
  Finish(false);
  event->accept();
}

// Tells the opener through Unload how the window ended. A save is passed on; an end without saving
// is passed on only if nothing was reported before, so Cancel gives one false although closeEvent
// and the destructor both call this.
void frmSetupApplication::Finish(bool saved) {
  // With no receiver set, nothing is reported and finished_ stays false.
  if (!Unload) return;
  if (saved) {
    Unload(true);
  } else if (!finished_) {
    Unload(false);
  }
  finished_ = true;
}

void RegisterSetupApplicationWindow(std::string programPath) {
  // The factory keeps its own copy of the path, because it runs later, each time the settings
  // window is asked for.
  RegisterSettingsWindow(SettingsWindow::System, [programPath](QWidget* owner, const std::string& node,
                                                               std::function<void(bool)> done) -> QWidget* {
    auto* window = new frmSetupApplication(programPath, owner);
    // Set before show(), so even a window closed at once reports to its opener.
    window->Unload = std::move(done);
    // The names are the tree's captions: "Servidor Vexor" opens panel 3, "Inicialização" panel 4,
    // and another or empty name the first page.
    window->SetPanel(node == "Servidor Vexor" ? 3 : node == "Inicialização" ? 4 : 1);
    window->show();
    // The window deletes itself on close, so the pointer is good only until then.
    return window;
  });
}

}  // namespace vexor
