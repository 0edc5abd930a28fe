// The per-unit state of the exchange with the central server, driven by the
// unit's table of states: which request comes next, and how each accepted
// reply moves the state, the transfer lists and the sync dates. No database
// here: each step says which dates to store, and the unit stores them in the
// same transaction as the reply's rows before it keeps the new state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comm/WebPermissions.h"
#include "platform/DaoStatus.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/UnreadPeriods.h"
#include "units/websync/WebSyncKeys.h"

namespace vexor::websync {

// What a state of a unit's page does.
enum class StepRole { None, SettingsGet, SettingsSend, List, Get, Send, Delete };

// One row of a unit's state table; row n is state n.
struct StateRow {
  std::int32_t State;
  std::int32_t Operation;  // WebOperationCode
  const char* Progress;
  int Kind;  // -1 for state 0
  StepRole Role = StepRole::None;
};
using StateTable = std::span<const StateRow>;

// Whether the web synchronisation must leave a unit alone now. A forced
// direction with its permission and the kind's automatic synchronisation opens
// it; otherwise a unit fed by the server works with the read permissions, a
// polled one with the write permissions once its memory has been read whole.
struct WebAccessState {
  bool Available = false;  // on line, not locked, not being rebuilt
  WebPermissions Permissions;
  std::array<bool, 2> AutoSync{};
  bool FedByServer = false;
  bool CurrentValuesRead = false;
  bool MemoryStored = false;
};
[[nodiscard]] bool WebAccessLocked(const WebAccessState& s);

// The server's sync record of one unit in a batch answer: its two newest day
// marks, then one date per kind.
struct ServerSyncRecord {
  std::int32_t LastDay = 0, LastMark = 0, PreviousDay = 0, PreviousMark = 0;
  std::array<double, kSyncKinds> Dates{};
};
// Four Words at offset, then the 6-byte dates of the listed kinds from
// offset + datesAt; nothing when the record does not fit or a date is not one.
std::optional<ServerSyncRecord> ParseServerSyncRecord(std::string_view data, std::size_t offset, std::size_t datesAt,
                                                      std::span<const int> kinds);

// The direction of a kind (0 not synchronised, 1 download, 2 upload): the
// forced one of its group, else a unit fed by the server downloads.
std::int32_t SyncModeOf(int kind, const std::array<bool, 2>& autoSync, const WebPermissions& permissions, bool webFed);

// The unit's own day marks from a day number on, ascending by day; an error
// when they cannot be read.
using LocalDayMarksFn = std::function<DaoResult<std::vector<SyncPair>>(std::int64_t fromDay)>;

// What a kind's keys are, for the counts of a restore.
enum class RestoreWhat { Nothing, GeneralSettings, DatedSettings, Days, Months, Bills };

// Dates of one kind to write into the unit's settings row.
struct SyncDateWrite {
  int Kind = 0;
  std::optional<double> SyncDate;
  std::optional<double> StartDate;
};

// The wait before a list of the same days is asked again: the first, and the
// longest it grows to (well under a day, so that nothing waits for the next
// local day).
inline constexpr double kListRetryFirstMs = 5 * 60 * 1000.0;
inline constexpr double kListRetryLongestMs = 4 * 60 * 60 * 1000.0;

struct WebSession {
  explicit WebSession(StateTable table, int marksKind = kKindMeasurements) : Table(table), MarksKind(marksKind) {}

  StateTable Table;
  // The kind whose periods the batch record's two newest marks describe: the
  // days of measurements, or a hotel's months.
  int MarksKind = kKindMeasurements;
  std::int32_t State = 0;
  std::array<std::int32_t, kSyncKinds> Pending{};
  std::array<double, kSyncKinds> LocalDates{}, ServerDates{}, StartDates{};
  TransferLists Lists;
  WebPermissions Permissions;
  std::array<bool, 2> AutoSync{};
  bool WebFed = false;  // ConnType 2
  // Sending a kind that has no delete state while the server holds keys the
  // unit lacks: the list is asked once more (with nothing pending it compares
  // empty and ends the kind) instead of ending at once.
  bool RepeatListForServerOnly = false;
  // Receiving a kind that has no delete state: the keys the server lacks are
  // still left in Lists.Delete for the caller to delete locally.
  bool LocalDeletesWithoutDeleteState = false;
  // A unit that sends its days: the last list asked of them. Whatever it led
  // to (nothing to send, every send done, or the kind ended on a refused
  // reply), while the unit's own days stay as they were then the list is
  // asked again only once a wait has passed, one that doubles at each such
  // asking: a day the server refused, or lost, goes up again within that
  // wait, and a server that keeps nothing is not sent the same days at every
  // batch. The server's two newest days moving asks once at once, a further
  // move waits; its dates alone never ask before the wait (one that answers
  // an upload with a date it then does not show would make every batch look
  // new). New days of the unit, a new mark of a day the server showed, or a
  // new write permission ask at once and start the wait over.
  struct ListAsking {
    double Permission = 0;  // the write permission
    // The unit's days from From on with their marks. Against the server's
    // newest day of a later record, a day after it counts by its number
    // alone, so that a day the server will not take waits as a whole rather
    // than asks again at every new row.
    std::vector<SyncPair> Days;
    std::int64_t From = 0;
    // Those days with the server's two newest days and marks (a digest), and
    // whether the list was asked at once for those alone having moved.
    std::uint64_t Seen = 0;
    bool ByRecord = false;
    bool FromZero = false;  // asked with the local sync date 0
    double AtMs = 0, WaitMs = 0;
  };
  std::optional<ListAsking> ListAsked, ListDone;
  // Milliseconds that only grow; ElapsedMilliseconds when empty.
  std::function<double()> Clock;

  // The restore from the server a unit file owes after a loss (ServerRestore.h),
  // loaded from the file by the unit. While it runs the server is only read:
  // every kind the table has is listed and got (a period the file lacks or
  // holds otherwise, a dated row the file lacks), nothing is deleted on
  // either side and nothing is sent. Once every kind has run, the sync dates
  // go back to zero, so that the next session sends the union the file now
  // holds, and RestoreEnded asks the unit to end the restore in its file.
  // A unit fed by the server that sends in neither group, or one the server
  // holds nothing of, completes at once.
  bool Restore = false;
  // The file lost its general settings, or is new to a unit the server feeds
  // (whose settings nobody typed): they come back too, where the ordinary
  // rules would let a session read them (the group's automatic
  // synchronisation, a read permission the server's date of them is not
  // earlier than), before any is sent.
  bool RestoreGeneral = false;
  bool RestoreNewFile = false;  // the loss is a file created new
  // Columns of the general settings the user typed at a Salvar since the
  // loss: the server's copy never comes over them.
  std::vector<std::string> RestoreKeptGeneral;
  // The general-settings columns a reply received now leaves as the file has them.
  [[nodiscard]] std::vector<std::string> KeptGeneralColumns() const {
    return Restore ? RestoreKeptGeneral : std::vector<std::string>{};
  }
  // Restore holds what the file says (read once per load, see
  // webrows::RestoreStateReady); until then no sync record is applied.
  bool RestoreKnown = false;
  // Sync records skipped in a row because the file could not be read.
  std::int32_t RestoreReadFailures = 0;
  std::array<bool, kSyncKinds> RestoreRan{};
  std::array<std::int32_t, kSyncKinds> RestoredKeys{};
  // What each kind's keys are (by default a registrar's: general, dated
  // settings, days, months, bills).
  std::array<RestoreWhat, kSyncKinds> RestoreKinds{RestoreWhat::GeneralSettings, RestoreWhat::DatedSettings,
                                                   RestoreWhat::Days, RestoreWhat::Months, RestoreWhat::Bills};
  // Set when the restore has just completed; the unit ends it in its file
  // (with RestoredCounts) and clears it.
  bool RestoreEnded = false;
  // What the restores of this unit could not read back, by kind (kept in its
  // file, UnreadPeriods.h): the server's keys below the read permission, a
  // kind never listed, keys whose answer the unit refused. Of such a kind
  // the unit writes to the server only the keys it read back and those newer
  // than anything the server held at the loss; the rest is neither sent nor
  // deleted there. A covered kind (none held back) compares as ever.
  std::array<std::optional<UnreadPeriods>, kSyncKinds> Unread;
  bool UnreadLoaded = false;  // taken from the file once per program run
  // Whether the unit's file holds a period of kind whole: a reading in every
  // interval of it (webrows::HoldsWhole), as the device gives a lost period
  // back. Such a copy is at least as whole as any the server can hold, so it
  // may be written there also where the rest is held back. None: no period
  // counts as whole.
  std::function<bool(int kind, std::int64_t key)> HeldWhole;
  // When each key put aside (its answer refused by the unit) was last asked
  // and the wait before it is asked again (doubling, as the lists' wait);
  // named once the wait is the longest. Ordinary: put aside outside a
  // restore, so that a sync record asks its kind again once the wait passed.
  struct RefusedAsking {
    double AtMs = 0, WaitMs = 0;
    bool Named = false;
    bool Ordinary = false;
  };
  std::map<std::pair<int, std::int64_t>, RefusedAsking> RefusedAsked;
  // Keys put aside so far: the page tells a period the unit put aside (its
  // own verdict, which costs that period alone) from a failed exchange.
  std::int32_t PutAsideCount = 0;
  // What the unit said once of refused rows and keys (they come back at
  // every asking).
  std::set<std::string> SaidOnce;
  // The running restore only reads again what an earlier one could not.
  bool RestoreRetry = false;
  // The kinds a retry reads again; the others keep their dates.
  std::array<bool, kSyncKinds> RetryKinds{};
  // The kinds whose sync dates the restore that just ended set back to zero.
  std::array<bool, kSyncKinds> RestoreZeroed{};
  // The list answers of the restore, by kind: the follow-on in the same
  // session compares with them instead of asking the server again.
  std::array<std::optional<ByteString>, kSyncKinds> ListReplay;
  // The sync record the restore runs on: once it ends on a reply, the
  // ordinary rules follow from it in the same session.
  std::optional<ServerSyncRecord> RestoreRecord;

  // The row of a state (state 0's for any state outside the table).
  [[nodiscard]] const StateRow& Row(std::int32_t state) const;
  // The state that plays a role for a kind; 0 when the table has none.
  [[nodiscard]] std::int32_t StateOf(int kind, StepRole role) const;
  [[nodiscard]] bool HasKind(int kind) const { return StateOf(kind, StepRole::List) != 0 || kind == kKindGeneral; }

  bool Requested() const;
  std::int32_t SyncMode(int kind) const;
  // The permission date of a kind in a direction (0: not permitted).
  double Permission(int kind, std::int32_t direction) const;
  // Leaves state 0 for the first pending kind; the same state otherwise.
  std::int32_t NextState();
  // A batch sync record; marksDiffer from the local marks of MarksKind.
  void ApplyServerSyncs(const ServerSyncRecord& record, bool marksDiffer);
  // A batch sync record against the unit's own marks of MarksKind (days or
  // months), read through localDays only when they can make that kind
  // pending. Besides the server's two newest periods and marks, a unit that
  // sends its periods (never one the server feeds) counts a local one after
  // the server's newest, or any when the server names none, as a difference:
  // the server holds only what was sent to it. A list already asked for the
  // same local periods is asked again, whatever the dates and the record
  // say, only once its wait has passed (see ListAsking). Unreadable marks
  // count as a difference; the text that says why is returned for the log.
  std::optional<std::string> ApplyServerSyncs(const ServerSyncRecord& record, const LocalDayMarksFn& localDays);

  // Each Apply returns the dates to store; the caller applies them and then
  // keeps this session, or throws both away when its transaction fails.
  // Sync-list reply: the new lists are those of the comparison; the keys to
  // delete locally stay in Lists.Delete for the caller and are cleared by
  // LocalDeletesDone. A kind without a delete state deletes nothing anywhere.
  std::optional<SyncDateWrite> ApplySyncList(int kind, TransferLists lists);
  std::optional<SyncDateWrite> LocalDeletesDone(int kind);
  // received: the reply carried a record (an empty one brought nothing back).
  std::optional<SyncDateWrite> ApplySettingsReply(double serverDate, bool received = true);
  std::optional<SyncDateWrite> ApplyUpload(int kind, double serverDate);
  std::optional<SyncDateWrite> ApplyDelete(int kind, double serverDate);
  // A get reply: itemDate is where the next comparison of the kind starts.
  std::optional<SyncDateWrite> ApplyGet(int kind, double serverDate, double itemDate);
  // Ends the running kind with its dates unmoved: nothing partial is sent and
  // a refused reply is not asked for again until the next sync record.
  void EndKind(int kind);
  // A get answer of kind the unit refused: its key is put aside, asked again
  // only once its own wait has passed, and the kind goes on with its next
  // key. Restoring, the key is also held back (neither sent nor deleted on
  // the server). Outside a restore the kind's start date stays at or before
  // the key, so that a list asks it again. False when the session is not
  // getting that kind (then EndKind). The text to log is returned in said.
  bool PutAsideKey(int kind, const std::string& why, std::string& said);
  // Whether a key put aside still waits (it is not asked meanwhile).
  [[nodiscard]] bool PutAsideWaits(int kind, std::int64_t key) const;
  // Whether a key of a kind may be written to the server (sent, or deleted
  // there): see Unread and HeldWhole.
  [[nodiscard]] bool Writable(int kind, std::int64_t key) const;
  // What the restores could not read back, for the user; empty when nothing.
  [[nodiscard]] std::string UnreadText() const;

  // Starts (or starts again) the restore the unit's file owes.
  void BeginRestore(bool generalLost);
  // The transfer lists of a sync-list reply: the comparison in the kind's
  // pending direction under its permission; while restoring, only what the
  // file lacks or holds otherwise from the read permission on, a dated row
  // only when the file lacks it, and nothing to delete; the restore notes
  // then what it cannot read of the kind (Unread). A send leaves out the
  // keys that are not Writable.
  [[nodiscard]] TransferLists CompareLists(int kind, const std::vector<SyncPair>& local,
                                           const std::vector<SyncPair>& server);
  // What the restore brought, by what each kind's keys are.
  [[nodiscard]] RestoreCounts RestoredCounts() const;

 private:
  // The direction a kind starts again in after the server's data moved.
  std::int32_t RestartMode(int kind) const;
  // Sets pending what a restore still has to read, or ends it.
  void ApplyRestoreSyncs(const ServerSyncRecord& record);
  // Whether the restore asks the general settings on the record it runs on.
  [[nodiscard]] bool RestoresGeneral() const;
  // Starts a restore of the kinds whose held-back keys can now be read (a
  // refused key's wait passed, a read permission from earlier, a kind never
  // listed now permitted); false when none can.
  bool RetryUnread();
  // The read limit key of a kind now (kNoneRead without the permission).
  [[nodiscard]] std::int64_t ReadFromKey(int kind) const;
  // The earlier of date and the first key of kind put aside outside a restore.
  [[nodiscard]] double HeldStart(int kind, double date) const;
  // Sets pending the kinds whose key put aside outside a restore may now be
  // asked again, their start at or before it.
  void RetryPutAside();
  // A kind's restore has run: the restore ends once every kind has.
  void RestoreKindRan(int kind);
  // followOn: the ordinary rules then run on the restore's record.
  void CompleteRestore(bool followOn);
};

}  // namespace vexor::websync
