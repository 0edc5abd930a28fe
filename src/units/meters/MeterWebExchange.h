// A meter's exchange with its own page of the central server, shared by the
// meter drivers: the shared session drives the states; requests are built
// from the unit database; replies are read whole and checked, then written
// with their sync dates in one transaction; the session changes only after
// the commit, and the unit's events come last. What differs between meters
// (their settings record, what the running unit takes from it, its events,
// the day record of a meter that keeps other rows) is the host's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteString.h"
#include "common/EventHandler.h"
#include "platform/DaoStatus.h"
#include "units/framework/modSyncMarks.h"
#include "units/meters/MeterWebRecords.h"
#include "units/meters/MeterWebStorage.h"
#include "units/websync/WebRestoreFile.h"
#include "units/websync/WebSyncPage.h"
#include "units/websync/WebSyncSession.h"

namespace vexor {

class SessionDatabase;
struct WebManagerContext;

// A day answer read whole: the server's date, and the store of its rows with
// the sync dates in one transaction; keepHeld while restoring from the
// server: the rows the file holds stay, only those it lacks are added.
struct MeterDayReceived {
  double ServerDate = 0;
  std::function<DaoStatus(const std::optional<websync::SyncDateWrite>& dates, bool keepHeld)> Store;
  // The rows Store leaves out, for the log (webrows::RefusedStampsText).
  std::string Refused;
};

class MeterWebHost {
 public:
  [[nodiscard]] virtual MeterWebTarget WebTarget() const = 0;
  // The connection kept for a running session's steps (none: each step opens
  // the file); the host closes it when its session ends.
  virtual SessionDatabase* WebSessionDatabase() { return nullptr; }
  // WebTarget() with that connection.
  [[nodiscard]] MeterWebTarget WebSessionTarget();
  virtual void WebLog(const std::string& line) const = 0;
  // The settings record after head: head alone for a unit without its row,
  // nothing when the row cannot be read or does not fit the record.
  virtual std::optional<ByteString> WebSettingsBody(const ByteString& head) = 0;
  // A settings reply (empty: the server does not know the unit). The host
  // reads it whole (a refused record ends the kind through end and gives
  // false), stores it with dates in one transaction, then calls commit before
  // the running unit takes it and its event is raised; false: not applied.
  virtual bool WebSettingsReceived(const ByteString& payload, const std::optional<websync::SyncDateWrite>& dates,
                                   const std::function<void()>& commit,
                                   const std::function<void(const std::string& why)>& end) = 0;
  // A day's window stored, with the stored period read back when it could be.
  virtual void WebDayStored(const DatePair& window, const std::optional<std::array<double, 2>>& period) = 0;
  // The last billing of a list stored: its date and the next stored one's (0: none).
  virtual void WebBillingsStored(const DatePair& dates) = 0;

  // The day records, the meters' "Medições" of totals unless the host keeps
  // other rows. An upload's body after head with the server's mark; nothing
  // when the rows cannot be read.
  virtual std::optional<ByteString> WebDayBody(const ByteString& head, std::int32_t day, std::int32_t serverMark,
                                               const MeterTotalsLayout& totals);
  // A day answer for day, whose mark the server listed as serverMark; nothing
  // when it is refused.
  virtual std::optional<MeterDayReceived> WebDayAnswer(const ByteString& payload, std::int32_t day,
                                                       std::int32_t serverMark, const MeterTotalsLayout& totals);
  // The size of one row of a day answer, by which a refused one is told too
  // large or unreadable.
  [[nodiscard]] virtual std::size_t WebDayRecordSize(const MeterTotalsLayout& totals) const {
    return MeterDayRecordSize(totals);
  }
  // The unit's own file answered damaged during the session: the unit mends it.
  virtual void WebFileDamaged(const DaoStatus& status) { (void)status; }
  // Whether the unit's own file still reads as a database.
  virtual DaoStatus WebFileStatus() { return DaoStatus::Ok(); }

 protected:
  ~MeterWebHost() = default;
};

struct MeterWebPage {
  std::string_view Page;          // "/Unit_ABB_M1M30.asp"
  std::string_view StatusPrefix;  // "M1M30-", before the unit's Id
  MeterTotalsLayout Totals;
  // Where a day's window begins past midnight (seconds).
  std::int32_t DayWindowSeconds = kSyncDayWindow15Min;
  // The Id in the progress texts, zeros before it to so many digits (0: as it is).
  std::size_t StatusIdDigits = 0;
  // Progress dates in the web context's day format instead of the long date.
  bool ContextDayFormat = false;
};

// The server record of a batch answer at Start (1-based) when the unit takes
// it: read whole, for a unit fed by the server, newer than currentStampMs (the
// stamp of its reading, ms). Anything else is logged, except the record the
// unit already took.
std::optional<MeterServerRecord> TakeableServerRecord(const MeterWebHost& host, std::string_view data,
                                                      std::int32_t Start, const MeterTotalsLayout& layout,
                                                      double currentStampMs);

// The meters' page on the shared loop: the states' bodies and replies are
// the meters', the rest is the loop's.
class MeterWebExchange : private websync::PageHost {
 public:
  // session is the unit's own; its WebFed follows the host's target.
  MeterWebExchange(MeterWebHost& host, websync::WebSession& session, const WebManagerContext* context,
                   std::string webId, MeterWebPage page);
  // The loop holds this object as its host: it never moves.
  MeterWebExchange(const MeterWebExchange&) = delete;
  MeterWebExchange& operator=(const MeterWebExchange&) = delete;

  void GetNextRequest(ByteString& Request, std::string& Url, const std::string& serverUrl,
                      std::string& StatusBarMessage, std::int32_t& WebOperation);
  void ProcessResponse(const ByteString& Response, bool& Error);
  // A batch's sync record for the session: the restore the unit's file owes
  // the server is loaded first (one under way goes on), and one the record
  // completes at once is ended in the file. Nothing is applied when the file
  // cannot say whether it owes one.
  void ApplyServerSyncs(const websync::ServerSyncRecord& record);

 private:
  // Ends a kind with its dates unmoved, logged.
  void EndKind(int kind, const std::string& why);
  // websync::PageHost
  void WebLog(const std::string& line) const override { host_.WebLog(line); }
  std::optional<ByteString> WebBuildBody(std::int32_t state, const ByteString& head,
                                         std::string& progressDate) override;
  bool WebDispatch(std::int32_t state, const ByteString& payload) override;
  [[nodiscard]] std::string WebProgressPrefix() const override;
  // Between sessions the unit's file is left alone.
  void WebSessionIdle() override;
  DaoStatus WebEndRestore(const RestoreCounts&) override;
  void WebFileDamaged(const DaoStatus& status) override { host_.WebFileDamaged(status); }
  DaoStatus WebFileStatus() override { return host_.WebFileStatus(); }

  bool SettingsProcess(const ByteString& payload);
  bool SyncListProcess(const ByteString& payload, int kind);
  bool MeasurementsProcess(const ByteString& payload);
  bool BillingsProcess(const ByteString& payload);

  MeterWebHost& host_;
  websync::WebSession& web_;
  const WebManagerContext* context_;
  std::string webId_;
  MeterWebPage page_;
  MeterWebTarget target_;
  websync::PageLoop loop_;
};

}  // namespace vexor
