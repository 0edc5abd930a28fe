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
#include "units/websync/WebPutAside.h"
#include "units/websync/WebRestore.h"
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

  // The restore from the server the unit's file owes after a loss, and what
  // the restores could not read back (WebRestore.h).
  WebRestore Restore;
  // Keys whose answer the unit refused (WebPutAside.h).
  PutAsideKeys PutAside;
  // Times the unit's own file answered damaged during an exchange (only grows).
  std::int32_t FileDamages = 0;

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
  // The transfer lists of a sync-list reply: the comparison in the kind's
  // pending direction under its permission (while restoring,
  // RestoreCompare). A get leaves out the keys put aside that still wait, a
  // send the keys that are not Writable.
  [[nodiscard]] TransferLists CompareLists(int kind, const std::vector<SyncPair>& local,
                                           const std::vector<SyncPair>& server);

  // Keys put aside (WebPutAside.cpp).
  // A get answer of kind the unit refused: its key is put aside, asked again
  // only once its own wait has passed, and the kind goes on with its next
  // key. Restoring, the key is also held back (neither sent nor deleted on
  // the server). Outside a restore the kind's start date stays at or before
  // the key, so that a list asks it again. False when the session is not
  // getting that kind (then EndKind). The text to log is returned in said.
  bool PutAsideKey(int kind, const std::string& why, std::string& said);
  // Whether a key put aside still waits (it is not asked meanwhile).
  [[nodiscard]] bool PutAsideWaits(int kind, std::int64_t key) const;

  // The restore (WebRestore.cpp).
  // Starts (or starts again) the restore the unit's file owes.
  void BeginRestore(bool generalLost);
  // Whether a key of a kind may be written to the server (sent, or deleted
  // there): see WebRestore::Unread and WebRestore::HeldWhole.
  [[nodiscard]] bool Writable(int kind, std::int64_t key) const;
  // What the restores could not read back, for the user; empty when nothing.
  [[nodiscard]] std::string UnreadText() const;
  // What the restore brought, by what each kind's keys are.
  // sinceRetry: only what the running (or just ended) retry brought back.
  [[nodiscard]] RestoreCounts RestoredCounts(bool sinceRetry = false) const;
  // Whatever was under way or pending goes (a repair of the unit's file).
  void DropUnderWay();

 private:
  // The direction a kind starts again in after the server's data moved.
  std::int32_t RestartMode(int kind) const;

  // Keys put aside (WebPutAside.cpp).
  // The lists without the keys put aside that still wait.
  [[nodiscard]] TransferLists DueOnly(int kind, const TransferLists& lists) const;
  // Forgets the keys of kind put aside outside a restore that a get list no
  // longer holds: the server dropped them, or now holds them as the file does.
  // Otherwise each would ask its kind again at every sync record.
  void ForgetUnlisted(int kind, const TransferLists& lists);
  // The earlier of date and the first key of kind put aside outside a restore.
  [[nodiscard]] double HeldStart(int kind, double date) const;
  // Sets pending the kinds whose key put aside outside a restore may now be
  // asked again, their start at or before it.
  void RetryPutAside();

  // The restore (WebRestore.cpp).
  // Sets pending what a restore still has to read, or ends it.
  void ApplyRestoreSyncs(const ServerSyncRecord& record);
  // Whether the restore asks the general settings on the record it runs on.
  [[nodiscard]] bool RestoresGeneral() const;
  // The file lost the general settings and the table can get them.
  [[nodiscard]] bool GeneralOwed() const;
  // A unit fed by the server that sends in neither group.
  [[nodiscard]] bool OnlyReads() const;
  // Starts a restore of the kinds whose held-back keys can now be read (a
  // refused key's wait passed, a read permission from earlier, a kind never
  // listed now permitted); false when none can.
  bool RetryUnread();
  // The read limit key of a kind now (kNoneRead without the permission).
  [[nodiscard]] std::int64_t ReadFromKey(int kind) const;
  // A sync-list reply while restoring: only what the file lacks or holds
  // otherwise from the read permission on, a dated row only when the file
  // lacks it, and nothing to delete; notes what it cannot read of the kind
  // (WebRestore::Unread).
  [[nodiscard]] TransferLists RestoreCompare(int kind, const std::vector<SyncPair>& local,
                                             const std::vector<SyncPair>& server);
  // A kind's restore has run: the restore ends once every kind has.
  void RestoreKindRan(int kind);
  // followOn: the ordinary rules then run on the restore's record.
  void CompleteRestore(bool followOn);
};

}  // namespace vexor::websync
