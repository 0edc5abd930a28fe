// The one main window: child windows in an MDI area, the transports, the
// menus, the toolbar, the tray icon, hidden mode, the quit path, queued
// message boxes and the units' events.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/load/AppSettingsLoad.h"
#include "app/load/MenuModel.h"
#include "app/load/frmLoadSettings.h"
#include "app/session/WebSessionDriver.h"
#include "app/shell/MsgBoxQueue.h"
#include "app/shell/ShellRules.h"
#include "app/ui/ProxyCredentials.h"
#include "comm/IWebClient_.h"
#include "comm/xConnection.h"
#include "comm/xDialUpServices.h"
#include "comm/xSocketManager.h"
#include "comm/xWebServices.h"
#include "common/EventHandler.h"
#include "ui/ChildWindow.h"
#include "ui/WindowHost.h"
#include "ui/classEventsManager.h"

namespace vexor {

class frmLoadSettings;
class frmProgress;
class Unit_;

class MdiFrmMain : public QMainWindow, public IMenuSink_, public IWebServicesClient_, public IWindowHost_ {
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
  // Shows the window maximised at once: a hidden window first takes the
  // whole available screen, so it never appears at its smaller size first.
  void ShowMaximizedAtOnce();
  // The tray menu's default item and item marks as it opens; any menu whose
  // first item is not "Exibir" or "Ocultar" is left alone.
  void SetTrayMenuBitmaps(QMenu* menu);
  void MsgBoxAdd(const std::string& Prompt, std::int32_t Buttons, const std::string& Title,
                 std::function<void(std::int32_t answer)> answered = {}) {
    msgBoxes_.MsgBoxAdd(Prompt, Buttons, Title, std::move(answered));
  }
  void MsgBoxEnable() { msgBoxes_.MsgBoxEnable(); }
  // Opens the log with the desktop's program; when none opened it, a queued
  // box says where it is.
  void ShowLogFile();
  // Queues the box that tells what a load left out or lost (text: the
  // report) and offers the log, after a start and after a reload alike.
  // `shown` runs once the box has been shown.
  void LoadReportAdd(const std::string& report, bool warns = true, std::function<void()> shown = {});
  // Opens a file or folder with the desktop's program; false when none did.
  std::function<bool(const std::string& path)> OpenPath;
  // Opens a page or a "mailto:" address; false when no program did.
  std::function<bool(const std::string& address)> OpenAddress;
  // Opens the address; when no program did, a queued box says so.
  void ShowAddress(const std::string& address);
  // The help page for a topic (the help menu: an empty one).
  void ShowHelp(const std::string& Topic);
  MsgBoxQueue& MsgBoxes() { return msgBoxes_; }

  void DoWindowCommand(std::int32_t Command);
  void MenuUnits_Click(std::int32_t index);
  void MenuFacilities_Click(std::int32_t index);
  void MenuGroups_Click(std::int32_t index);
  void ShowOperationPanel();
  // An export holds the program still (busy), then gives it back with the
  // window and the box the user worked in.
  void HoldStill(bool busy);
  void UpdateChildFormsCount(bool FormOpened);
  void UpdateToolbarButtons();
  void UpdateMainMenu(std::int32_t context);
  void SetupServerMenu();
  void RefreshUnitMenuItem(std::int32_t TabIndex);
  void IdMismatchLock(Unit_& unit);

  // IWindowHost_: the main window hosts the windows below the program while
  // it lives.
  [[nodiscard]] std::vector<Unit_*> HostedUnits() const override;
  vexor::xConnection& Transports() override { return xConnection; }
  // The loaded units of the device read by `Unit` (same six-digit Id) take
  // its connection settings; a unit being served leaves its transport while
  // they change and joins the one they now lead to.
  void SyncUnitConnSettings(Unit_& Unit) override;
  // The close-box rule and the quit item's caption.
  void AddHideToSystemMenu(bool NormalQuitEnabled);

  // Compare-and-apply of the system's proxy; the queue tries again at once.
  void OnInternetSettingsChange(const ProxySettings& now);

  // Hands every unit to its transport, sets up the web-services queue and
  // arms the countdown to the next central-server access.
  void ConnectionsInitialize();
  void ConnectionsTerminate();
  void ResetConnectionStatistics();
  // Adds the queue's totals to the web statistics and stores them (once, at unload).
  void WebStatisticsSave();
  // The countdown expired: the session asks what it needs and the window queues itself.
  void WebSessionAccess();
  // Asks for proxy credentials; true when the user cancelled.
  bool ProxyCredentialsPrompt();
  // The two status-bar fields; an empty text builds the local one from the counters.
  void UpdateStatusBarLocalConnInfo(const std::string& LocalConnInfo);
  void UpdateStatusBarWebInfo();
  // Timer ticks, public so that tests run the clock by hand.
  void CountdownTick();
  void StatusBarTick();
  // Server menu item (0 to 6).
  void ServerMenuClick(int index);

  // IWebServicesClient_: the central-server session.
  bool WebServicesRequested() override { return session_->WebServicesRequested(); }
  void WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                         std::int32_t& WebOperation) override;
  void WebProcessResponse(const ByteString& Response, bool& Error) override;

  [[nodiscard]] session::WebSessionDriver& Session() { return *session_; }
  [[nodiscard]] QTimer& CountdownTimer() { return xtmrWebServices_; }
  [[nodiscard]] QTimer& StatusTimer() { return xtmrStatusBar_; }
  // Seconds left until the next access (the countdown's tag).
  [[nodiscard]] std::int32_t CountdownTag() const { return countdownTag_; }
  void CountdownTag(std::int32_t seconds) { countdownTag_ = seconds; }
  [[nodiscard]] bool WebAccessRunning() const { return webAccessRunning_; }
  [[nodiscard]] std::int32_t WebStatusMode() const { return webStatusMode_; }
  [[nodiscard]] double WebRequestsCount() const { return webRequestsCount_; }
  [[nodiscard]] std::int32_t WebErrorsCount() const { return webErrorsCount_; }
  [[nodiscard]] QMenu* ServersMenu() const { return serversMenu_; }
  // What the status bar shows, and how often each field was painted.
  [[nodiscard]] QString LocalFieldText() const { return statusField_[0]->text(); }
  [[nodiscard]] QString WebFieldText() const { return statusField_[1]->text(); }
  [[nodiscard]] QString ServerIconKey() const { return lastServerIcon_; }
  [[nodiscard]] QString OperationIconKey() const { return lastOperationIcon_; }
  [[nodiscard]] int FieldPaints(int field) const { return fieldPaints_[field]; }
  void AutoReboot();
  bool ShowPrinterDialog();

  // Quit paths: the tray's "Sair" and the signals (1), the updater's "quit" (2).
  void QuitFromTray();
  void QuitForced();
  // While held (a save of the settings writes), a quit is remembered, not
  // carried out: the last release carries it out, and says whether the
  // program is ending (a listener may keep it). A hold asked once the
  // program is unloading is not taken: true says nothing is to be written.
  bool HoldQuit(bool hold);
  // Whether a quit came while held and waits for the release.
  [[nodiscard]] bool QuitWaiting() const { return quitWaiting_ != 0; }
  // File menu item 12.
  void FileQuitOrHide();

  // Reloads every setting after a settings window changed them.
  void SettingsWindowClosed(bool SettingsChanged);
  // Sets QuitState and closes, or remembers the quit while one is held; in
  // both cases every open box closes unanswered. A forced quit stays forced.
  void Quit(std::int32_t state);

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

  // Offers an update (the update window's); nothing is offered while unset.
  std::function<void(const std::string& Version, const std::string& Url, bool Forced)> PromptForAtualization;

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
  // The window of a unit or facility at `index`, opened by `factory` unless
  // one stands in `forms` already.
  IChildWindow_* OpenChildWindow(std::int32_t index, FormCollection& forms, const ChildWindowFactory* factory);
  IChildWindow_* OpenUnitWindow(std::int32_t index);
  IChildWindow_* OpenFacilityWindow(std::int32_t index);
  static void BringToTop(IChildWindow_* window);
  void FillGraphsMenu(QMenu* menu, const std::vector<GraphMenuItem>& items);
  void Unload();
  void TileChildren(bool horizontal);
  void CascadeChildren();
  void OpenSettingsWindow(SettingsWindow which, const std::string& node);
  void BuildStatusBar();
  session::SessionHooks SessionHooks();
  void RefreshSessionIdentity();
  void ResetLocalStatistics();
  void OnRequestFailed(const std::string& Description);
  void OnRequestSent(const std::string& StatusBarMessage, std::int32_t WebOperation);
  void OnQueueEmpty();
  void StartCountdown();
  void ApplyProxyToWebServices();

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
  // The quit marked the stop clean: what the checks kept goes to the next start.
  bool closedClean_ = false;
  bool normalQuitEnabled_ = true;
  std::int32_t quitHolds_ = 0;
  std::int32_t quitWaiting_ = 0;  // the QuitState of a quit that came while held
  QWidget* settingsWindow_ = nullptr;

  std::unique_ptr<session::WebSessionDriver> session_;
  QTimer xtmrWebServices_;
  QTimer xtmrStatusBar_;
  std::int32_t countdownTag_ = 0;
  bool webAccessRunning_ = false;
  bool statusBarBlink_ = false;
  bool statusBarLocalFrozen_ = false;
  std::int32_t webStatusMode_ = 0;
  std::int32_t webOperation_ = 0;
  std::string statusBarMessage_;
  double webRequestsCount_ = 0;
  std::int32_t webErrorsCount_ = 0;
  double localStatsStartMs_ = 0;
  std::array<QLabel*, 2> statusField_{};
  std::array<QLabel*, 3> statusIcon_{};
  QString lastLocalConnInfo_;
  QString lastServerIcon_, lastOperationIcon_, lastWebText_;
  bool webTextShown_ = false;
  std::array<int, 2> fieldPaints_{};
  // Filled only while a permissions answer is applied.
  std::unordered_map<std::string, Unit_*> unitsByKey_;

 public:
  // While settings windows reload everything: set by the start-up.
  frmLoadSettings* Loader = nullptr;
};

}  // namespace vexor
