// The main window's life: building it, hidden mode, the quit path, the units'
// events and the settings windows.
#include "app/ui/MdiFrmMain.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>

#include "app/load/UnitCheckMemo.h"
#include "app/load/frmLoadSettings.h"
#include "app/load/ui/frmLoadSettingsPanel.h"
#include "app/shell/ProgramRestart.h"
#include "app/shell/ProgramValues.h"
#include "app/shell/SingleInstance.h"
#include "app/ui/AboutHelp.h"
#include "comm/WebManager.h"
#include "common/AppInfo.h"
#include "common/AppSettings.h"
#include "common/ObjectEventSource.h"
#include "common/ProgramSwitches.h"
#include "facility/Facility.h"
#include "platform/DesktopOpen.h"
#include "platform/ProgramIcons.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "ui/ActiveChildKeeper.h"
#include "ui/Controls.h"
#include "ui/print/PrintPage.h"
#include "units/framework/RepairNotice.h"
#include "units/framework/Unit_.h"
#include "units/framework/modUnit.h"

namespace vexor {

MdiFrmMain::MdiFrmMain(IMessagePresenter_* presenter, QWidget* parent)
    : QMainWindow(parent),
      ownPresenter_(presenter == nullptr ? std::make_unique<QtMessagePresenter>() : nullptr),
      presenter_(presenter == nullptr ? ownPresenter_.get() : presenter),
      msgBoxes_(*presenter_, this) {
  if (ownPresenter_) ownPresenter_->Owner = this;
  OpenPath = OpenWithDefaultProgram;
  OpenAddress = vexor::OpenAddress;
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
  // A box, a dialog or an export gives the program back with the unit's
  // window the user worked in, not the first one opened.
  new ActiveChildKeeper(mdi_);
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
    QMessageBox* mb = new QMessageBox(QMessageBox::Critical, QString::fromStdString(std::string(kAppTitle)),
                                      QString::fromStdString(text), QMessageBox::Ok, this);
    mb->setAttribute(Qt::WA_DeleteOnClose);
    connect(mb, &QObject::destroyed, this, [closed] {
      if (closed) closed();
    });
    mb->open();
  };

  // A unit file repaired with a loss while the program runs is said once,
  // whichever window the user works in.
  SetRepairNoticeSink([this](const std::string& text, const std::function<void()>& seen) {
    msgBoxes_.MsgBoxAdd(text, MsgBoxStyle::Exclamation, std::string(kAppTitle), [seen](std::int32_t answer) {
      // Closed by a quit or a signal, nobody saw it: the next start tells it.
      if (answer != kAnswerClosed && seen) seen();
    });
  });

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
  SetRepairNoticeSink({});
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
  // Only now is every unit file closed, so that each is seen at rest.
  if (closedClean_ && !DataFolder().empty() && !SaveKeptUnitChecks(DataFolder() + kKeptChecksFileName))
    (void)WriteLog("Não foi possível gravar o arquivo \"" + DataFolder() + kKeptChecksFileName + "\".");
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

void MdiFrmMain::QuitFromTray() { Quit(1); }

void MdiFrmMain::QuitForced() { Quit(2); }

void MdiFrmMain::Quit(std::int32_t state) {
  if (quitHolds_ > 0) {
    quitWaiting_ = std::max(quitWaiting_, state);
    // The held step ends sooner with its boxes answered as dismissed: a
    // failed save's box would keep the program until someone came.
    QtMessagePresenter::CloseOpenBoxes();
    return;
  }
  QuitState = std::max(QuitState, state);
  close();
}

bool MdiFrmMain::HoldQuit(bool hold) {
  if (hold) {
    // A quit came while the caller's own box was open, before its hold.
    if (unloading_) return true;
    ++quitHolds_;
    return false;
  }
  if (quitHolds_ > 0) --quitHolds_;
  if (quitHolds_ > 0 || quitWaiting_ == 0) return false;
  // A quit of the held step itself (a failed save's) stays as forced as it is.
  Quit(std::max(std::exchange(quitWaiting_, 0), static_cast<std::int32_t>(QuitState)));
  // A listener may have kept the program (a download asks first).
  return unloading_;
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
  // A box left open would hold the quit (a signal, the tray) until answered.
  msgBoxes_.Close();
  QtMessagePresenter::CloseOpenBoxes();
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
    if (!DataFolder().empty()) EndRunOnDataFolder(DataFolder());
    closedClean_ = true;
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

void MdiFrmMain::OpenSettingsWindow(SettingsWindow which, const std::string& node) {
  const SettingsWindowFactory* factory = SettingsWindowFactoryFor(which);
  if (factory == nullptr || settingsWindow_ != nullptr) return;
  setEnabled(false);
  settingsWindow_ = (*factory)(this, node, [this](bool changed) { SettingsWindowClosed(changed); });
  if (settingsWindow_ == nullptr) setEnabled(true);
}

void MdiFrmMain::SettingsWindowClosed(bool SettingsChanged) {
  // A quit that waited for the save has unloaded the program: nothing to reload.
  if (SettingsChanged && Loader != nullptr && !unloading_) {
    ConnectionsTerminate();
    ReloadShell reload;
    BindReloadPanel(reload, this);
    reload.OperationPanel = [this]() -> IReloadableWindow_* { return ActiveChild() != nullptr ? panel_ : nullptr; };
    reload.UpdateToolbarButtons = [this] { UpdateToolbarButtons(); };
    reload.Message = [this](const std::string& text) {
      MsgBoxAdd(text, MsgBoxStyle::Critical, std::string(kAppTitle));
    };
    reload.LoadReport = [this](const std::string& text, bool warns, std::function<void()> shown) {
      LoadReportAdd(text, warns, std::move(shown));
    };
    Loader->ReloadAllSettings(*this, reload);
    ConnectionsInitialize();
  }
  settingsWindow_ = nullptr;
  setEnabled(true);
  activateWindow();
}

void MdiFrmMain::LoadReportAdd(const std::string& report, bool warns, std::function<void()> shown) {
  MsgBoxAdd(report + "\r\nExibir o arquivo de log do Sistema?",
            MsgBoxStyle::YesNo | (warns ? MsgBoxStyle::Exclamation : MsgBoxStyle::Information), std::string(kAppTitle),
            [this, shown = std::move(shown)](std::int32_t answer) {
              // Told only once a person answered it: a quit or a signal that
              // closed it leaves the repairs to the next start's box.
              if (answer == kAnswerClosed) return;
              if (shown) shown();
              if (answer == kAnswerYes) ShowLogFile();
            });
}

void MdiFrmMain::ShowLogFile() {
  const std::string path = LogFilePath();
  if (!OpenPath || !OpenPath(path))
    MsgBoxAdd(LogNotOpenedMessage(path), MsgBoxStyle::Exclamation, std::string(kAppTitle));
}

void MdiFrmMain::ShowAddress(const std::string& address) {
  if (!OpenAddress || !OpenAddress(address)) {
    MsgBoxAdd(AddressNotOpenedMessage(address), MsgBoxStyle::Exclamation, std::string(kAppTitle));
  }
}

void MdiFrmMain::ShowHelp(const std::string& Topic) { ShowAddress(HelpUrl(Topic)); }

// Quits as the updater's message did; the entry starts the program again
// once the window has unloaded and the single-instance lock is released.
void MdiFrmMain::AutoReboot() {
  RequestProgramRestart();
  QuitForced();
}

// The print dialog is its own module's to fill.
bool MdiFrmMain::ShowPrinterDialog() { return print::ShowPrinterDialog(); }

}  // namespace vexor
