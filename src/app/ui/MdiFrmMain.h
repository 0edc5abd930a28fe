// The one main window: child windows in an MDI area, the transports, the
// menus, the toolbar, the tray icon, hidden mode, the quit path, queued
// message boxes and the units' events.
#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/load/AppSettingsLoad.h"
#include "app/load/MenuModel.h"
#include "app/shell/MsgBoxQueue.h"
#include "app/shell/ShellRules.h"
#include "app/shell/classEventsManager.h"
#include "app/ui/ChildWindow.h"
#include "comm/xConnection.h"
#include "comm/xDialUpServices.h"
#include "comm/xSocketManager.h"
#include "comm/xWebServices.h"
#include "common/EventHandler.h"

namespace vexor {

class frmLoadSettings;
class frmProgress;
class Unit_;

// Shows boxes with QMessageBox.
class QtMessagePresenter : public IMessagePresenter_ {
 public:
  std::int32_t Show(const MsgBoxEntry& box) override;
  QWidget* Owner = nullptr;
};

class MdiFrmMain : public QMainWindow, public IMenuSink_ {
  Q_OBJECT
 public:
  // presenter: every box of the shell; the program's own when null.
  explicit MdiFrmMain(IMessagePresenter_* presenter = nullptr, QWidget* parent = nullptr);
  ~MdiFrmMain() override;

  // Started before the transports make their sockets, ended after them.
  vexor::xSocketManager xSocketManager;
  // Transports and the central-server queue.
  vexor::xConnection xConnection;
  vexor::xDialUpServices xDialUpServices;
  vexor::xWebServices xWebServices;

  const EventHandler& mEventHandler() const { return mEventHandler_; }
  classEventsManager& mEventsManager() { return mEventsManager_; }
  IMessagePresenter_& Presenter() { return *presenter_; }

  // IMenuSink_
  void ApplyMenus(const MenusModel& menus) override;

  void SwitchAppHiddenMode(bool ForceHiddenModeOn, bool ForceHiddenModeOff);
  // The tray menu's default item and item marks as it opens; any menu whose
  // first item is not "Exibir" or "Ocultar" is left alone.
  void SetTrayMenuBitmaps(QMenu* menu);
  void MsgBoxAdd(const std::string& Prompt, std::int32_t Buttons, const std::string& Title) {
    msgBoxes_.MsgBoxAdd(Prompt, Buttons, Title);
  }
  void MsgBoxEnable() { msgBoxes_.MsgBoxEnable(); }
  MsgBoxQueue& MsgBoxes() { return msgBoxes_; }

  void DoWindowCommand(std::int32_t Command);
  void MenuUnits_Click(std::int32_t index);
  void MenuFacilities_Click(std::int32_t index);
  void MenuGroups_Click(std::int32_t index);
  void ShowOperationPanel();
  void UpdateChildFormsCount(bool FormOpened);
  void UpdateToolbarButtons();
  void UpdateMainMenu(std::int32_t context);
  void SetupServerMenu();
  void RefreshUnitMenuItem(std::int32_t TabIndex);
  void IdMismatchLock(Unit_& unit);
  // The loaded units of the device read by `Unit` (same six-digit Id) take
  // its connection settings; a unit being served leaves its transport while
  // they change and joins the one they now lead to.
  void SyncUnitConnSettings(Unit_& Unit);
  // The close-box rule and the quit item's caption.
  void AddHideToSystemMenu(bool NormalQuitEnabled);

  // Compare-and-apply of the system's proxy; the queue tries again at once.
  void OnInternetSettingsChange(const ProxySettings& now);

  // Belong to the central-server session and the connections; empty here.
  void ConnectionsInitialize();
  void ConnectionsTerminate();
  void WebStatisticsSave();
  void AutoReboot();
  bool ShowPrinterDialog();

  // Quit paths: the tray's "Sair" and the signals (1), the updater's "quit" (2).
  void QuitFromTray();
  void QuitForced();
  // File menu item 12.
  void FileQuitOrHide();

  // Reloads every setting after a settings window changed them.
  void SettingsWindowClosed(bool SettingsChanged);

  [[nodiscard]] QMdiArea* MdiArea() const { return mdi_; }
  [[nodiscard]] std::int32_t ChildFormsCount() const { return childFormsCount_; }
  [[nodiscard]] std::int32_t ToolbarUpdates() const { return toolbarUpdates_; }
  [[nodiscard]] QMenu* UnitsMenu() const { return kindMenus_[0]; }
  [[nodiscard]] QMenu* GraphsMenu() const { return graphsMenu_; }
  [[nodiscard]] QMenu* FileMenu() const { return fileMenu_; }
  [[nodiscard]] QMenu* WindowMenu() const { return windowMenu_; }
  [[nodiscard]] QMenu* TrayMenu() const { return trayMenu_.get(); }
  [[nodiscard]] QAction* ToolbarButton(const QString& key) const;
  [[nodiscard]] IChildWindow_* ActiveChild() const;
  [[nodiscard]] QSystemTrayIcon* TrayIcon() const { return tray_; }
  // The operation panel window, when open.
  [[nodiscard]] IChildWindow_* OperationPanel() const { return panel_; }

  // Called for every quit after it was accepted (tests watch it).
  std::function<void()> OnUnloaded;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolbar();
  void BuildTray();
  void OnObjectEvent(ObjectEventSource& source, std::int32_t code, const EventArgs& args);
  QMdiSubWindow* Host(IChildWindow_* child, FormCollection* collection, const std::string& key);
  IChildWindow_* OpenUnitWindow(std::int32_t index);
  IChildWindow_* OpenFacilityWindow(std::int32_t index);
  static void BringToTop(IChildWindow_* window);
  void FillGraphsMenu(QMenu* menu, const std::vector<GraphMenuItem>& items);
  void Unload();
  void TileChildren(bool horizontal);
  void OpenSettingsWindow(SettingsWindow which, const std::string& node);

  std::unique_ptr<QtMessagePresenter> ownPresenter_;
  IMessagePresenter_* presenter_;
  MsgBoxQueue msgBoxes_;
  EventHandler mEventHandler_;
  classEventsManager mEventsManager_;
  QMdiArea* mdi_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  std::map<QString, QAction*> buttons_;
  QMenu* fileMenu_ = nullptr;
  std::array<QMenu*, 3> kindMenus_{};
  std::array<QAction*, 3> kindActions_{};
  QMenu* graphsMenu_ = nullptr;
  QAction* graphsAction_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QAction* windowAction_ = nullptr;
  QMenu* serversMenu_ = nullptr;
  // Not a child of this window: a disabled main window (start-up, an open
  // settings window) would disable it, and "Sair" must always work.
  std::unique_ptr<QMenu> trayMenu_;
  QAction* fileClose_ = nullptr;
  QAction* filePrint_ = nullptr;
  QAction* fileQuit_ = nullptr;
  QAction* openWindows_ = nullptr;
  std::vector<QAction*> windowItems_;
  QSystemTrayIcon* tray_ = nullptr;
  IChildWindow_* panel_ = nullptr;
  std::int32_t childFormsCount_ = 0;
  std::int32_t toolbarUpdates_ = 0;
  bool unloading_ = false;
  bool normalQuitEnabled_ = true;
  QWidget* settingsWindow_ = nullptr;

 public:
  // While settings windows reload everything: set by the start-up.
  frmLoadSettings* Loader = nullptr;
};

}  // namespace vexor
