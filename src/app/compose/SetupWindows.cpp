// The setup window as the program opens it: registered with the shell's
// settings-window factory, with the program's message boxes and children.
#include "app/compose/SetupWindows.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include "app/ui/MdiFrmMain.h"
#include "common/AppSettings.h"
#include "platform/DesktopOpen.h"
#include "platform/SystemFolders.h"
#include "setup/ui/frmSetupUnits.h"
#include "setup/ui/frmSetupUnits_ConnSettings.h"
#include "setup/ui/frmSetupUnits_Shared.h"
#include "ui/ChildWindow.h"
#include "ui/Controls.h"
#include "ui/MessagePresenter.h"
#include "ui/WindowHost.h"
#include "units/framework/Unit_.h"
#include "units/framework/cConnPars.h"
#include "units/framework/modUnit.h"
#include "units/vexor/device_setup/ui/DeviceSetupTexts.h"
#include "units/vexor/device_setup/ui/DeviceSetupWindows.h"
#include "units/vexor/device_setup/ui/frmSetupUnits_Vexor.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_PasteOptions.h"

namespace vexor {

using namespace setup_window;

namespace {

SetupUnitsServices DefaultServices(QWidget* owner, const std::string& dataFolder, const std::string& exportFolder) {
  SetupUnitsServices s;
  AddExportationServices(s, dataFolder, exportFolder);
  // Every box through the presenter, so that a quit (a signal, the tray)
  // closes it unanswered, during the save's quit hold as well.
  s.Message = [](const std::string& text, std::int32_t style) {
    QtMessagePresenter presenter;
    (void)presenter.Show({text, style, "Mondrel"});
  };
  s.Ask = [](const std::string& text) {
    QtMessagePresenter presenter;
    return presenter.Show({text, MsgBoxStyle::YesNo | 32, "Mondrel"}) == kAnswerYes;
  };
  s.Fatal = [owner](const std::string& text) {
    // Forced from the start: a quit that comes meanwhile ends the program as
    // this failure does, and one that waits for the save shows no box.
    QuitState = 2;
    auto* main = dynamic_cast<MdiFrmMain*>(owner);
    if (main == nullptr || !main->QuitWaiting()) {
      QtMessagePresenter presenter;
      (void)presenter.Show({text, MsgBoxStyle::Critical, "Mondrel"});
    }
    if (owner) QTimer::singleShot(0, owner, [owner] { owner->close(); });
  };
  // A quit that comes while the save writes waits for it: the data folder's
  // run mark and "ShutDownOk" then tell of a save that has ended.
  s.HoldQuit = [owner](bool hold) {
    auto* main = dynamic_cast<MdiFrmMain*>(owner);
    return main != nullptr && main->HoldQuit(hold);
  };
  s.OpenLink = [message = s.Message](const std::string& target) {
    const QString t = Q(target);
    if (t.contains(QStringLiteral("://"))) {
      QDesktopServices::openUrl(QUrl(t));
    } else if (!OpenWithDefaultProgram(target)) {
      message(FolderNotOpenedMessage(target), MsgBoxStyle::Exclamation);
    }
  };
  // "C&onfigurar remota": the device set-up window joins the main window's
  // transports; what it reads reaches the loaded units and this window's rows.
  s.DeviceSetup = [](QWidget* setup, std::int32_t serial, const ConnSettings& conn,
                     std::function<void(const DeviceConnReport&)> report, std::function<void()> closed) -> QWidget* {
    IWindowHost_* host = WindowHost();
    cConnPars pars;
    static_cast<ConnSettings&>(pars) = conn;
    return OpenDeviceSetupForUnit(
        setup, host != nullptr ? &host->Transports() : nullptr, SixDigits(serial), pars,
        [host, report](Unit_& unit) {
          if (host != nullptr) host->SyncUnitConnSettings(unit);
          const cConnPars& p = unit.ConnPars();
          if (report) report({unit.Id(), p.Address, p.Baudrate, p.ConnType, p.IpAddress, p.PhoneNumber, p.Port});
        },
        std::move(closed));
  };
  s.SynchronizeDatabase = [](const std::string& key, const DatabaseProgress& progress, const std::string& caption) {
    const IWindowHost_* host = WindowHost();
    const std::vector<Unit_*> units = host != nullptr ? host->HostedUnits() : std::vector<Unit_*>{};
    const std::int32_t index = UnitIndexByKey(key, units);
    if (index < 0) return false;
    units[index]->MemMassSynchronize(progress, caption);
    return true;
  };
  s.MeterEditor = [dataFolder](QWidget* owner, const MeterEditorTarget& target, const std::string& identification,
                               std::int32_t paste, std::function<void(std::int32_t)> closed) -> QWidget* {
    auto* editor = new frmSetupUnits_Vexor_Meters(owner);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setDataFolder(dataFolder);
    editor->setUnitId(target.UnitId);
    editor->setChannel(target.Channel);
    editor->setIdentification(Q(identification));
    editor->setPasteOptions(paste);
    QObject::connect(editor, &frmSetupUnits_Vexor_Meters::Unload, owner,
                     [editor, closed] { closed(editor->PasteOptions()); });
    editor->ShowForm(owner);
    return editor;
  };
  return s;
}

}  // namespace

void RegisterSetupUnitsWindow(const std::string& dataFolder) {
  const auto factory = [dataFolder](QWidget* owner, const std::string& node,
                                    std::function<void(bool)> done) -> QWidget* {
    SetupEnvironment env{dataFolder.empty() ? DataFolder() : dataFolder, ExportFolder(), {}, {}, {}};
    auto* window = new frmSetupUnits(owner, env, DefaultServices(owner, env.DataFolder, env.ExportFolder));
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->LoadResult().Ok) {
      QMessageBox::critical(nullptr, QStringLiteral("Mondrel"), Q(SetupFatalText(window->LoadResult())));
      QuitState = 2;
      window->close();
      if (owner) QTimer::singleShot(0, owner, [owner] { owner->close(); });
      return nullptr;
    }
    QObject::connect(window, &frmSetupUnits::Unload, owner, [done](bool changed) { done(changed); });
    window->ShowForm(node.empty() ? "Units" : node);
    return window;
  };
  RegisterSettingsWindow(SettingsWindow::Units, factory);
  RegisterSettingsWindow(SettingsWindow::Facilities, factory);
  // The device set-up window's "Cone&xão" asks through this module's dialog.
  SetConnSettingsDialog([](QWidget* owner, const cConnPars& now, std::function<void(std::optional<cConnPars>)> done) {
    auto* d = new frmSetupUnits_ConnSettings(owner);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->Model().Take(now);
    QObject::connect(d, &frmSetupUnits_ConnSettings::Unload, d, [d, now, done] {
      const ConnSettingsDialogModel& r = d->Model();
      if (!r.SettingsChanged) return done(std::nullopt);
      cConnPars p = now;
      r.HandBack(p);
      done(p);
    });
    d->Open();
    d->setWindowModality(Qt::ApplicationModal);
    d->show();
  });
}

}  // namespace vexor
