// Program entry: one copy per data folder, the switches and program-wide
// values, the paced start-up on the splash, then the main window's loop.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <csignal>
#include <string>
#include <vector>

#include "app/load/frmLoadSettings.h"
#include "app/shell/ProgramRestart.h"
#include "app/shell/ProgramValues.h"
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
#include "facility/ui/frmFacility.h"
#include "facility/ui/frmUnitsOperation.h"
#include "platform/SystemFolders.h"
#include "platform/SystemLocale.h"
#include "platform/TextMeasure.h"
#include "platform/WindowHelpers.h"
#include "platform/moduleFileIO.h"
#include "setup/ui/frmSetupUnits.h"
#include "ui/ProgressWindowSink.h"
#include "ui/print/PrintPage.h"
#include "units/framework/Unit_.h"
#include "units/hotel/ui/frmUnit_Fidelio.h"
#include "units/ion/ui/frmUnit_PM_ION.h"
#include "units/itron/ui/frmUnit_Itron_Q1000.h"
#include "units/legacy/abb_pcd/ui/frmUnit_ABB_PCD.h"
#include "units/legacy/cvm96/ui/frmUnit_Circutor_CVM96.h"
#include "units/legacy/hb_ete30/ui/frmUnit_HB_ETE30.h"
#include "units/legacy/kron_mkm/ui/frmUnit_Kron_MKM.h"
#include "units/legacy/yokogawa_2480d/ui/frmUnit_Yokogawa_2480D.h"
#include "units/modbus/ui/frmUnit_ModbusMeter.h"
#include "units/nbr14522/ui/frmUnit_LandisGyr_E34A.h"
#include "units/nbr14522/ui/frmUnit_NBR14522.h"
#include "units/registry/RegisterAllUnitTypes.h"
#include "units/vexor/channels/ui/frmUnit_Vexor_Channels.h"
#include "units/vexor/device_setup/ui/DeviceSetupWindows.h"
#include "units/vexor/ui/frmUnit_Vexor.h"
#include "views/barinfo/frmBarInfo.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnQuitSignal(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vexor;
  RegisterAllUnitTypes();
  RegisterDeviceSetupWindows();
  QApplication app(argc, argv);
  InstallToolkitTranslations(app);
  // The windows were laid out for the system's dialog font.
  QApplication::setFont(DesignFont("MS Sans Serif", 8));
  RegisterSetupUnitsWindow();
  QApplication::setApplicationName(QStringLiteral("VexorMondrel"));
  QApplication::setQuitOnLastWindowClosed(false);
  const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();

  QtMessagePresenter presenter;
  SingleInstance instance;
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

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const Switches switches = ParseSwitches(args);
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
  SetForcedQuit([&main] { main.QuitForced(); });
  RegisterSetupApplicationWindow(QCoreApplication::applicationFilePath().toStdString());
  RegisterProxyCredentialsDialog(ShowProxyCredentialsDialog);
  main.PromptForAtualization = [&presenter](const std::string& version, const std::string& url, bool forced) {
    AutoUpdateForm(presenter).PromptForAtualization(version, url, forced);
  };

  // SIGTERM and SIGINT quit as the tray's "Sair" does.
  std::unique_ptr<QSocketNotifier> signalNotifier;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
    signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &main, [&main] {
      char c = 0;
      [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
      main.QuitFromTray();
    });
    std::signal(SIGTERM, OnQuitSignal);
    std::signal(SIGINT, OnQuitSignal);
  }

  LoaderShell shell;
  shell.MainEventHandler = &main.mEventHandler();
  shell.WebServices = &main.xWebServices;
  shell.Connections = &main.xConnection;
  shell.WebContext = [] {
    WebManagerContext c;
    c.InstallationId = InstallationId;
    c.VersionText = std::string(kVersionText);
    // The batch pages' counts join the session's in the web statistics.
    c.AddWebStatistics = [](std::int32_t count) { AppSettings.WebStats.ServerCount += count; };
    c.ServerTimeOffset = [] { return ServerTimeOffset; };
    c.ServerUrl = [] { return AppSettings.ServerUrl; };
    c.Log = [](const std::string& line) { (void)WriteLog(line); };
    return c;
  };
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
    services.Busy = [&main](bool busy) {
      SetMouseCursor(busy ? 1 : 0);
      main.setEnabled(!busy);
    };
    return services;
  };
  frmLoadSettings loader(ProgramObjects(), shell);
  main.Loader = &loader;
  const auto removeClient = [&main](Unit_& unit) { main.xConnection.RemoveClient(unit); };
  const auto addClient = [&main](Unit_& unit, bool current, bool removeWhenFinished) {
    main.xConnection.AddClient(unit, current, removeWhenFinished);
  };
  RegisterVexorUnitWindow(ProgramVexorWindowHooks(&main, removeClient, addClient));
  RegisterChannelsUnitWindows(ProgramChannelsWindowHooks(&main, removeClient, addClient));
  RegisterModbusMeterWindows(ProgramModbusMeterWindowHooks(&main, removeClient, addClient));
  RegisterNbr14522UnitWindow(ProgramNbr14522WindowHooks(&main, removeClient, addClient));
  RegisterE34aUnitWindow(ProgramE34aWindowHooks(&main, removeClient, addClient));
  RegisterItronQ1000UnitWindow(ProgramItronQ1000WindowHooks(&main, removeClient, addClient));
  RegisterIonUnitWindow(ProgramIonWindowHooks(&main, removeClient, addClient));
  RegisterFidelioUnitWindow(ProgramUnitWindowHooks(&main, removeClient, addClient, {}));
  // No unit of type 10 is ever loaded: the window is registered as the program opens windows by type.
  RegisterCircutorCVM96UnitWindow(ProgramUnitWindowHooks(&main, removeClient, addClient, {}));
  // Nor of types 20, 30, 40 and 60, which fulfil no unit contract: no unit is found, nothing opens.
  RegisterYokogawa2480DUnitWindow([](std::int32_t) -> Unit_Yokogawa_2480D* { return nullptr; }, {});
  RegisterKronMKMUnitWindow([](std::int32_t) -> Unit_Kron_MKM* { return nullptr; });
  RegisterHBETE30UnitWindow([](std::int32_t) -> Unit_HB_ETE30* { return nullptr; }, {});
  RegisterABBPCDUnitWindow([hooks = ProgramUnitWindowHooks(&main, removeClient, addClient, {})](std::int32_t index) {
    return dynamic_cast<Unit_ABB_PCD*>(hooks.UnitAt(index));
  });
  FacilityWindowHooks facilityHooks;
  facilityHooks.FacilityAt = [](std::int32_t index) -> Facility* {
    auto& objects = ProgramObjects();
    if (index < 0 || index >= objects.FacilitiesCount()) return nullptr;
    return objects.Facilities[static_cast<std::size_t>(index)].get();
  };
  facilityHooks.Messages = &main.Presenter();
  RegisterFacilityWindow(facilityHooks);
  RegisterOperationPanel(OperationWindowHooks{});

  int code = 0;
  {
    frmSplash splash(main, loader, programFolder);
    splash.ShowForm();
  }
  if (StartupLogEnabled) {
    WriteLog(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString() +
             "  ->  System starting...");
  }
  if (QuitState == 0) code = QApplication::exec();
  main.Loader = nullptr;
  barinfo::frmBarInfo::Unload();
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
