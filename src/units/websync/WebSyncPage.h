// What every unit does alike on its own page of the central server, between
// its session and its records: the request loop that ends a kind whose
// request cannot be built and the envelope of an answer; and that loop
// whole, for the units that keep their own states, bodies and storing
// (PageLoop).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteString.h"
#include "platform/DaoStatus.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SessionDatabase.h"
#include "units/websync/WebSyncSession.h"

namespace vexor {

struct WebManagerContext;

namespace websync {

// Appended to the log line of a refused answer that ended its kind.
inline constexpr const char* kKindEndedText = " A sincronização deste tipo foi encerrada até o próximo sincronismo.";

// Why a kind's answer or body was refused, handed as it is met to where it
// is kept (a get's key put aside) or logged (the kind ended): the reason is
// never taken back out of a log sentence.
struct KindRefusal {
  int Kind = 0;
  std::string Why;  // the reason alone, as a sentence
  // How the log line goes on when the refusal ends the kind.
  std::string Ended = kKindEndedText;
};

// Ends a kind with its dates unmoved, with the reason logged.
using EndKindFn = std::function<void(const KindRefusal& refusal)>;

struct PageRequest {
  std::int32_t State = 0;  // 0: nothing to send
  ByteString Body;
  std::string ProgressDate;  // the date of the key, for the status text
};
// The next request of the session. A state whose body cannot be built (build
// gives nothing) ends its kind and the next pending one is tried, so the
// queue never gets an empty request.
PageRequest NextPageRequest(
    WebSession& session, const std::function<std::optional<ByteString>(std::int32_t state, std::string& date)>& build,
    const EndKindFn& endKind);

// The payload of an answer to the request that began with head, once its
// envelope holds (statistics added then); nothing for a refused answer. One
// over the size limit is refused unread and ends the running kind.
std::optional<ByteString> AcceptedPagePayload(const WebSession& session, std::string_view response,
                                              std::string_view head,
                                              const std::function<void(std::int32_t)>& addStatistics,
                                              const EndKindFn& endKind,
                                              const std::function<void(const std::string&)>& log);

// What a unit gives the loop of its own page.
class PageHost {
 public:
  virtual void WebLog(const std::string& line) const = 0;
  // The request of state after head; nothing when it cannot be built. date:
  // the date of the key the request carries, for the progress text.
  virtual std::optional<ByteString> WebBuildBody(std::int32_t state, const ByteString& head,
                                                 std::string& progressDate) = 0;
  // An accepted answer's payload to the handler of state (never 0); false:
  // not applied.
  virtual bool WebDispatch(std::int32_t state, const ByteString& payload) = 0;
  // Before the unit's own Id in the progress texts.
  [[nodiscard]] virtual std::string WebProgressPrefix() const = 0;
  // The session has nothing more to ask: what the unit keeps open for it may close.
  virtual void WebSessionIdle() {}
  // The session's restore from the server has just completed: the unit ends
  // it in its file (webrows::EndRestore), which then no longer owes it. Not
  // stored, the file still owes it, and the next program run restores again
  // (merging, so nothing is lost). By default nothing is stored.
  virtual DaoStatus WebEndRestore(const RestoreCounts& restored) {
    (void)restored;
    return DaoStatus::Ok();
  }
  // The unit's own file answered that it is damaged: the unit repairs it (at
  // once where it repairs while it runs), which ends its session.
  virtual void WebFileDamaged(const DaoStatus& status) { (void)status; }
  // Whether the unit's own file still reads as a database, asked after a
  // reply the unit could not apply.
  virtual DaoStatus WebFileStatus() { return DaoStatus::Ok(); }

 protected:
  ~PageHost() = default;
};

// What to do with a request whose body cannot be built.
enum class UnbuiltBody {
  // End its kind (logged) and try the next pending one.
  EndKind,
  // Keep the state, so that the next turn builds it again; the queue passes
  // the unit by meanwhile (an empty request sends nothing).
  KeepState,
};

using RequestHeadFn = std::optional<ByteString> (*)(std::uint8_t operation, std::string_view installationId,
                                                    std::string_view clientId);

struct PageClient {
  const WebManagerContext* Context = nullptr;
  std::string_view ClientId;
  std::string_view Page;  // "/Unit_Vexor.asp"
  RequestHeadFn Head = &RequestHead;
  UnbuiltBody Unbuilt = UnbuiltBody::EndKind;
};

// Writes the dates of a reply in one transaction.
using StoreDatesFn = std::function<DaoStatus(const std::optional<SyncDateWrite>& dates)>;

// The loop of a unit's page over its session: the next request with its
// progress text, the guards an answer passes before the unit reads it, and
// the replies that only carry the server's date. Made for one call; holds
// nothing of its own.
class PageLoop {
 public:
  PageLoop(PageHost& host, WebSession& session, PageClient client);

  void NextRequest(ByteString& Request, std::string& Url, const std::string& serverUrl, std::string& StatusBarMessage,
                   std::int32_t& WebOperation);
  void ProcessResponse(const ByteString& Response, bool& Error);
  // Nothing partial is ever sent, and a reply whose content was refused is
  // not asked for again at once: the server would answer the same and hold
  // the queue for every other client. A get's key is put aside alone
  // (WebSession::PutAsideKey), with its own wait, and the kind goes on with
  // the next key; the exchange counts as done, not failed. Any other kind
  // ends with its dates unmoved, logged, and waits for the next sync record.
  void EndKind(const KindRefusal& refusal);
  void EndKind(int kind, const std::string& why) { EndKind(KindRefusal{kind, why}); }
  // The reply to a settings send, an upload or a delete on the server: its
  // date moves the session, stored first; false: refused or not stored.
  bool DateReply(const ByteString& payload, std::int32_t state, const StoreDatesFn& store);
  // A period's reply that was not stored. One the receiving check refused
  // (webrows::IsRefusedPeriod) ends its kind as any refused answer, logged as
  // refused (the period named) with why; any other failure is logged as not
  // stored, and the same request goes out again.
  void PeriodNotStored(int kind, const DaoStatus& status, const std::string& refused, const std::string& notStored);
  // Logs what a stored answer left out (webrows::RefusedStampsText, or a
  // list's refused keys) after the period's name, once a run: the server
  // sends it again at every asking.
  void SayRefused(const std::string& period, const std::string& text);
  // Once the session's restore has completed (on a reply, or at once on a
  // sync record: call it after ApplyServerSyncs), ends it in the unit's
  // file and logs what came back; while it is owed, notes in the file why
  // it cannot run whenever that changed.
  void EndRestoreIfDone();
  // A batch sync record of the unit whose file is path: the restore's state
  // first (webrows::RestoreStateReady; the record is skipped while the file
  // cannot be read), then the session's rules against the unit's own marks,
  // and a restore the server holds nothing for ends here.
  void ApplySyncRecord(const ServerSyncRecord& record, const std::string& path, const std::string& unitId,
                       SessionDatabase* db, const LocalDayMarksFn& localDays);
  // A read or write of the unit's own file failed: true when the file is
  // damaged. That is the unit's to mend (WebFileDamaged), never a failed
  // exchange: the queue keeps its pace for the other units.
  bool OwnFileFailed(const DaoStatus& status);

 private:
  std::optional<ByteString> Head(std::int32_t state) const;
  // Applies the restore's kept list answers to the lists now due.
  void ReplayLists();

  PageHost& host_;
  WebSession& session_;
  PageClient client_;
};

}  // namespace websync
}  // namespace vexor
