// The units' transports: handing units to them and taking them back, the
// connection counters, and one device's settings shared by its units.
#include "app/ui/MdiFrmMain.h"

#include <QCoreApplication>

#include "app/shell/ProgramValues.h"
#include "comm/ConnTotals.h"
#include "comm/xHttp.h"
#include "common/AppInfo.h"
#include "common/AppSettings.h"
#include "common/Timing.h"
#include "platform/moduleFileIO.h"
#include "units/framework/UnitLogName.h"
#include "units/framework/Unit_.h"
#include "units/framework/modUnit.h"

namespace vexor {

// Moves units in and out of the transports and keeps the counters that go with them.
// ConnectionsInitialize sends each unlocked, online unit to the transport its connection type
// selects, then readies the web queue and its countdown; ConnectionsTerminate stops all of these.
// Both read the shared unit list, and a lock set on an Id mismatch makes later starts pass the
// unit over. A served unit must leave its transport before its settings change, because it is
// found by them.
void MdiFrmMain::IdMismatchLock(Unit_& unit) {
  for (Unit_* u : IdMismatchTargets(ProgramObjects().UnitPointers(), unit)) {
    u->Locked(true);
    xConnection.RemoveClient(*u);
  }
}

std::vector<Unit_*> MdiFrmMain::HostedUnits() const { return ProgramObjects().UnitPointers(); }

void MdiFrmMain::SyncUnitConnSettings(Unit_& Unit) {
  // The device is named by the first six characters of any of its units.
  const std::string id = Unit.Id().substr(0, 6);
  const cConnPars& from = Unit.ConnPars();
  for (Unit_* u : ProgramObjects().UnitPointers()) {
    // Compares six characters: with Id 12345601 read, 12345602 follows it and 12345701 does not.
    // Types outside -1 to 5 keep their own settings.
    if (u == &Unit || u->UnitType() < -1 || u->UnitType() > 5 || u->Id().substr(0, 6) != id) continue;
    cConnPars& to = u->ConnPars();
    // Equal settings cost neither a database write nor a break in the unit's service.
    if (to.SameLine(from)) continue;
    // Found by its current settings only, so it leaves before they change.
    const auto served = xConnection.FindClient(*u);
    if (served) xConnection.RemoveClient(*u);
    to.TakeLine(from);
    // A failed write is only logged: the new settings stay in memory and the unit still rejoins
    // its transport.
    if (DaoStatus written = u->MemMassUpdateConnSettings(); !written.ok())
      (void)WriteLog(UnitLogLine(*u, "configurações de conexão não gravadas (" + written.description() + ")"));
    if (served) xConnection.AddClient(*u, false, served->RemoveWhenFinished, served->AutomaticDialing);
  }
}

void MdiFrmMain::ConnectionsInitialize() {
  for (std::size_t i = 0; i < ProgramObjects().Units.size(); ++i) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto& units = ProgramObjects().Units;
    // Handlers run by processEvents may change the list, so it is read and its size checked again
    // before indexing.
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
  // Stopped before the queue ends, so no tick asks for another access meanwhile.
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

}  // namespace vexor
