// Program entry: one copy per data folder, the switches and program-wide
// values, the paced start-up on the splash, then the main window's loop.
#include <QApplication>
#include <QDateTime>
#include <csignal>
#include <string>
#include <vector>

#include "app/compose/ProgramWindows.h"
#include "app/compose/SetupWindows.h"
#include "app/load/frmLoadSettings.h"
#include "app/shell/ProgramRestart.h"
#include "app/shell/ProgramValues.h"
#include "app/shell/QuitSignals.h"
#include "app/shell/SingleInstance.h"
#include "app/ui/MdiFrmMain.h"
#include "app/ui/ProxyCredentials.h"
#include "app/ui/frmAutoUpdate.h"
#include "app/ui/frmSetupApplication.h"
#include "app/ui/frmSetupApplication_ServerCredentials.h"
#include "app/ui/frmSplash.h"
#include "comm/WebManager.h"
#include "common/AppInfo.h"
#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "common/ProgramSwitches.h"
#include "common/ServerTime.h"
#include "facility/Facility.h"
#include "platform/ProgramIcons.h"
#include "platform/SystemFolders.h"
#include "platform/SystemLocale.h"
#include "platform/TextMeasure.h"
#include "platform/moduleFileIO.h"
#include "ui/ProgressWindowSink.h"
#include "ui/print/PrintPage.h"
#include "units/framework/Unit_.h"
#include "units/registry/RegisterAllUnitTypes.h"
#include "units/vexor/device_setup/ui/DeviceSetupWindows.h"
#include "views/barinfo/frmBarInfo.h"

int main(int argc, char** argv) {
  using namespace vexor;
  RegisterAllUnitTypes();
  RegisterDeviceSetupWindows();
  QApplication app(argc, argv);
  // Every window without an icon of its own (a dialog, a box) carries the program's.
  QApplication::setWindowIcon(ProgramIcon());
  InstallToolkitTranslations(app);
  // The windows were laid out for the system's dialog font.
  QApplication::setFont(DesignFont("MS Sans Serif", 8));
  RegisterSetupUnitsWindow();
  QApplication::setApplicationName(QStringLiteral("VexorMondrel"));
  // The main window can be hidden while the program keeps running; without this, closing the last
  // visible window would end the event loop.
  QApplication::setQuitOnLastWindowClosed(false);
  const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();

  // Made before the main window because the single-copy check below may already need a message
  // box. It gets its owner once that window exists.
  QtMessagePresenter presenter;
  SingleInstance instance;
  // This comes before the main window and the loader are made, so a second copy on the same data
  // folder leaves without loading the databases.
  switch (instance.Check(DataRootFor(programFolder))) {
    case SingleInstance::Outcome::ShownOther: return 0;
    case SingleInstance::Outcome::Unreachable:
      presenter.Show(
          {"Já existe uma instância do Sistema utilizando a pasta de memórias em outra sessão do "
           "Windows.\r\nA instância atual será encerrada.",
           MsgBoxStyle::Critical, std::string(kAppTitle)});
      return 0;
    case SingleInstance::Outcome::First:
    case SingleInstance::Outcome::Disabled: break;
  }

  // Kept without the program name, both for the switches and to hand the same arguments to the new
  // copy on a restart.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const Switches switches = ParseSwitches(args);
  // These program-wide values are set before the main window is constructed and before the loader
  // runs, since the rest of the start-up may read them.
  DebugMode = switches.Debug;
  HiddenMode = switches.Hidden;
  StartupLogEnabled = switches.StartupLog;
  UnitAliasTable.clear();
  QuitState = 0;
  StartDate = Now();
  LoadInstallationIdentity();

  MdiFrmMain main(&presenter);
  presenter.Owner = &main;
  QObject::connect(&instance, &SingleInstance::ShowRequested, &main,
                   [&main] { main.SwitchAppHiddenMode(false, true); });
  QObject::connect(&instance, &SingleInstance::QuitRequested, &main, [&main] { main.QuitForced(); });
  // The function holds a reference to main, which is why it is taken back with a null before main
  // goes out of scope.
  SetForcedQuit([&main] { main.QuitForced(); });
  RegisterSetupApplicationWindow(QCoreApplication::applicationFilePath().toStdString());
  RegisterProxyCredentialsDialog(ShowProxyCredentialsDialog);
  main.PromptForAtualization = [&presenter](const std::string& version, const std::string& url, bool forced) {
    AutoUpdateForm(presenter).PromptForAtualization(version, url, forced);
  };

  // SIGTERM and SIGINT quit as the tray's "Sair" does.
  const QuitSignals quitSignals([&main] { main.QuitFromTray(); });

  // The hooks below capture main and facilityProgress by reference. Both are declared before the
  // loader, so they are destroyed after it; keep that order when moving lines.
  LoaderShell shell;
  shell.MainEventHandler = &main.mEventHandler();
  shell.WebServices = &main.xWebServices;
  shell.Connections = &main.xConnection;
  shell.WebContext = [] {
    WebManagerContext c;
    // The identity and version are copied when the context is made, while the server address and
    // time offset below are functions, so a later change to either is seen at the next call.
    c.InstallationId = InstallationId;
    c.VersionText = std::string(kVersionText);
    // The batch pages' counts join the session's in the web statistics.
    c.AddWebStatistics = [](std::int32_t count) { AppSettings.WebStats.ServerCount += count; };
    c.ServerTimeOffset = [] { return ServerTimeOffset; };
    c.ServerUrl = [] { return AppSettings.ServerUrl; };
    c.Log = [](const std::string& line) { (void)WriteLog(line); };
    return c;
  };
  // Input held back here is not lost: Qt delivers it when events are next processed without this
  // flag. A click therefore cannot start another action while units are half replaced.
  shell.ProcessEvents = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  shell.ReleaseUnit = [&main](Unit_& unit) { main.xDialUpServices.RemoveClient(unit); };
  ProgressWindowSink facilityProgress(&main);
  shell.Facilities = [&main, &facilityProgress] {
    FacilityServices services;
    services.Progress = &facilityProgress;
    services.Message = [&main](const std::string& prompt, std::int32_t buttons) {
      (void)main.Presenter().Show({prompt, buttons, std::string(kAppTitle)});
    };
    services.PageBottom = [] { return static_cast<std::int32_t>(print::PageBottom); };
    // An export holds the program still until its file is written or refused.
    services.Busy = [&main](bool busy) { main.HoldStill(busy); };
    return services;
  };
  frmLoadSettings loader(ProgramObjects(), shell);
  main.Loader = &loader;
  const ProgramWindows windows(main);

  // Stays 0 when a quit during the start-up keeps the event loop from running.
  int code = 0;
  {
    // The block destroys the splash before the event loop of the main window begins.
    frmSplash splash(main, loader, programFolder);
    splash.SoleCopyOnDataFolder = instance.SoleCopyOnDataRoot();
    splash.ShowForm();
  }
  if (StartupLogEnabled) {
    WriteLog(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString() +
             "  ->  System starting...");
  }
  // A quit asked for before exec() does not stop a loop that starts later, so QuitState is tested
  // here instead.
  if (QuitState == 0) code = QApplication::exec();
  // The loader is declared after main and is destroyed first, so main must not keep a pointer to
  // it.
  main.Loader = nullptr;
  barinfo::frmBarInfo::Unload();
  // From here on a signal ends the process in the default way, instead of asking a window that is
  // being taken down to quit.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  SetForcedQuit(nullptr);
  // A restart (or an installed update) starts the program file again only
  // now: the window has unloaded and the data root is free for the new copy.
  if (ProgramRestartRequested()) {
    instance.Release();
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    if (!StartProgramDetached(program, args)) WriteLog("Não foi possível reiniciar o Sistema.");
  }
  return code;
}
