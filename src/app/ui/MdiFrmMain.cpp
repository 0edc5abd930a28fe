#include "app/ui/MdiFrmMain.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "app/load/frmLoadSettings.h"
#include "app/load/ui/frmLoadSettingsPanel.h"
#include "ui/print/PrintPage.h"
#include "app/shell/ProgramRestart.h"
#include "app/shell/ProgramValues.h"
#include "app/shell/SingleInstance.h"
#include "app/ui/AboutHelp.h"
#include "app/ui/ShellUtility.h"
#include "comm/ConnTotals.h"
#include "comm/WebManager.h"
#include "comm/xHttp.h"
#include "common/AppInfo.h"
#include "common/AppSettings.h"
#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "common/ObjectEventSource.h"
#include "common/ProgramSwitches.h"
#include "common/Timing.h"
#include "facility/Facility.h"
#include "platform/ProgramIcons.h"
#include "platform/SecretStore.h"
#include "platform/moduleFileIO.h"
#include "platform/moduleRegistry.h"
#include "ui/Controls.h"
#include "ui/ShellPictures.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/Unit_.h"
#include "units/framework/modUnit.h"
#include "ui/ScreenFit.h"

namespace vexor {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The action data of run-time menu entries: kind and index together.
QVariant ActionData(MenuAction a) { return QVariant::fromValue(QPoint(static_cast<int>(a.Kind), a.Index)); }

// Pictures of the status bar: the server and operation pictures of the
// image list imlWebServices, and the fixed one of the local connections.
QPixmap StatusPicture(const QString& key) {
  if (key != QLatin1String("Local")) return ImageListPicture("imlWebServices", key.toStdString());
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 64, 160));
  p.drawRoundedRect(1, 2, 14, 12, 3, 3);
  p.setBrush(Qt::white);
  p.drawRect(4, 6, 8, 2);
  return pm;
}

// Owner values travel as Texts of at most 255 Windows-1252 bytes.
std::string OwnerBytes(const std::string& utf8) {
  ByteString b = Utf8ToWin1252(utf8);
  if (b.size() > session::kMaxTextBytes) b.resize(session::kMaxTextBytes);
  return b;
}

std::string StoredValue(const std::string& name, const std::string& fallback) {
  std::string v;
  RegistryGetValue(RegRoot::CurrentUser, name, fallback, v);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v;
}

bool HasType(std::initializer_list<int> types, int type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

MdiFrmMain::MdiFrmMain(IMessagePresenter_* presenter, QWidget* parent)
    : QMainWindow(parent),
      ownPresenter_(presenter == nullptr ? std::make_unique<QtMessagePresenter>() : nullptr),
      presenter_(presenter == nullptr ? ownPresenter_.get() : presenter),
      msgBoxes_(*presenter_, this) {
  if (ownPresenter_) ownPresenter_->Owner = this;
  setWindowTitle(QStringLiteral("Vexor - Mondrel"));
  {
    // The small and the large icon, each drawn at the first listed size that
    // is not smaller than the style's metric.
    QIcon icon;
    for (const QStyle::PixelMetric metric : {QStyle::PM_SmallIconSize, QStyle::PM_LargeIconSize})
      icon.addPixmap(ProgramIconPixmap(ProgramIconSize(style()->pixelMetric(metric))));
    setWindowIcon(icon);
  }
  mdi_ = new QMdiArea(this);
  mdi_->setBackground(Qt::white);
  mdi_->viewport()->installEventFilter(this);
  setCentralWidget(mdi_);
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { UpdateToolbarButtons(); });

  mEventHandler_.SetObjectEvent([this](ObjectEventSource& source, std::int32_t code, const EventArgs& args) {
    OnObjectEvent(source, code, args);
  });
  connect(&mEventsManager_, &classEventsManager::KronTKEIdMismatch, this,
          [this](std::int32_t Id, std::int32_t expected, std::int32_t found) {
            // Raised inside a transport event: queued, never modal there.
            const auto pad = [](std::int64_t v, int digits) {
              std::string s = std::to_string(v < 0 ? -v : v);
              if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
              return s.substr(s.size() - static_cast<std::size_t>(digits));
            };
            msgBoxes_.MsgBoxAdd("O Sistema encontrou o transdutor Kron-TKE \"" + pad(Id, 6) + "\" no endereço \"" +
                                    pad(found, 3) + "\" onde era esperado o endereço \"" + pad(expected, 3) +
                                    "\". Para evitar a corrupção de dados, o Sistema não acessará o transdutor "
                                    "durante esta sessão.",
                                MsgBoxStyle::Critical, std::string(kAppTitle));
          });

  // Modem accesses: the scheduler raises a unit, the dispatcher dials it and
  // reports the end back.
  connect(&xDialUpServices, &vexor::xDialUpServices::ConnectionRequested, this,
          [this](Unit_& unit) { xConnection.AddClient(unit, false, true, true); });
  connect(&xConnection, &vexor::xConnection::ModemAccessEnded, this,
          [this](Unit_& unit, bool recorded) { xDialUpServices.AccessEnded(unit, recorded); });
  xConnection.ModemFailureNotice = [this](const std::string& text, std::function<void()> closed) {
    QMessageBox* mb = new QMessageBox(QMessageBox::Critical, Q(std::string(kAppTitle)), Q(text), QMessageBox::Ok, this);
    mb->setAttribute(Qt::WA_DeleteOnClose);
    connect(mb, &QObject::destroyed, this, [closed] {
      if (closed) closed();
    });
    mb->open();
  };

  session_ = std::make_unique<session::WebSessionDriver>(AppSettings, SessionHooks());
  xWebServices.WebServicesError = [this](const std::string& d) { OnRequestFailed(d); };
  xWebServices.RequestSent = [this](const std::string& m, std::int32_t op) { OnRequestSent(m, op); };
  xWebServices.WebServicesIdle = [this] { OnQueueEmpty(); };
  if (StartupLogEnabled) xWebServices.WriteLog = [](const std::string& line) { (void)vexor::WriteLog(line); };
  xtmrWebServices_.setInterval(1000);
  connect(&xtmrWebServices_, &QTimer::timeout, this, [this] { CountdownTick(); });
  xtmrStatusBar_.setInterval(500);
  connect(&xtmrStatusBar_, &QTimer::timeout, this, [this] { StatusBarTick(); });

  BuildMenus();
  BuildToolbar();
  BuildTray();
  BuildStatusBar();
  xtmrStatusBar_.start();
  const QRect screen =
      QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 768);
  setGeometry(screen.x() + screen.width() / 4, screen.y() + screen.height() / 4, screen.width() / 2,
              screen.height() / 2);
  setEnabled(false);
  RegisterWindowHost(this);
}

MdiFrmMain::~MdiFrmMain() {
  if (WindowHost() == this) RegisterWindowHost(nullptr);
  // The tray icon lets go of its menu before the menu goes.
  delete tray_;
  tray_ = nullptr;
  // Windows still filed point into the area that goes with this window, and
  // the units must leave the transports before those go.
  auto& objects = ProgramObjects();
  unloading_ = true;
  // Also those closed and waiting for their deferred deletion.
  for (QMdiSubWindow* sub : mdi_->findChildren<QMdiSubWindow*>()) delete sub;
  xDialUpServices.Terminate();
  xConnection.Terminate();
  objects.Units.clear();
  objects.Facilities.clear();
  objects.GlobalWebManager.reset();
  objects.UnitForms.Clear();
  objects.FacilityForms.Clear();
  objects.GroupForms.Clear();
}

void MdiFrmMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  fileMenu_ = bar->addMenu(QStringLiteral("&Arquivo"));
  fileClose_ = fileMenu_->addAction(QStringLiteral("&Fechar"), QKeySequence(QStringLiteral("Ctrl+F4")), this,
                                    [this] { DoWindowCommand(17); });
  fileMenu_->addSeparator();
  filePrint_ = fileMenu_->addAction(QStringLiteral("&Imprimir"), QKeySequence(QStringLiteral("Ctrl+P")), this, [this] {
    filePrint_->setEnabled(false);
    if (!ShowPrinterDialog()) return;
    // The window may have changed while the dialog was open: printing nothing is said.
    IChildWindow_* child = ActiveChild();
    if (child == nullptr || !child->ReadyToPrint()) {
      (void)presenter_->Show({"A janela atual não tem nada para imprimir.", MsgBoxStyle::Exclamation,
                              std::string(kAppTitle)});
      return;
    }
    child->PrintContent();
  });
  fileMenu_->addSeparator();
  fileMenu_->addAction(QStringLiteral("&Reiniciar"), this, [this] { AutoReboot(); });
  fileMenu_->addSeparator();
  fileQuit_ = fileMenu_->addAction(QStringLiteral("&Sair"), this, [this] { FileQuitOrHide(); });

  for (std::size_t k = 0; k < 3; ++k) {
    kindMenus_[k] = new QMenu(QString::fromUtf8(kMenuBarCaptions[k]), this);
    // A thousand units must all be reachable on a small screen.
    ScrollWhenLong(kindMenus_[k]);
    kindActions_[k] = bar->addMenu(kindMenus_[k]);
    kindActions_[k]->setVisible(false);
  }
  graphsMenu_ = new QMenu(QStringLiteral("&Gráficos"), this);
  graphsAction_ = bar->addMenu(graphsMenu_);
  graphsAction_->setVisible(false);
  FillGraphsMenu(graphsMenu_, EmptyGraphsMenu());

  QMenu* settings = bar->addMenu(QStringLiteral("&Configurações"));
  settings->addAction(QStringLiteral("&Sistema"), this, [this] { OpenSettingsWindow(SettingsWindow::System, {}); });
  settings->addSeparator();
  settings->addAction(QStringLiteral("&Unidades"), this,
                      [this] { OpenSettingsWindow(SettingsWindow::Units, "Units"); });
  settings->addAction(QStringLiteral("&Instalações"), this,
                      [this] { OpenSettingsWindow(SettingsWindow::Facilities, "Facilities"); });
  settings->addSeparator();
  settings->addAction(QStringLiteral("&Menu Unidades"), this,
                      [this] { OpenSettingsWindow(SettingsWindow::Units, "Units"); });
  settings->addAction(QStringLiteral("M&enu Instalações"), this,
                      [this] { OpenSettingsWindow(SettingsWindow::Facilities, "Facilities"); });
  settings->addSeparator();
  QMenu* remote = settings->addMenu(QStringLiteral("&Remotas"));
  remote->addAction(QStringLiteral("Unidades &Vexor"), this,
                    [this] { OpenSettingsWindow(SettingsWindow::VexorDevices, {}); });

  windowMenu_ = new QMenu(QStringLiteral("&Janela"), this);
  windowAction_ = bar->addMenu(windowMenu_);
  windowAction_->setVisible(false);
  const auto cmd = [this](QMenu* m, const char* text, std::int32_t c) {
    QAction* a = m->addAction(QString::fromUtf8(text), this, [this, c] { DoWindowCommand(c); });
    return a;
  };
  windowItems_.push_back(cmd(windowMenu_, "Em &cascata", 0));
  windowItems_.push_back(cmd(windowMenu_, "Lado a lado &horizontal", 1));
  windowItems_.push_back(cmd(windowMenu_, "Lado a lado &vertical", 2));
  windowMenu_->addSeparator();
  windowItems_.push_back(cmd(windowMenu_, "&Minimizar todas as janelas", 4));
  windowItems_.push_back(cmd(windowMenu_, "&Reestabelecer todas as janelas", 5));
  windowMenu_->addSeparator();
  QMenu* openAll = windowMenu_->addMenu(QStringLiteral("&Abrir janelas"));
  openWindows_ = openAll->menuAction();
  cmd(openAll, "&Unidades", 9);
  cmd(openAll, "&Instalações", 10);
  cmd(openAll, "&Grupos", 11);
  openAll->addSeparator();
  cmd(openAll, "&Todas", 12);
  windowMenu_->addSeparator();
  QMenu* closeAll = windowMenu_->addMenu(QStringLiteral("&Fechar janelas"));
  windowItems_.push_back(closeAll->menuAction());
  cmd(closeAll, "&Unidades", 13);
  cmd(closeAll, "&Instalações", 14);
  cmd(closeAll, "&Grupos", 15);
  closeAll->addSeparator();
  cmd(closeAll, "&Todas", 16);
  windowItems_.push_back(cmd(windowMenu_, "F&echar a janela atual", 17));
  windowMenu_->addSeparator();
  QMenu* openList = windowMenu_->addMenu(QStringLiteral("Janelas abertas"));
  ScrollWhenLong(openList);
  windowItems_.push_back(openList->menuAction());
  connect(openList, &QMenu::aboutToShow, this, [this, openList] {
    openList->clear();
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
      QAction* a = openList->addAction(sub->windowTitle(), this, [this, sub] { mdi_->setActiveSubWindow(sub); });
      a->setCheckable(true);
      a->setChecked(sub == mdi_->currentSubWindow());
    }
  });

  QMenu* help = bar->addMenu(QStringLiteral("Aju&da"));
  help->addAction(QStringLiteral("&Ajuda do Mondrel"), QKeySequence(Qt::Key_F1), this, [] { ShowHelp({}); });
  help->addAction(QStringLiteral("Visitar o site da &Vexor na Internet"), this,
                  [] { QDesktopServices::openUrl(QUrl(QString::fromUtf8(kVexorSite))); });
  QMenu* contact = help->addMenu(QStringLiteral("Entrar em &contato com a Vexor"));
  for (const char* address : kVexorAddresses) {
    contact->addAction(QString::fromUtf8(address), this, [address] {
      QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromUtf8(address)));
    });
  }
  help->addSeparator();
  help->addAction(QStringLiteral("&Sobre"), this, [this] { ShowAbout(this); });

  serversMenu_ = new QMenu(QStringLiteral("Servidores"), this);
  for (const char* text : {"Habilitar acesso ao servidor", "Configurar acesso ao servidor", "-", "Exibir performance",
                           "Exibir informações de acesso", "-", "Antecipar próximo acesso"}) {
    if (std::string_view(text) == "-") {
      serversMenu_->addSeparator();
    } else {
      serversMenu_->addAction(QString::fromUtf8(text));
    }
  }
  for (int i = 0; i < serversMenu_->actions().size(); ++i) {
    connect(serversMenu_->actions()[i], &QAction::triggered, this, [this, i] { ServerMenuClick(i); });
  }
  serversMenu_->actions()[3]->setCheckable(true);
  serversMenu_->actions()[4]->setCheckable(true);
  serversMenu_->actions()[4]->setChecked(true);
  connect(serversMenu_, &QMenu::aboutToShow, this, &MdiFrmMain::SetupServerMenu);

  for (QMenu* m : {fileMenu_, graphsMenu_, windowMenu_}) {
    connect(m, &QMenu::aboutToShow, this, [this] { UpdateMainMenu(0); });
  }
}

void MdiFrmMain::BuildToolbar() {
  toolbar_ = addToolBar(QStringLiteral("Toolbar"));
  toolbar_->setMovable(false);
  toolbar_->setIconSize(QSize(16, 16));
  struct Button {
    const char* key;
    const char* tip;
    std::int32_t command;  // -1 the operation panel
  };
  static constexpr Button kButtons[] = {
      {"ShowOperationPanel", " Exibir o painel de operação ", -1},
      {"ToogleWindows", " Alternar janelas ", 6},
      {"NextWindow", " Exibir a próxima janela ", 7},
      {"PreviousWindow", " Exibir a janela anterior ", 8},
      {"CascadeWindows", " Exibir janelas em cascata ", 0},
      {"HorizontalWindows", " Exibir janelas lado a lado horizontal ", 1},
      {"VerticalWindows", " Exibir janelas lado a lado vertical ", 2},
      {"MinimizeWindows", " Minimizar todas as janelas ", 4},
      {"RestoreWindows", " Reestabelecer todas as janelas ", 5},
      {"OpenWindows", " Abrir janelas ", 12},
      {"CloseWindows", " Fechar janelas ", 16},
      {"CloseActiveWindow", " Fechar a janela atual ", 17},
  };
  for (const Button& b : kButtons) {
    QAction* a = toolbar_->addAction(ToolbarPicture(b.key), QString::fromUtf8(b.tip));
    a->setObjectName(QString::fromLatin1(b.key));
    a->setToolTip(QString::fromUtf8(b.tip));
    const std::int32_t c = b.command;
    connect(a, &QAction::triggered, this, [this, c] {
      if (c < 0) {
        ShowOperationPanel();
      } else {
        DoWindowCommand(c);
      }
    });
    buttons_[a->objectName()] = a;
    a->setEnabled(false);
  }
  const auto dropDown = [this](const QString& key, std::initializer_list<std::pair<const char*, std::int32_t>> items) {
    auto* menu = new QMenu(this);
    for (const auto& [text, c] : items) {
      const std::int32_t command = c;
      menu->addAction(QString::fromUtf8(text), this, [this, command] { DoWindowCommand(command); });
    }
    // On the button, not the action: an action's menu would rule its enabled state.
    if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(buttons_[key]))) {
      button->setMenu(menu);
      button->setPopupMode(QToolButton::MenuButtonPopup);
    }
  };
  dropDown(QStringLiteral("OpenWindows"), {{"Unidades", 9}, {"Instalações", 10}, {"Grupos", 11}, {"Todas", 12}});
  dropDown(QStringLiteral("CloseWindows"), {{"Unidades", 13}, {"Instalações", 14}, {"Grupos", 15}, {"Todos", 16}});
}

void MdiFrmMain::BuildTray() {
  trayMenu_ = std::make_unique<QMenu>(QStringLiteral("Barra de tarefas"));
  QAction* toggle =
      trayMenu_->addAction(QStringLiteral("Ocultar"), this, [this] { SwitchAppHiddenMode(false, false); });
  trayMenu_->addAction(QStringLiteral("Configurar"), this,
                       [this] { OpenSettingsWindow(SettingsWindow::System, "Inicialização"); });
  trayMenu_->addSeparator();
  trayMenu_->addAction(QStringLiteral("Sair"), this, [this] { QuitFromTray(); });
  connect(trayMenu_.get(), &QMenu::aboutToShow, this, [this, toggle] {
    toggle->setText(HiddenMode ? QStringLiteral("Exibir") : QStringLiteral("Ocultar"));
    SetTrayMenuBitmaps(trayMenu_.get());
  });
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(ProgramIcon(), this);
  tray_->setToolTip(QString::fromUtf8(kAppTitle.data(), static_cast<int>(kAppTitle.size())));
  tray_->setContextMenu(trayMenu_.get());
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) SwitchAppHiddenMode(false, false);
  });
  tray_->show();
}

void MdiFrmMain::SetTrayMenuBitmaps(QMenu* menu) {
  if (menu == nullptr) return;
  const QList<QAction*> items = menu->actions();
  if (items.isEmpty()) return;
  int picture = 0;
  if (items[0]->text() == QStringLiteral("Exibir")) {
    picture = 2;
  } else if (items[0]->text() == QStringLiteral("Ocultar")) {
    picture = 1;
  } else {
    return;
  }
  menu->setDefaultAction(items[0]);
  items[0]->setIcon(MenuItemBitmap(picture));
  if (items.size() > 3) items[3]->setIcon(MenuItemBitmap(3));
}

IChildWindow_* MdiFrmMain::ActiveChild() const {
  QMdiSubWindow* sub = mdi_->currentSubWindow();
  return sub == nullptr ? nullptr : dynamic_cast<IChildWindow_*>(sub->widget());
}

QAction* MdiFrmMain::ToolbarButton(const QString& key) const {
  auto it = buttons_.find(key);
  return it == buttons_.end() ? nullptr : it->second;
}

void MdiFrmMain::ApplyMenus(const MenusModel& menus) {
  std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill = [&](QMenu* menu,
                                                                        const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
      if (e.Separator) {
        menu->addSeparator();
      } else if (!e.Submenu.empty()) {
        QMenu* sub = menu->addMenu(Q(e.Text));
        ScrollWhenLong(sub);
        sub->menuAction()->setEnabled(e.Enabled);
        fill(sub, e.Submenu);
      } else {
        QAction* a = menu->addAction(Q(e.Text));
        a->setEnabled(e.Enabled);
        a->setData(ActionData(e.Action));
        const MenuAction act = e.Action;
        connect(a, &QAction::triggered, this, [this, act] {
          switch (act.Kind) {
            case MenuActionKind::Unit: MenuUnits_Click(act.Index); break;
            case MenuActionKind::OperationPanel: ShowOperationPanel(); break;
            case MenuActionKind::Facility: MenuFacilities_Click(act.Index); break;
            case MenuActionKind::Group: MenuGroups_Click(act.Index); break;
            case MenuActionKind::None: break;
          }
        });
      }
    }
  };
  for (std::size_t k = 0; k < 3; ++k) {
    const KindMenu& km = menus.Kinds[k];
    if (km.Placement == MenuPlacement::Hidden) {
      kindActions_[k]->setVisible(false);
      continue;
    }
    kindMenus_[k]->clear();
    fill(kindMenus_[k], km.Popup);
    kindActions_[k]->setVisible(true);
  }
  if (menus.ShowGraphsAndWindow) {
    graphsAction_->setVisible(true);
    windowAction_->setVisible(true);
  }
}

void MdiFrmMain::RefreshUnitMenuItem(std::int32_t TabIndex) {
  auto& objects = ProgramObjects();
  if (TabIndex < 0 || TabIndex >= objects.UnitsCount()) return;
  const QString caption =
      Q(GetUnitMenuCaption(*objects.Units[static_cast<std::size_t>(TabIndex)], AppSettings.ShowIdEnabled));
  const QVariant wanted = ActionData({MenuActionKind::Unit, TabIndex});
  std::function<void(QMenu*)> walk = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->menu() != nullptr) {
        walk(a->menu());
      } else if (a->data() == wanted) {
        a->setText(caption);
      }
    }
  };
  walk(kindMenus_[0]);
}

void MdiFrmMain::OnObjectEvent(ObjectEventSource& source, std::int32_t code, const EventArgs& args) {
  auto* unit = dynamic_cast<Unit_*>(&source);
  if (unit == nullptr) return;
  if (code == ObjectEventCode::IdMismatch) {
    IdMismatchLock(*unit);
    const auto* texts = std::get_if<TextPair>(&args);
    msgBoxes_.MsgBoxAdd(IdMismatchPrompt(texts ? (*texts)[0] : std::string(), texts ? (*texts)[1] : std::string()),
                        MsgBoxStyle::Critical, std::string(kAppTitle));
    msgBoxes_.MsgBoxEnable();
  } else if (code == ObjectEventCode::SettingsLoaded) {
    RefreshUnitMenuItem(unit->TabIndex());
  }
}

void MdiFrmMain::IdMismatchLock(Unit_& unit) {
  for (Unit_* u : IdMismatchTargets(ProgramObjects().UnitPointers(), unit)) {
    u->Locked(true);
    xConnection.RemoveClient(*u);
  }
}

void MdiFrmMain::SwitchAppHiddenMode(bool ForceHiddenModeOn, bool ForceHiddenModeOff) {
  const bool hidden = ForceHiddenModeOn ? true : ForceHiddenModeOff ? false : !HiddenMode;
  const bool changed = hidden != HiddenMode;
  HiddenMode = hidden;
  if (hidden) {
    if (changed) GlobalEventsManager().FireHiddenModeOn();
    hide();
  } else {
    ShowMaximizedAtOnce();
    raise();
    activateWindow();
    if (changed) GlobalEventsManager().FireHiddenModeOff();
  }
}

void MdiFrmMain::ShowMaximizedAtOnce() {
  if (!isVisible()) {
    if (const QScreen* s = screen()) setGeometry(s->availableGeometry());
  }
  showMaximized();
}

void MdiFrmMain::AddHideToSystemMenu(bool NormalQuitEnabled) {
  normalQuitEnabled_ = NormalQuitEnabled;
  fileQuit_->setText(NormalQuitEnabled ? QStringLiteral("&Sair") : QStringLiteral("&Ocultar"));
}

void MdiFrmMain::FileQuitOrHide() {
  // Without a tray there is no other way out, so the item always quits.
  if (normalQuitEnabled_ || tray_ == nullptr) {
    QuitState = 1;
    close();
  } else {
    SwitchAppHiddenMode(true, false);
  }
}

void MdiFrmMain::QuitFromTray() {
  QuitState = 1;
  close();
}

void MdiFrmMain::QuitForced() {
  QuitState = 2;
  close();
}

void MdiFrmMain::closeEvent(QCloseEvent* event) {
  if (unloading_) {
    event->accept();
    return;
  }
  // The close box hides while a normal quit is not allowed (the tray stays).
  if (QuitState == 0 && !normalQuitEnabled_) {
    event->ignore();
    SwitchAppHiddenMode(true, false);
    return;
  }
  bool cancel = GlobalEventsManager().FireQueryUnloadEvent(false);
  if (QuitState == 2) cancel = false;
  if (cancel) {
    event->ignore();
    return;
  }
  Unload();
  event->accept();
}

void MdiFrmMain::Unload() {
  unloading_ = true;
  statusBarLocalFrozen_ = true;
  hide();
  if (tray_ != nullptr) tray_->hide();
  WebStatisticsSave();
  UnloadProgressWindow();
  mdi_->closeAllSubWindows();
  if (QuitState != 2) {
    CleanupTempFolders(CountInstances(OwnProgramFileName()));
    SetShutDownOk(true);
  }
  if (OnUnloaded) OnUnloaded();
  QCoreApplication::quit();
}

bool MdiFrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == statusField_[0] && event->type() == QEvent::MouseButtonDblClick) {
    ResetLocalStatistics();
    UpdateStatusBarLocalConnInfo({});
    return true;
  }
  if (watched == statusField_[1] && event->type() == QEvent::MouseButtonDblClick) {
    ServerMenuClick(6);
    return true;
  }
  if (watched == statusField_[1] && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    serversMenu_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return true;
  }
  if (watched == mdi_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    if (ProgramObjects().UnitsCount() > 0) ShowOperationPanel();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MdiFrmMain::UpdateToolbarButtons() {
  if (QuitState != 0) return;
  ++toolbarUpdates_;
  const std::int32_t units = ProgramObjects().UnitsCount();
  IChildWindow_* active = ActiveChild();
  const bool dataWindow = active != nullptr;
  for (auto& [key, action] : buttons_) {
    if (key == QLatin1String("ShowOperationPanel") || key == QLatin1String("OpenWindows")) {
      action->setEnabled(units > 0);
    } else {
      action->setEnabled(dataWindow);
    }
  }
}

std::vector<Unit_*> MdiFrmMain::HostedUnits() const { return ProgramObjects().UnitPointers(); }

void MdiFrmMain::SyncUnitConnSettings(Unit_& Unit) {
  // The device is named by the first six characters of any of its units.
  const std::string id = Unit.Id().substr(0, 6);
  const cConnPars& from = Unit.ConnPars();
  for (Unit_* u : ProgramObjects().UnitPointers()) {
    if (u == &Unit || u->UnitType() < -1 || u->UnitType() > 5 || u->Id().substr(0, 6) != id) continue;
    cConnPars& to = u->ConnPars();
    if (to.Address == from.Address && to.Baudrate == from.Baudrate && to.ConnType == from.ConnType &&
        to.IpAddress == from.IpAddress && to.PhoneNumber == from.PhoneNumber && to.Port == from.Port) {
      continue;
    }
    // Found by its current settings only, so it leaves before they change.
    const auto served = xConnection.FindClient(*u);
    if (served) xConnection.RemoveClient(*u);
    to.Address = from.Address;
    to.Baudrate = from.Baudrate;
    to.ConnType = from.ConnType;
    to.IpAddress = from.IpAddress;
    to.PhoneNumber = from.PhoneNumber;
    to.Port = from.Port;
    if (DaoStatus written = u->MemMassUpdateConnSettings(); !written.ok())
      (void)WriteLog("Unidade " + u->Id() + ": configurações de conexão não gravadas (" + written.description() + ")");
    if (served) xConnection.AddClient(*u, false, served->RemoveWhenFinished, served->AutomaticDialing);
  }
}

void MdiFrmMain::UpdateChildFormsCount(bool FormOpened) {
  childFormsCount_ += FormOpened ? 1 : -1;
  if ((FormOpened && childFormsCount_ == 1) || (!FormOpened && childFormsCount_ == 0)) {
    UpdateToolbarButtons();
  }
}

QMdiSubWindow* MdiFrmMain::Host(IChildWindow_* child, FormCollection* collection, const std::string& key) {
  QMdiSubWindow* sub = mdi_->addSubWindow(child->Widget());
  sub->setAttribute(Qt::WA_DeleteOnClose);
  if (collection != nullptr) collection->Add(key, child);
  UpdateChildFormsCount(true);
  connect(sub, &QObject::destroyed, this, [this, child, collection] {
    if (collection != nullptr) collection->Remove(child);
    if (child == panel_) panel_ = nullptr;
    if (!unloading_) UpdateChildFormsCount(false);
  });
  return sub;
}

void MdiFrmMain::BringToTop(IChildWindow_* window) {
  auto* sub = qobject_cast<QMdiSubWindow*>(window->Widget()->parentWidget());
  if (sub == nullptr) return;
  if (!sub->isMaximized()) sub->showMaximized();
  sub->raise();
  if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
}

IChildWindow_* MdiFrmMain::OpenUnitWindow(std::int32_t index) {
  auto& objects = ProgramObjects();
  if (index < 0 || index >= objects.UnitsCount()) return nullptr;
  const std::string key = std::to_string(index);
  if (auto* w = dynamic_cast<IChildWindow_*>(objects.UnitForms.Find(key))) return w;
  const ChildWindowFactory* factory = UnitWindowFactory(objects.Units[static_cast<std::size_t>(index)]->UnitType());
  if (factory == nullptr) return nullptr;
  IChildWindow_* w = (*factory)(index);
  if (w == nullptr) return nullptr;
  w->FormIndex(index);
  Host(w, &objects.UnitForms, key)->show();
  return w;
}

IChildWindow_* MdiFrmMain::OpenFacilityWindow(std::int32_t index) {
  auto& objects = ProgramObjects();
  if (index < 0 || index >= objects.FacilitiesCount()) return nullptr;
  const std::string key = std::to_string(index);
  if (auto* w = dynamic_cast<IChildWindow_*>(objects.FacilityForms.Find(key))) return w;
  const ChildWindowFactory* factory = FacilityWindowFactory();
  if (factory == nullptr) return nullptr;
  IChildWindow_* w = (*factory)(index);
  if (w == nullptr) return nullptr;
  w->FormIndex(index);
  Host(w, &objects.FacilityForms, key)->show();
  return w;
}

void MdiFrmMain::MenuUnits_Click(std::int32_t index) {
  if (IChildWindow_* w = OpenUnitWindow(index)) BringToTop(w);
}

void MdiFrmMain::MenuFacilities_Click(std::int32_t index) {
  if (IChildWindow_* w = OpenFacilityWindow(index)) BringToTop(w);
}

void MdiFrmMain::MenuGroups_Click(std::int32_t) {
  if (DebugMode) setWindowTitle(QStringLiteral("Grupo    ") + QDate::currentDate().toString(Qt::ISODate));
}

void MdiFrmMain::ShowOperationPanel() {
  if (panel_ == nullptr) {
    const ChildWindowFactory* factory = OperationPanelFactory();
    if (factory == nullptr) return;
    panel_ = (*factory)(0);
    if (panel_ == nullptr) return;
    Host(panel_, nullptr, {})->show();
  }
  BringToTop(panel_);
}

void MdiFrmMain::TileChildren(bool horizontal) {
  QList<QMdiSubWindow*> list;
  for (QMdiSubWindow* s : mdi_->subWindowList()) {
    if (!s->isMinimized() && s->isVisible()) list.append(s);
  }
  if (list.isEmpty()) return;
  const QRect area = mdi_->viewport()->rect();
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i) {
    list[i]->showNormal();
    if (horizontal) {
      const int h = area.height() / n;
      list[i]->setGeometry(0, i * h, area.width(), h);
    } else {
      const int w = area.width() / n;
      list[i]->setGeometry(i * w, 0, w, area.height());
    }
  }
}

// Qt's own cascade sizes each window after its size hint, which for our
// fixed-layout windows is next to nothing: they would end as title bars.
// Each keeps its size here, limited to the room left at its step. A window
// only ever shown maximized (as the program opens them) restores to no more
// than its title bar: it takes three quarters of the area.
void MdiFrmMain::CascadeChildren() {
  QList<QMdiSubWindow*> list;
  for (QMdiSubWindow* s : mdi_->subWindowList(QMdiArea::CreationOrder)) {
    if (!s->isMinimized() && s->isVisible()) list.append(s);
  }
  if (list.isEmpty()) return;
  const QRect area = mdi_->viewport()->rect();
  const int step = std::max(1, list.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, list.front()));
  int x = 0, y = 0;
  for (QMdiSubWindow* s : list) {
    if (s->isMaximized()) s->showNormal();
    QSize own = s->size();
    // Restored from maximized without ever having had a size: a title bar.
    if (own.height() <= 2 * step) own = area.size() * 3 / 4;
    // Start again at the corner once a step would leave too little room.
    if (x + 4 * step > area.width() || y + 4 * step > area.height()) x = y = 0;
    const QSize size = own.boundedTo(QSize(area.width() - x, area.height() - y));
    s->setGeometry(QRect(QPoint(x, y), size.expandedTo(s->minimumSize())));
    s->raise();
    x += step;
    y += step;
  }
  mdi_->setActiveSubWindow(list.back());
}

void MdiFrmMain::DoWindowCommand(std::int32_t Command) {
  auto& objects = ProgramObjects();
  // Only child windows: the progress and update windows are not theirs to walk.
  const QList<QMdiSubWindow*> children = mdi_->subWindowList(QMdiArea::CreationOrder);
  QMdiSubWindow* active = mdi_->currentSubWindow();
  switch (Command) {
    case 0: CascadeChildren(); break;
    case 1: TileChildren(true); break;
    case 2: TileChildren(false); break;
    case 3: break;
    case 4:
      for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->showMinimized();
      break;
    case 5:
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->isMinimized()) (*it)->showNormal();
      }
      break;
    case 6: {
      if (active == nullptr) break;
      const QList<QMdiSubWindow*> stack = mdi_->subWindowList(QMdiArea::StackingOrder);
      if (stack.size() >= 2) mdi_->setActiveSubWindow(stack[stack.size() - 2]);
      break;
    }
    case 7:
    case 8: {
      if (active == nullptr) break;
      const auto place = static_cast<std::int32_t>(children.indexOf(active));
      const std::int32_t to = WrapWindowIndex(place, static_cast<std::int32_t>(children.size()), Command == 7);
      if (to >= 0) mdi_->setActiveSubWindow(children[to]);
      break;
    }
    case 9:
    case 10:
    case 11:
    case 12: {
      const OpenPlan plan = PlanOpenWindows(
          Command, objects.UnitsCount(),
          [&](std::int32_t i) { return objects.UnitForms.Find(std::to_string(i)) != nullptr; },
          objects.FacilitiesCount(),
          [&](std::int32_t i) { return objects.FacilityForms.Find(std::to_string(i)) != nullptr; });
      for (std::int32_t i : plan.Units) {
        if (IChildWindow_* w = OpenUnitWindow(i)) BringToTop(w);
      }
      for (std::int32_t i : plan.Facilities) {
        if (IChildWindow_* w = OpenFacilityWindow(i)) BringToTop(w);
      }
      for (FormCollection* c : {&objects.UnitForms, &objects.FacilityForms, &objects.GroupForms}) {
        if (c->Count() > 0) {
          if (auto* w = dynamic_cast<IChildWindow_*>(c->Items().front().second)) BringToTop(w);
          break;
        }
      }
      break;
    }
    case 13:
    case 14:
    case 15:
    case 16: {
      if (Command == 16 && panel_ != nullptr) panel_->Close();
      std::vector<FormCollection*> which;
      if (Command == 13 || Command == 16) which.push_back(&objects.UnitForms);
      if (Command == 14 || Command == 16) which.push_back(&objects.FacilityForms);
      if (Command == 15 || Command == 16) which.push_back(&objects.GroupForms);
      for (FormCollection* c : which) {
        auto items = c->Items();
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
          if (auto* w = dynamic_cast<IChildWindow_*>(it->second)) {
            w->Refresh();
            w->Close();
          }
        }
      }
      break;
    }
    case 17:
      if (active != nullptr) active->close();
      break;
    default: break;
  }
}

void MdiFrmMain::FillGraphsMenu(QMenu* menu, const std::vector<GraphMenuItem>& items) {
  vexor::FillGraphsMenu(menu, items, [this](std::int32_t id) {
    if (IChildWindow_* child = ActiveChild()) child->MenuGraphs_Click(id);
  });
}

void MdiFrmMain::UpdateMainMenu(std::int32_t context) {
  IChildWindow_* child = ActiveChild();
  std::vector<GraphMenuItem> graphs;
  if (child != nullptr) graphs = child->MenuGraphsCreate(context);
  FillGraphsMenu(graphsMenu_, graphs.empty() ? EmptyGraphsMenu() : graphs);
  fileClose_->setEnabled(child != nullptr);
  // Printing to a PDF file needs no installed printer.
  filePrint_->setEnabled(child != nullptr && child->ReadyToPrint());
  fileQuit_->setText(normalQuitEnabled_ ? QStringLiteral("&Sair") : QStringLiteral("&Ocultar"));
  for (QAction* a : windowItems_) a->setEnabled(child != nullptr);
  openWindows_->setEnabled(ProgramObjects().UnitsCount() > 0);
}

void MdiFrmMain::SetupServerMenu() {
  const QList<QAction*> items = serversMenu_->actions();
  if (items.size() < 7) return;
  const bool on = AppSettings.HTTPServerEnabled;
  items[0]->setText(on ? QStringLiteral("Desabilitar acesso ao servidor")
                       : QStringLiteral("Habilitar acesso ao servidor"));
  for (int i : {1, 3, 4, 6}) items[i]->setEnabled(on);
  items[3]->setChecked(webStatusMode_ == 1);
  items[4]->setChecked(webStatusMode_ != 1);
  items[6]->setText(webStatusMode_ != 0 ? QStringLiteral("Reiniciar contadores")
                                        : QStringLiteral("Antecipar próximo acesso"));
}

void MdiFrmMain::ServerMenuClick(int index) {
  switch (index) {
    case 0:
      AppSettings.HTTPServerEnabled = !AppSettings.HTTPServerEnabled;
      if (AppSettings.HTTPServerEnabled) {
        xWebServices.Halted(false);
        countdownTag_ = 0;
        CountdownTick();
      } else {
        xWebServices.Halted(true);
        xtmrWebServices_.stop();
      }
      UpdateStatusBarWebInfo();
      break;
    case 1: OpenSettingsWindow(SettingsWindow::System, "Servidor Vexor"); break;
    case 3:
    case 4:
      if (webStatusMode_ != (index == 3 ? 1 : 0)) {
        webStatusMode_ = index == 3 ? 1 : 0;
        UpdateStatusBarWebInfo();
      }
      break;
    case 6:
      if (webStatusMode_ == 0) {
        if (xWebServices.ClientsCount() < 1) {
          countdownTag_ = 0;
          CountdownTick();
        } else {
          xWebServices.ForceAccess();
        }
      } else {
        webRequestsCount_ = 0;
        webErrorsCount_ = 0;
        UpdateStatusBarWebInfo();
      }
      break;
    default: break;
  }
}

void MdiFrmMain::OpenSettingsWindow(SettingsWindow which, const std::string& node) {
  const SettingsWindowFactory* factory = SettingsWindowFactoryFor(which);
  if (factory == nullptr || settingsWindow_ != nullptr) return;
  setEnabled(false);
  settingsWindow_ = (*factory)(this, node, [this](bool changed) { SettingsWindowClosed(changed); });
  if (settingsWindow_ == nullptr) setEnabled(true);
}

void MdiFrmMain::SettingsWindowClosed(bool SettingsChanged) {
  if (SettingsChanged && Loader != nullptr) {
    ConnectionsTerminate();
    ReloadShell reload;
    BindReloadPanel(reload, this);
    reload.OperationPanel = [this]() -> IReloadableWindow_* { return ActiveChild() != nullptr ? panel_ : nullptr; };
    reload.UpdateToolbarButtons = [this] { UpdateToolbarButtons(); };
    reload.Message = [this](const std::string& text) {
      MsgBoxAdd(text, MsgBoxStyle::Critical, std::string(kAppTitle));
    };
    Loader->ReloadAllSettings(*this, reload);
    ConnectionsInitialize();
  }
  settingsWindow_ = nullptr;
  setEnabled(true);
  activateWindow();
}

void MdiFrmMain::OnInternetSettingsChange(const ProxySettings& now) {
  if (vexor::OnInternetSettingsChange(now)) xWebServices.ForceAccess();
}

void MdiFrmMain::BuildStatusBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("picStatusBar"));
  FillWhiteBackground(*bar);
  bar->setStyleSheet(
      QStringLiteral("#picStatusBar { border-top: 1px solid #E0E0E0; border-bottom: 1px solid #E0E0E0; }"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 1, 8, 1);
  row->setSpacing(6);
  const auto separator = [bar] {
    auto* line = new QFrame(bar);
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color: #C0C0C0;"));
    return line;
  };
  for (int i = 0; i < 3; ++i) {
    statusIcon_[static_cast<std::size_t>(i)] = new QLabel(bar);
    statusIcon_[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("imgStatusBarIcon%1").arg(i));
  }
  for (int i = 0; i < 2; ++i) {
    auto* f = new QLabel(bar);
    f->setObjectName(QStringLiteral("picStatusBarField%1").arg(i));
    f->setStyleSheet(QStringLiteral("color: black; background: white;"));
    f->setMinimumWidth(200);
    f->installEventFilter(this);
    statusField_[static_cast<std::size_t>(i)] = f;
  }
  statusIcon_[0]->setPixmap(StatusPicture(QStringLiteral("Local")));
  row->addWidget(statusIcon_[0]);
  row->addWidget(statusField_[0], 1);
  row->addWidget(separator());
  row->addWidget(statusIcon_[1]);
  row->addWidget(statusIcon_[2]);
  row->addWidget(statusField_[1], 1);
  row->addWidget(separator());
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(bar, 1);
  UpdateStatusBarLocalConnInfo({});
  UpdateStatusBarWebInfo();
}

session::SessionHooks MdiFrmMain::SessionHooks() {
  session::SessionHooks h;
  h.ElapsedMs = [] { return ElapsedMilliseconds(); };
  h.Now = [] { return Now(); };
  h.UnitEntries = [] {
    std::vector<session::UnitWebEntry> out;
    for (Unit_* u : ProgramObjects().UnitPointers()) {
      if (!session::UnitTypeHasWebRecord(u->UnitType())) continue;
      out.push_back({u->UnitType(), u->Id(true), u->OnLine(), static_cast<std::uint8_t>(u->ConnPars().ConnType)});
    }
    return out;
  };
  h.ClassOfKey = [this](const std::string& key) -> std::optional<std::string> {
    const auto it = unitsByKey_.find(key);
    if (it == unitsByKey_.end()) return std::nullopt;
    const UnitTypeDescriptor* d = UnitTypeRegistry::Global().Find(it->second->UnitType());
    return d == nullptr ? std::string() : std::string(d->className);
  };
  h.ApplyPermission = [this](const session::ResolvedPermission& p) {
    const auto it = unitsByKey_.find(p.Key);
    if (it == unitsByKey_.end()) return;
    auto* client = dynamic_cast<IWebClient_*>(it->second);
    if (client == nullptr) return;
    const session::PermissionRecord& r = p.Record;
    client->HTTPServerPermissions(WebPermissions{static_cast<double>(r.Days[0]), static_cast<double>(r.Days[1]),
                                                 static_cast<double>(r.Days[2]), static_cast<double>(r.Days[3]),
                                                 r.ForcedSyncSettings, r.ForcedSyncData});
    client->HTTPServerUrl(p.Url);
  };
  h.TimeoutRaised = [this](int seconds) {
    if (xHttp* http = xWebServices.Http()) http->HTTPServerTimeout(seconds);
  };
  h.StoreServerUrl = [](const std::string& url) { return RegistrySetValue(RegRoot::CurrentUser, "HTTPServer", url); };
  h.ReadSetting = [](const std::string& name, const std::string& fallback) { return StoredValue(name, fallback); };
  h.OfferUpdate = [this](const std::string& version, const std::string& url, bool forced) {
    if (PromptForAtualization) PromptForAtualization(version, url, forced);
  };
  h.RestartProgram = [this] { AutoReboot(); };
  h.ReadAllMemMass = [] {
    for (Unit_* u : ProgramObjects().UnitPointers()) {
      if (!HasType({-1, 0, 1, 2, 3, 4, 5, 100, 200}, u->UnitType())) continue;
      u->MemMassReadAll();
    }
  };
  h.Resynchronize = [this] {
    // No request may go out while the units rewrite their stored data.
    xWebServices.Halted(true);
    for (Unit_* u : ProgramObjects().UnitPointers()) {
      if (HasType({-1, 0, 1, 2, 3, 4, 5, 32, 61, 62, 81, 90, 100, 200, 201, 202}, u->UnitType())) {
        u->MemMassSynchronize({}, {});
      }
    }
    xWebServices.Halted(false);
  };
  h.CurrentTotals = [this] {
    return session::WebTotals{
        static_cast<double>(xWebServices.Attempts()), static_cast<double>(xWebServices.ErrorsTotal()),
        static_cast<double>(xWebServices.BytesSent()), static_cast<double>(xWebServices.BytesReceived())};
  };
  h.SynchronizeClients = [] {
    if (ProgramObjects().GlobalWebManager) ProgramObjects().GlobalWebManager->SynchronizeClients();
  };
  h.Log = [](const std::string& line) {
    if (StartupLogEnabled) (void)vexor::WriteLog(line);
  };
  return h;
}

void MdiFrmMain::RefreshSessionIdentity() {
  session_->Identity({InstallationId,
                      {OwnerBytes(OwnerCompany), OwnerBytes(OwnerName), OwnerBytes(OwnerEmail), OwnerBytes(OwnerPhone)},
                      std::string(kVersionText)});
}

void MdiFrmMain::ApplyProxyToWebServices() {
  xHttp* http = xWebServices.Http();
  if (http == nullptr) return;
  http->ProxyServerDomain(AppSettings.ProxyServerDomain);
  http->ProxyServerEnabled(AppSettings.ProxyServerEnabled);
  http->ProxyServerIP(AppSettings.ProxyServerIP);
  http->ProxyServerPassword(AppSettings.ProxyServerPassword);
  http->ProxyServerPort(AppSettings.ProxyServerPort);
  http->ProxyServerUserName(AppSettings.ProxyServerUserName);
  http->ProxyServerWorkstation(AppSettings.ProxyServerWorkstation);
}

void MdiFrmMain::ConnectionsInitialize() {
  for (std::size_t i = 0; i < ProgramObjects().Units.size(); ++i) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto& units = ProgramObjects().Units;
    if (i >= units.size()) break;
    Unit_& u = *units[i];
    if (u.Locked() || !u.OnLine()) continue;
    switch (u.ConnPars().ConnType) {
      case ConnTypeSerial:
      case ConnTypeTcpClient:
      case ConnTypeDataSource:
      case ConnTypeTcpServer: xConnection.AddClient(u, false, false); break;
      case ConnTypeModem:
        // Without an access mode a modem unit is never dialled.
        if (u.ConnPars().AccessMode != 0) xDialUpServices.AddClient(u);
        break;
      default: break;
    }
  }
  ResetConnectionStatistics();
  if (xHttp* http = xWebServices.Http()) {
    http->HTTPServerAbsoluteURL(AppSettings.HTTPServerAbsoluteURL);
    http->HTTPServerEncodingScheme(1);
    http->HTTPServerPort(80);
    http->HTTPServerTimeout(AppSettings.HTTPServerTimeout);
    http->HTTPServerUserAgent("VexorMondrel " + std::string(kVersionText) + " - " + OwnerCompany);
  }
  xWebServices.HTTPServerKeepAlive(true);
  ApplyProxyToWebServices();
  countdownTag_ = 0;
  webAccessRunning_ = false;
  if (AppSettings.HTTPServerEnabled) {
    xtmrWebServices_.start();
  } else {
    xtmrWebServices_.stop();
  }
  RefreshSessionIdentity();
  session_->ForgetSession();
}

void MdiFrmMain::ConnectionsTerminate() {
  xConnection.Terminate();
  xDialUpServices.Terminate();
  xtmrWebServices_.stop();
  xWebServices.Terminate();
  webAccessRunning_ = false;
}

void MdiFrmMain::ResetLocalStatistics() {
  ConnRequestsTotal = 0;
  ConnErrorsTotal = 0;
  localStatsStartMs_ = ElapsedMilliseconds();
  for (Unit_* u : ProgramObjects().UnitPointers()) u->ConnStats(ConnStats{}, true);
}

void MdiFrmMain::ResetConnectionStatistics() {
  ResetLocalStatistics();
  webRequestsCount_ = 0;
  webErrorsCount_ = 0;
}

void MdiFrmMain::StartCountdown() { xtmrWebServices_.start(); }

void MdiFrmMain::CountdownTick() {
  std::int32_t left = countdownTag_ - 1;
  if (left <= 0) {
    xtmrWebServices_.stop();
    left = AppSettings.HTTPServerUpdateInterval * 60;
    WebSessionAccess();
    webAccessRunning_ = true;
  }
  countdownTag_ = left;
}

void MdiFrmMain::WebSessionAccess() {
  session_->WebSessionAccess();
  xWebServices.AddClient(*this);
}

void MdiFrmMain::WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                                   std::int32_t& WebOperation) {
  session_->WebGetNextRequest(Request, Url, StatusBarMessage, WebOperation);
}

void MdiFrmMain::WebProcessResponse(const ByteString& Response, bool& Error) {
  // The permissions answer names every unit: looked up once per answer, not once per record.
  const std::string& queue = session_->RequestQueue;
  if (!queue.empty() && static_cast<std::uint8_t>(queue.front()) == session::kPermissions) {
    for (Unit_* u : ProgramObjects().UnitPointers()) unitsByKey_.emplace(u->Key(), u);
  }
  session_->WebProcessResponse(Response, Error);
  unitsByKey_.clear();
}

void MdiFrmMain::OnRequestSent(const std::string& StatusBarMessage, std::int32_t WebOperation) {
  webRequestsCount_ += 1;
  webOperation_ = WebOperation;
  statusBarMessage_ = StatusBarMessage;
  UpdateStatusBarWebInfo();
}

void MdiFrmMain::OnQueueEmpty() {
  // The wait counts from the end of the exchange, with the interval the server may just have raised.
  if (webAccessRunning_) countdownTag_ = AppSettings.HTTPServerUpdateInterval * 60;
  webOperation_ = WebOperationCode::Idle;
  statusBarMessage_ = std::to_string(countdownTag_);
  UpdateStatusBarWebInfo();
  webAccessRunning_ = false;
  StartCountdown();
}

void MdiFrmMain::OnRequestFailed(const std::string& Description) {
  webErrorsCount_ += 1;
  if (Description == "Authentication error.") {
    if (ProxyCredentialsPrompt()) {
      const std::int32_t answer =
          presenter_->Show({"Você deseja desabilitar a conexão com o servidor durante esta sessão?",
                            MsgBoxStyle::YesNo | 32, std::string(kAppTitle)});
      if (answer == kAnswerYes) xWebServices.Halted(true);
      return;
    }
    xWebServices.Reset();
    countdownTag_ = 0;
    StartCountdown();
    return;
  }
  const std::string& queue = session_->RequestQueue;
  if (queue.empty() || static_cast<std::uint8_t>(queue.front()) != session::kSessionStart) return;
  if (session_->SessionStartAttempts >= 6) {
    // The cycle ends: the next start waits a whole interval, at the configured address.
    session_->SessionStartAttempts = 0;
    xWebServices.Reset();
  } else {
    xWebServices.Reset();
    countdownTag_ = 0;
  }
  webAccessRunning_ = false;
  StartCountdown();
}

bool MdiFrmMain::ProxyCredentialsPrompt() {
  const ProxyCredentialsDialog* dialog = ProxyCredentialsDialogFor();
  if (dialog == nullptr) return true;
  const ProxyCredentials current{AppSettings.ProxyServerDomain, AppSettings.ProxyServerUserName,
                                 AppSettings.ProxyServerWorkstation, AppSettings.ProxyServerPassword, false};
  const std::optional<ProxyCredentials> given = (*dialog)(this, current);
  if (!given) return true;
  AppSettings.ProxyServerDomain = given->Domain;
  AppSettings.ProxyServerUserName = given->UserName;
  AppSettings.ProxyServerWorkstation = given->Workstation;
  AppSettings.ProxyServerPassword = given->Password;
  // Stored values carry one trailing blank, which every reader trims.
  RegistrySetValue(RegRoot::CurrentUser, "ProxyServerDomain", given->Domain + " ");
  RegistrySetValue(RegRoot::CurrentUser, "ProxyServerUserName", given->UserName + " ");
  RegistrySetValue(RegRoot::CurrentUser, "ProxyServerWorkstation", given->Workstation + " ");
  // The password goes to the secret store only, and only when asked to.
  if (given->SavePassword && !SecretWrite(kProxyPasswordSecret, given->Password)) {
    MsgBoxAdd("Não foi possível guardar a senha do servidor proxy.", MsgBoxStyle::Exclamation, std::string(kAppTitle));
  }
  ApplyProxyToWebServices();
  return false;
}

void MdiFrmMain::StatusBarTick() {
  statusBarBlink_ = !statusBarBlink_;
  if (statusBarBlink_) {
    if (!statusBarLocalFrozen_) UpdateStatusBarLocalConnInfo({});
    if (!webAccessRunning_ && xWebServices.ClientsCount() <= 0) {
      webOperation_ = 0;
      statusBarMessage_.clear();
      UpdateStatusBarWebInfo();
    }
  }
  statusIcon_[2]->setVisible(statusBarBlink_);
}

void MdiFrmMain::UpdateStatusBarLocalConnInfo(const std::string& LocalConnInfo) {
  const QString text =
      Q(LocalConnInfo.empty() ? session::FormatLocalConnInfo(ConnRequestsTotal, ConnErrorsTotal,
                                                             ElapsedMilliseconds() - localStatsStartMs_)
                              : LocalConnInfo);
  if (text == lastLocalConnInfo_) return;
  lastLocalConnInfo_ = text;
  statusField_[0]->setText(text);
  ++fieldPaints_[0];
}

void MdiFrmMain::UpdateStatusBarWebInfo() {
  QString server = QStringLiteral("ServerEnabled");
  QString operation;
  std::optional<std::string> text;
  if (!AppSettings.HTTPServerEnabled) {
    server = QStringLiteral("ServerDisabled");
    operation = QStringLiteral("WebOpNone");
    text = "Acesso ao servidor desabilitado.";
  } else if (webStatusMode_ == 1) {
    operation = QStringLiteral("WebOpNone");
    text = session::FormatWebPerformance(webRequestsCount_, webErrorsCount_);
  } else if (webOperation_ == 0 || webOperation_ == WebOperationCode::Idle) {
    operation = QStringLiteral("WebOpTimer");
    text = session::FormatNextAccess(countdownTag_);
  } else if (webOperation_ >= 2 && webOperation_ <= 5) {
    static const char* const kOps[] = {"WebOpSynchronize", "WebOpDownload", "WebOpUpload", "WebOpDelete"};
    operation = QString::fromLatin1(kOps[webOperation_ - 2]);
    text = statusBarMessage_;
  }
  if (server != lastServerIcon_) {
    lastServerIcon_ = server;
    statusIcon_[1]->setPixmap(StatusPicture(server));
  }
  if (operation != lastOperationIcon_) {
    lastOperationIcon_ = operation;
    statusIcon_[2]->setPixmap(operation.isEmpty() ? QPixmap() : StatusPicture(operation));
  }
  if (text && (Q(*text) != lastWebText_ || !webTextShown_)) {
    lastWebText_ = Q(*text);
    webTextShown_ = true;
    statusField_[1]->setText(lastWebText_);
    ++fieldPaints_[1];
  }
}

void MdiFrmMain::WebStatisticsSave() {
  WebStatisticsRecord& s = AppSettings.WebStats;
  s.Attempts += xWebServices.Attempts();
  s.Errors += xWebServices.ErrorsTotal();
  s.BytesSent += static_cast<double>(xWebServices.BytesSent());
  s.BytesReceived += static_cast<double>(xWebServices.BytesReceived());
  RegistrySetValue(RegRoot::CurrentUser, "WebStatistics", WriteWebStatistics(s));
}

// Quits as the updater's message did; the entry starts the program again
// once the window has unloaded and the single-instance lock is released.
void MdiFrmMain::AutoReboot() {
  RequestProgramRestart();
  QuitForced();
}

// The print dialog is its own module's to fill.
bool MdiFrmMain::ShowPrinterDialog() { return print::ShowPrinterDialog(); }

}  // namespace vexor
