// What every interval meter unit shares beyond its database and settings
// row: the web client's plumbing over its own session, the graph parameters,
// the reading clock and the periods its variable sets keep. A family adds its
// polling, its record and its constants.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "comm/IWebClient_.h"
#include "common/EventHandler.h"
#include "platform/DaoStatus.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/cMeterUnitBase.h"
#include "units/websync/WebSyncSession.h"

namespace vexor {

class cIntervalMeterUnit : public cMeterUnitBase, public IWebClient_ {
 public:
  // One member serves the unit contract and the web client's.
  std::string Id(bool WebId = false) const override { return cMeterUnitBase::Id(WebId); }
  vexor::VarsGraphPars& VarsGraphPars() override;
  std::int32_t Protocol() const override { return 0; }
  void Protocol(std::int32_t) override {}
  void Terminate() override { RaiseUnitEvent(ObjectEventCode::Terminate); }
  void ConnCheckDataSource(bool) override {}

  // IWebClient_ contract: what does not depend on the family.
  [[nodiscard]] WebPermissions HTTPServerPermissions() const override { return web_.Permissions; }
  void HTTPServerPermissions(const WebPermissions& permissions) override { web_.Permissions = permissions; }
  bool HTTPConnType() override { return WebFed(); }
  std::string HTTPServerUrl() override { return httpServerUrl_; }
  // Taken only on the configured server's scheme and host; anything else
  // leaves the unit without an address (and so out of the batches).
  void HTTPServerUrl(const std::string& strNewValue) override;
  std::int32_t ClientType() override { return UnitType(); }
  bool WebServicesRequested() override { return web_.Requested(); }
  void WebContext(std::shared_ptr<const WebManagerContext> context) override { webContext_ = std::move(context); }
  void EventHandlerAdd(const EventHandler& Handler, std::uint8_t EventGroup) override {
    ObjectEventSource::EventHandlerAdd(Handler, EventGroup);
  }
  void EventHandlerRemove(const EventHandler& Handler, std::uint8_t EventGroup) override {
    ObjectEventSource::EventHandlerRemove(Handler, EventGroup);
  }
  void ServerRestoreRead(const FileRestore& file, const UnitRestore& unit) override;
  [[nodiscard]] bool ServerRestoreRunning() const override { return web_.Restore.Active; }
  [[nodiscard]] DaoStatus ReadReadingsLoss(ReadingsLoss& out) const override;
  // The exchange state as it stands between replies.
  [[nodiscard]] const websync::WebSession& WebSessionState() const { return web_; }
  // 0 not synchronised, 1 download, 2 upload, for a kind of the family's session.
  [[nodiscard]] std::int32_t WebSyncMode(std::int32_t kind) const;

  // Forgets every kept period that overlaps [Period[0], Period[1]].
  void VarsPeriodsInvalidate(const DatePair& Period);
  // The period a set keeps (start 0: to be read again).
  [[nodiscard]] const DatePair& VarsPeriod(std::int32_t VarsSet) const;
  // Why the last load of a set failed (ok when it loaded).
  [[nodiscard]] const DaoStatus& VarsStatus(std::int32_t VarsSet) const override;
  // Database reads of set 0 since the unit was created.
  [[nodiscard]] std::int64_t VarsLoads() const { return varsLoads_; }
  // The millisecond clock of the readings and of the waits before the server
  // is asked again for a period it answered unreadably (ElapsedMilliseconds
  // unless a test sets another).
  void Clock(std::function<double()> elapsedMs) {
    clock_ = std::move(elapsedMs);
    web_.Clock = clock_;
  }

 protected:
  // sets is how many variable sets (0 to sets - 1) keep a period.
  cIntervalMeterUnit(websync::StateTable states, std::size_t sets);

  double ConnClockMs() const override;
  void Log(const std::string& line) const override;
  // Into the web manager's log as the unit's, else the unit's own.
  virtual void WebLog(const std::string& line) const;
  [[nodiscard]] bool WebFed() const { return connPars_.ConnType == ConnTypeWebServer; }
  // The session with its WebFed following the connection.
  websync::WebSession& Session();
  // Out of the batches while off-line, locked or rebuilding, and as the
  // server's permissions and the current values say.
  [[nodiscard]] bool WebAccessLocked(bool currentValuesRead, bool memoryStored) const;
  // The request of a turn (an empty one when the polling asks nothing), after its progress event.
  NextMessage ProgressTo(std::optional<NextMessage> next);
  // The bytes of a reply that the transport counted.
  [[nodiscard]] static std::string_view ReplyBytes(const ByteString& Response, std::int32_t ResponseLength);
  // Why a settings row could not be opened, as the unit's log says it
  // (nothing: it was read).
  [[nodiscard]] static std::optional<std::pair<DaoStatus, std::string>> SettingsNotRead(
      const SettingsOpenResult& opened);
  // Attaches the unit database at path once its row was read, and makes the
  // exportation folders of Id; why the database could not be read.
  [[nodiscard]] std::optional<std::string> AttachMemMass(const std::string& path, const std::string& Id);
  // A day's window stored from the server, with the stored period read back
  // when it could be: the sets over it are read again.
  void DayStored(const DatePair& window, const std::optional<DatePair>& period);
  [[nodiscard]] bool SetKept(std::int32_t VarsSet) const {
    return VarsSet >= 0 && static_cast<std::size_t>(VarsSet) < sets_;
  }
  // The repair of the unit's file while it runs (cUnitBase::RepairDamagedFile):
  // it waits for a session between its replies; after it the session
  // restarts as the restore owed, and every set is read again.
  [[nodiscard]] bool RepairsWhileRunning() const override { return true; }
  void FileRepaired(bool restoreOwed, bool generalLost) override;

  // Holds syncBusy_ while a rebuild runs.
  struct BusyGuard {
    bool& flag;
    explicit BusyGuard(bool& f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
  };

  websync::WebSession web_;
  std::shared_ptr<const WebManagerContext> webContext_;
  std::string httpServerUrl_;
  // The stamp of the reading last sent in a batch.
  double lastAppendedStamp_ = 0;
  bool syncBusy_ = false;
  std::function<double()> clock_;
  // The period each set keeps (after a successful load only), whether it loaded, why not.
  std::array<DatePair, 5> periods_{};
  std::array<bool, 5> loaded_{};
  std::array<DaoStatus, 5> setStatus_;
  std::int64_t varsLoads_ = 0;

 private:
  std::size_t sets_;
  std::unique_ptr<vexor::VarsGraphPars> graphPars_;
};

}  // namespace vexor
