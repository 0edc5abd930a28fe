// The web client's plumbing, graph parameters and kept periods of the interval meters.
#include "units/meters/cIntervalMeterUnit.h"

#include <algorithm>

#include "comm/WebManager.h"
#include "common/Timing.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitLogName.h"
#include "units/framework/modUnit.h"
#include "units/websync/WebRestoreFile.h"
#include "units/websync/WebRows.h"
#include "units/websync/WebSyncClient.h"
#include "units/websync/WebSyncPage.h"

namespace vexor {

// Joins the polling side of an interval meter to its web exchange through one session, web_, and
// keeps track of which stored periods are still current. Session() copies the present connection
// type into web_ before handing it out, while the sync mode and the access check ask WebFed()
// directly. When a day arrives from the server, DayStored updates the stored range, forgets the
// kept periods it overlaps and only then tells the listeners. After a file repair the session
// restarts and the loaded marks are cleared.
cIntervalMeterUnit::cIntervalMeterUnit(websync::StateTable states, std::size_t sets) : web_(states), sets_(sets) {}

double cIntervalMeterUnit::ConnClockMs() const { return clock_ ? clock_() : ElapsedMilliseconds(); }

void cIntervalMeterUnit::Log(const std::string& line) const {
  // Diagnostics only: a log that cannot be written changes nothing.
  (void)WriteLog(UnitLogLine(*this, line));
}

void cIntervalMeterUnit::WebLog(const std::string& line) const {
  // Both the context and its Log callable must be set; a context without one still falls back to
  // the unit's own log.
  if (webContext_ && webContext_->Log)
    webContext_->Log(UnitLogLine(*this, line));
  else
    Log(line);
}

void cIntervalMeterUnit::HTTPServerUrl(const std::string& strNewValue) {
  // The address itself may carry what it should not: only the fact is logged.
  if (!websync::TakeServerUrl(webContext_.get(), strNewValue, httpServerUrl_))
    WebLog("endereço do servidor recusado (esquema ou servidor diferente do configurado).");
}

std::int32_t cIntervalMeterUnit::WebSyncMode(std::int32_t kind) const {
  return websync::SyncModeOf(kind, web_.AutoSync, web_.Permissions, WebFed());
}

void cIntervalMeterUnit::ServerRestoreRead(const FileRestore& file, const UnitRestore& unit) {
  webrows::TakeRestore(file, unit, Id(), web_);
}

DaoStatus cIntervalMeterUnit::ReadReadingsLoss(ReadingsLoss& out) const {
  return webrows::ReadReadingsLoss(MemMassName(), Id(), web_, out);
}

websync::WebSession& cIntervalMeterUnit::Session() {
  // Refreshed on each call, so a changed connection type reaches the session here; code reading
  // web_ directly sees the value of the last call.
  web_.WebFed = WebFed();
  return web_;
}

bool cIntervalMeterUnit::WebAccessLocked(bool currentValuesRead, bool memoryStored) const {
  // A file met damaged takes no part until it is repaired and its marks rebuilt:
  // what it would send or compare is what the damage left.
  return websync::WebAccessLocked({.Available = onLine_ && !locked_ && !syncBusy_ && !RepairOwed(),
                                   .Permissions = web_.Permissions,
                                   .AutoSync = web_.AutoSync,
                                   .FedByServer = WebFed(),
                                   .CurrentValuesRead = currentValuesRead,
                                   .MemoryStored = memoryStored});
}

void cIntervalMeterUnit::FileRepaired(bool restoreOwed, bool generalLost) {
  webrows::RestartAfterRepair(memMassName_, id_, web_, restoreOwed, generalLost);
  // What was loaded before the repair no longer counts as loaded.
  loaded_.fill(false);
}

NextMessage cIntervalMeterUnit::ProgressTo(std::optional<NextMessage> next) {
  NextMessage m;
  // Without a request m stays default-constructed, and the progress event is raised all the same.
  if (next) m = std::move(*next);
  RaiseUnitEvent(ObjectEventCode::ConnProgress);
  return m;
}

std::string_view cIntervalMeterUnit::ReplyBytes(const ByteString& Response, std::int32_t ResponseLength) {
  // A negative count is raised to 0 before the cast, which would otherwise turn -1 into a huge
  // size. With 10 bytes received, a count of 7 gives 7, 12 gives 10 and -1 gives 0.
  const std::size_t length =
      std::min(Response.size(), static_cast<std::size_t>(std::max<std::int32_t>(ResponseLength, 0)));
  // The view borrows the bytes of Response and must not outlive it.
  return std::string_view(Response).substr(0, length);
}

std::optional<std::pair<DaoStatus, std::string>> cIntervalMeterUnit::SettingsNotRead(const SettingsOpenResult& opened) {
  switch (opened.Outcome) {
    case SettingsOpen::Read: break;
    case SettingsOpen::InvalidId:
      return std::pair{DaoStatus(kDaoErrInvalidArgument, "Id inválido"), "Id inválido; a unidade não foi carregada."};
    case SettingsOpen::Unreadable:
      return std::pair{opened.Status, DatabaseErrorText("configurações não lidas", opened.Path, opened.Status)};
    // The status is ok although nothing was loaded, so callers must test the optional and not the
    // status.
    case SettingsOpen::NoRow: return std::pair{DaoStatus::Ok(), "sem configurações; a unidade não foi carregada."};
  }
  return std::nullopt;
}

std::optional<std::string> cIntervalMeterUnit::AttachMemMass(const std::string& path, const std::string& Id) {
  // Reset first because the result of MemMassName is read back from this member; an old failure
  // would otherwise pass for a new one.
  loadStatus_ = DaoStatus::Ok();
  MemMassName(path);
  if (!loadStatus_.ok()) return DatabaseErrorText("banco de dados não lido", path, loadStatus_);
  // A folder that cannot be made is reported by the exportation that needs it.
  (void)MakeExportationFolders(UnitType(), Id);
  return std::nullopt;
}

void cIntervalMeterUnit::DayStored(const DatePair& window, const std::optional<DatePair>& period) {
  // When the stored range could not be read back, the previous dates stay.
  if (period) {
    startDate_ = (*period)[0];
    endDate_ = (*period)[1];
  }
  // Comes before the event, so a listener that asks for a set at once finds its period already
  // forgotten.
  VarsPeriodsInvalidate(window);
  RaiseUnitEvent(ObjectEventCode::RecordsStored, window);
}

void cIntervalMeterUnit::VarsPeriodsInvalidate(const DatePair& Period) {
  for (DatePair& p : periods_) {
    // Strict comparisons keep periods that only touch the window: for 10 to 11, a period 10.5 to
    // 12 is forgotten and one from 11 to 12 stays. Only the start is zeroed.
    if (p[1] > Period[0] && p[0] < Period[1]) p[0] = 0;
  }
}

const DatePair& cIntervalMeterUnit::VarsPeriod(std::int32_t VarsSet) const {
  static const DatePair none{};
  // SetKept compares with sets_ alone, so the constructor's sets must not exceed the 5 places of
  // the arrays.
  return SetKept(VarsSet) ? periods_[static_cast<std::size_t>(VarsSet)] : none;
}

const DaoStatus& cIntervalMeterUnit::VarsStatus(std::int32_t VarsSet) const {
  static const DaoStatus ok;
  return SetKept(VarsSet) ? setStatus_[static_cast<std::size_t>(VarsSet)] : ok;
}

vexor::VarsGraphPars& cIntervalMeterUnit::VarsGraphPars() {
  // Created on the first call and not replaced afterwards, so the returned reference holds as long
  // as the unit.
  if (!graphPars_) graphPars_ = std::make_unique<vexor::VarsGraphPars>();
  return *graphPars_;
}

}  // namespace vexor
