// The main window's menus, toolbar and tray menu, and how they follow the
// active child window.
#include "app/ui/MdiFrmMain.h"

#include <QMdiSubWindow>
#include <QMenuBar>
#include <QToolButton>

#include "app/shell/MainStatusBar.h"
#include "app/shell/ProgramValues.h"
#include "app/ui/AboutHelp.h"
#include "common/AppInfo.h"
#include "common/AppSettings.h"
#include "common/ProgramSwitches.h"
#include "platform/ProgramIcons.h"
#include "ui/Controls.h"
#include "ui/ScreenFit.h"
#include "ui/ShellPictures.h"
#include "units/framework/Unit_.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

// The action data of run-time menu entries: kind and index together.
QVariant ActionData(MenuAction a) { return QVariant::fromValue(QPoint(static_cast<int>(a.Kind), a.Index)); }

}  // namespace

// Builds the menu bar, toolbar and tray menu, then keeps their entries in step with the loaded
// units and the active child window. Window commands from the menu and the toolbar meet in
// DoWindowCommand, which gets a number. The three kind menus start hidden until ApplyMenus fills
// them from a model; each entry carries its kind and index as action data, by which
// RefreshUnitMenuItem finds a unit's entry to rename. The other menus are brought up to date as
// they open, while the toolbar waits for a call to UpdateToolbarButtons. The build methods must
// run first, since the others use the pointers they set.
void MdiFrmMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  fileMenu_ = bar->addMenu(QStringLiteral("&Arquivo"));
  fileClose_ = fileMenu_->addAction(QStringLiteral("&Fechar"), QKeySequence(QStringLiteral("Ctrl+F4")), this,
                                    [this] { DoWindowCommand(17); });
  fileMenu_->addSeparator();
  filePrint_ = fileMenu_->addAction(QStringLiteral("&Imprimir"), QKeySequence(QStringLiteral("Ctrl+P")), this, [this] {
    filePrint_->setEnabled(false);
    const auto readyChild = [this]() -> IChildWindow_* {
      IChildWindow_* child = ActiveChild();
      if (child != nullptr && child->ReadyToPrint()) return child;
      (void)presenter_->Show(
          {"A janela atual não tem nada para imprimir.", MsgBoxStyle::Exclamation, std::string(kAppTitle)});
      return nullptr;
    };
    // The shortcut works while the menu is closed, on whatever page the
    // window shows now: nothing to print is said before a printer is asked for.
    if (readyChild() == nullptr || !ShowPrinterDialog()) return;
    // The window may have changed while the dialog was open.
    if (IChildWindow_* child = readyChild()) child->PrintContent();
  });
  fileMenu_->addSeparator();
  fileMenu_->addAction(QStringLiteral("&Reiniciar"), this, [this] { AutoReboot(); });
  fileMenu_->addSeparator();
  fileQuit_ = fileMenu_->addAction(QStringLiteral("&Sair"), this, [this] { FileQuitOrHide(); });

  // The position k ties caption, menu and action to menus.Kinds[k] in ApplyMenus. Position 0 holds
  // the units, and RefreshUnitMenuItem searches only that one, so the order must not change alone.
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
  // Filled with the placeholder entries at once, so the menu has content before any child window
  // supplies its own graphs.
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
  // Returns the action so that the caller can put it in windowItems_, which UpdateMainMenu enables
  // only while a child window is active.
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
  // Kept apart from windowItems_ because opening windows needs loaded units, not an active child:
  // with no window open yet, this must still be usable.
  openWindows_ = openAll->menuAction();
  cmd(openAll, "&Unidades", 9);
  cmd(openAll, "&Instalações", 10);
  cmd(openAll, "&Grupos", 11);
  openAll->addSeparator();
  cmd(openAll, "&Todas", 12);
  windowMenu_->addSeparator();
  QMenu* closeAll = windowMenu_->addMenu(QStringLiteral("&Fechar janelas"));
  // Only the submenu's own action is listed: disabling it puts the four commands below it out of
  // reach, so they need no separate handling.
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
    // The list is rebuilt at each opening. Each entry holds a plain pointer to its subwindow, so
    // entries from an earlier opening must go before they can name a window closed since then.
    openList->clear();
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
      QAction* a = openList->addAction(sub->windowTitle(), this, [this, sub] { mdi_->setActiveSubWindow(sub); });
      a->setCheckable(true);
      // The current subwindow is marked rather than the active one, since it stays known even when
      // the program itself is not in front.
      a->setChecked(sub == mdi_->currentSubWindow());
    }
  });

  QMenu* help = bar->addMenu(QStringLiteral("Aju&da"));
  help->addAction(QStringLiteral("&Ajuda do Mondrel"), QKeySequence(Qt::Key_F1), this, [this] { ShowHelp({}); });
  help->addAction(QStringLiteral("Visitar o site da &Vexor na Internet"), this, [this] { ShowAddress(kVexorSite); });
  QMenu* contact = help->addMenu(QStringLiteral("Entrar em &contato com a Vexor"));
  for (const char* address : kVexorAddresses) {
    contact->addAction(QString::fromUtf8(address), this,
                       [this, address] { ShowAddress(std::string("mailto:") + address); });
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
  // The index counts separators too, and ServerMenuClick relies on it: they take 2 and 5, so
  // "Exibir performance" is 3 and "Antecipar próximo acesso" is 6. Adding or removing an entry
  // shifts the numbers here, in SetupServerMenu and in the click handler together.
  for (int i = 0; i < serversMenu_->actions().size(); ++i) {
    connect(serversMenu_->actions()[i], &QAction::triggered, this, [this, i] { ServerMenuClick(i); });
  }
  // Entries 3 and 4 form an either-or pair. Clicking a checkable action flips only its own mark,
  // so SetupServerMenu sets both again from webStatusMode_ at each opening.
  serversMenu_->actions()[3]->setCheckable(true);
  serversMenu_->actions()[4]->setCheckable(true);
  serversMenu_->actions()[4]->setChecked(true);
  connect(serversMenu_, &QMenu::aboutToShow, this, &MdiFrmMain::SetupServerMenu);

  // Refreshed on opening, because the active child may have changed since the last time and its
  // graphs and print state with it.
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
  // The numbers are those of the window menu's commands, so a button and its menu entry do the
  // same: "CloseActiveWindow" sends 17, as "F&echar a janela atual" does. The key also picks the
  // picture and is the name by which UpdateToolbarButtons and dropDown know the button.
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
    // Buttons start disabled; the first UpdateToolbarButtons decides which of them can be used.
    a->setEnabled(false);
  }
  // Runs after the loop above, as it needs the finished buttons. The key must be one of theirs:
  // buttons_[key] would add a null action for any other, and UpdateToolbarButtons calls through
  // each entry of the map.
  const auto dropDown = [this](const QString& key, std::initializer_list<std::pair<const char*, std::int32_t>> items) {
    auto* menu = new QMenu(this);
    for (const auto& [text, c] : items) {
      // Copied to a plain variable because a C++17 lambda cannot capture a structured binding.
      const std::int32_t command = c;
      menu->addAction(QString::fromUtf8(text), this, [this, command] { DoWindowCommand(command); });
    }
    // On the button, not the action: an action's menu would rule its enabled state.
    if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(buttons_[key]))) {
      button->setMenu(menu);
      // Only the arrow opens the list; a click on the button itself still sends its own command,
      // 12 to open all or 16 to close all.
      button->setPopupMode(QToolButton::MenuButtonPopup);
    }
  };
  dropDown(QStringLiteral("OpenWindows"), {{"Unidades", 9}, {"Instalações", 10}, {"Grupos", 11}, {"Todas", 12}});
  dropDown(QStringLiteral("CloseWindows"), {{"Unidades", 13}, {"Instalações", 14}, {"Grupos", 15}, {"Todos", 16}});
}

// The menu is built even where the desktop has no tray, so TrayMenu() gives a menu while
// TrayIcon() gives null. Code that uses tray_ has to check it.
void MdiFrmMain::BuildTray() {
  trayMenu_ = std::make_unique<QMenu>(QStringLiteral("Barra de tarefas"));
  QAction* toggle =
      trayMenu_->addAction(QStringLiteral("Ocultar"), this, [this] { SwitchAppHiddenMode(false, false); });
  trayMenu_->addAction(QStringLiteral("Configurar"), this,
                       [this] { OpenSettingsWindow(SettingsWindow::System, "Inicialização"); });
  trayMenu_->addSeparator();
  trayMenu_->addAction(QStringLiteral("Sair"), this, [this] { QuitFromTray(); });
  connect(trayMenu_.get(), &QMenu::aboutToShow, this, [this, toggle] {
    // The caption is set before the pictures, because SetTrayMenuBitmaps recognises the menu and
    // picks the picture by this very text.
    toggle->setText(HiddenMode ? QStringLiteral("Exibir") : QStringLiteral("Ocultar"));
    SetTrayMenuBitmaps(trayMenu_.get());
  });
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(ProgramIcon(), this);
  tray_->setToolTip(QString::fromUtf8(kAppTitle.data(), static_cast<int>(kAppTitle.size())));
  // The icon does not take ownership of the menu; trayMenu_ keeps it and must outlive its use
  // here.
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
  // Position 3 is "Sair", as the separator takes 2. The size check lets a shorter menu through
  // with only its first item marked.
  if (items.size() > 3) items[3]->setIcon(MenuItemBitmap(3));
}

QAction* MdiFrmMain::ToolbarButton(const QString& key) const {
  // Uses find instead of the index operator, so that asking for an unknown key yields null and
  // leaves no empty entry in the map.
  auto it = buttons_.find(key);
  return it == buttons_.end() ? nullptr : it->second;
}

void MdiFrmMain::ApplyMenus(const MenusModel& menus) {
  // Held in a std::function because the lambda calls itself for each submenu, to any depth.
  std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill = [&](QMenu* menu,
                                                                        const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
      if (e.Separator) {
        menu->addSeparator();
      } else if (!e.Submenu.empty()) {
        QMenu* sub = menu->addMenu(QString::fromStdString(e.Text));
        ScrollWhenLong(sub);
        sub->menuAction()->setEnabled(e.Enabled);
        fill(sub, e.Submenu);
      } else {
        QAction* a = menu->addAction(QString::fromStdString(e.Text));
        a->setEnabled(e.Enabled);
        a->setData(ActionData(e.Action));
        // The action is copied into the handler, since the entry belongs to the caller's model and
        // may be gone by the time of the click.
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
    // A hidden menu keeps its old entries, which does no harm as they cannot be reached and are
    // cleared before the menu is shown again.
    if (km.Placement == MenuPlacement::Hidden) {
      kindActions_[k]->setVisible(false);
      continue;
    }
    // Without this a reload would append the new entries after the old ones, whose indexes may no
    // longer fit.
    kindMenus_[k]->clear();
    fill(kindMenus_[k], km.Popup);
    kindActions_[k]->setVisible(true);
  }
  // This only ever shows the two menus; a false flag leaves them as they were.
  if (menus.ShowGraphsAndWindow) {
    graphsAction_->setVisible(true);
    windowAction_->setVisible(true);
  }
}

void MdiFrmMain::RefreshUnitMenuItem(std::int32_t TabIndex) {
  auto& objects = ProgramObjects();
  // TabIndex is a position in the unit list: with 10 units, 0 to 9 pass, while -1 and 10 return
  // without touching the menu.
  if (TabIndex < 0 || TabIndex >= objects.UnitsCount()) return;
  const QString caption = QString::fromStdString(
      GetUnitMenuCaption(*objects.Units[static_cast<std::size_t>(TabIndex)], AppSettings.ShowIdEnabled));
  // Kind and index are compared together, so renaming unit 3 cannot hit an entry of another kind
  // that also has index 3.
  const QVariant wanted = ActionData({MenuActionKind::Unit, TabIndex});
  // Goes through the whole tree without stopping at the first match, so a unit listed in several
  // submenus is renamed in each.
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

void MdiFrmMain::UpdateToolbarButtons() {
  // Once a quit is under way the buttons are left alone, and toolbarUpdates_ counts only the
  // refreshes really carried out.
  if (QuitState != 0) return;
  ++toolbarUpdates_;
  const std::int32_t units = ProgramObjects().UnitsCount();
  IChildWindow_* active = ActiveChild();
  const bool dataWindow = active != nullptr;
  for (auto& [key, action] : buttons_) {
    // These two open something and need only loaded units; the others act on windows and need an
    // active child. With 5 units and no window open, two buttons are enabled and ten are not.
    if (key == QLatin1String("ShowOperationPanel") || key == QLatin1String("OpenWindows")) {
      action->setEnabled(units > 0);
    } else {
      action->setEnabled(dataWindow);
    }
  }
}

void MdiFrmMain::FillGraphsMenu(QMenu* menu, const std::vector<GraphMenuItem>& items) {
  // The qualifier picks the free function, as the member of the same name hides it. The child is
  // looked up at the click, so the id goes to the window active then, and nothing happens if there
  // is none.
  vexor::FillGraphsMenu(menu, items, [this](std::int32_t id) {
    if (IChildWindow_* child = ActiveChild()) child->MenuGraphs_Click(id);
  });
}

void MdiFrmMain::UpdateMainMenu(std::int32_t context) {
  IChildWindow_* child = ActiveChild();
  std::vector<GraphMenuItem> graphs;
  if (child != nullptr) graphs = child->MenuGraphsCreate(context);
  // A child without graphs, or no child at all, gets the placeholder entries, so the menu never
  // opens blank.
  FillGraphsMenu(graphsMenu_, graphs.empty() ? EmptyGraphsMenu() : graphs);
  fileClose_->setEnabled(child != nullptr);
  // Printing to a PDF file needs no installed printer.
  filePrint_->setEnabled(child != nullptr && child->ReadyToPrint());
  // The caption follows the close-box rule: where a normal quit is not allowed, the item offers to
  // hide the program instead.
  fileQuit_->setText(normalQuitEnabled_ ? QStringLiteral("&Sair") : QStringLiteral("&Ocultar"));
  for (QAction* a : windowItems_) a->setEnabled(child != nullptr);
  openWindows_->setEnabled(ProgramObjects().UnitsCount() > 0);
}

void MdiFrmMain::SetupServerMenu() {
  const QList<QAction*> items = serversMenu_->actions();
  // The highest position used below is 6, so fewer than seven actions would be read past the end.
  if (items.size() < 7) return;
  const ServerMenuView view = ServerMenuFor(AppSettings.HTTPServerEnabled, webStatusMode_);
  items[0]->setText(QString::fromStdString(view.Toggle));
  // Positions 2 and 5 are separators. Item 0 is left out because it is the switch itself and must
  // stay usable while access is off.
  for (int i : {1, 3, 4, 6}) items[i]->setEnabled(view.ServerItemsEnabled);
  items[3]->setChecked(view.PerformanceChecked);
  items[4]->setChecked(!view.PerformanceChecked);
  items[6]->setText(QString::fromStdString(view.Last));
}

}  // namespace vexor
