/*
 * Opens device setup windows in two ways: from the settings menu, where the user first gives the
 * connection, and for a known unit, whose settings are copied in so that it connects at once. Both
 * go through MakeWindow, which sets the transport and data folder and forwards the window's two
 * signals to plain functions. The window is then placed on screen, and ShowForm starts the work
 * last, once everything it reads is set.
 */
#include "units/vexor/device_setup/ui/DeviceSetupWindows.h"

#include <QTimer>

#include "platform/SystemFolders.h"
#include "ui/ChildWindow.h"
#include "ui/WindowHost.h"
#include "units/vexor/device_setup/ui/frmSetupUnits_Vexor.h"
#include "ui/ScreenFit.h"

namespace vexor {

namespace {

frmSetupUnits_Vexor* MakeWindow(xConnection* transport, std::function<void(Unit_&)> settingsRead,
                                std::function<void()> unloaded) {
  auto* w = new frmSetupUnits_Vexor(nullptr);
  w->setTransport(transport);
  w->setDataFolder(DataFolder());
  QObject::connect(w, qOverload<frmSetupUnits_Vexor*>(&frmSetupUnits_Vexor::SettingsRead), w,
                   [settingsRead](frmSetupUnits_Vexor* window) {
                     if (settingsRead) settingsRead(window->AsUnit());
                   });
  // Unload is emitted from inside the window's own closeEvent, so the release has to wait for the
  // event loop; a direct delete would destroy the window under the running handler.
  QObject::connect(w, &frmSetupUnits_Vexor::Unload, w, [w, unloaded] {
    if (unloaded) unloaded();
    w->deleteLater();
  });
  return w;
}

}  // namespace

void RegisterDeviceSetupWindows() {
  RegisterSettingsWindow(SettingsWindow::VexorDevices,
                         [](QWidget* owner, const std::string&, std::function<void(bool)> done) -> QWidget* {
                           IWindowHost_* host = WindowHost();
                           // Without a host the transport is null and the window still opens, but
                           // its Join does nothing.
                           frmSetupUnits_Vexor* w = MakeWindow(
                               host != nullptr ? &host->Transports() : nullptr,
                               [host](Unit_& unit) {
                                 if (host != nullptr) host->SyncUnitConnSettings(unit);
                               },
                               [done] {
                                 if (done) done(false);
                               });
                           const QSize frame = w->size() + kWindowFrameReserve;
                           MoveOntoScreen(w, AvailableScreenArea(w).center() -
                                                 QPoint(frame.width() / 2, frame.height() / 2));
                           w->ShowForm(owner, true);
                           return w;
                         });
}

frmSetupUnits_Vexor* OpenDeviceSetupForUnit(QWidget* owner, xConnection* transport, const std::string& unitId,
                                            const cConnPars& pars, std::function<void(Unit_&)> settingsRead,
                                            std::function<void()> unloaded) {
  frmSetupUnits_Vexor* w = MakeWindow(transport, std::move(settingsRead), std::move(unloaded));
  // A shorter id is taken whole; one that does not read as a number gives serial 0.
  w->setId(unitId.substr(0, 6));
  cConnPars& p = w->ConnPars();
  p.Address = pars.Address;
  p.Baudrate = pars.Baudrate;
  p.ConnType = pars.ConnType;
  p.IpAddress = pars.IpAddress;
  p.PhoneNumber = pars.PhoneNumber;
  p.Port = pars.Port;
  p.Timeout = pars.Timeout;
  // An owner at (100, 200) asks for (105, 226): 5 and 26 pixels further.
  if (owner != nullptr) MoveOntoScreen(w, owner->geometry().topLeft() + QPoint(75 / 15, 390 / 15));
  w->ShowForm(owner, false);
  return w;
}

}  // namespace vexor
