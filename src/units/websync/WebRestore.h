// The state of a unit's restore from the central server: what its file owes
// after a loss (ServerRestore.h), taken into the web session by the unit, and
// what the restores could not read back. The rules that move it are the
// session's, in WebRestore.cpp; the file's record is read and written by
// WebRestoreFile.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ByteString.h"
#include "units/framework/UnreadPeriods.h"
#include "units/websync/WebSyncKeys.h"

namespace vexor::websync {

// What a kind's keys are, for the counts and the words of a restore.
enum class RestoreWhat { Nothing, GeneralSettings, DatedSettings, Days, Months, Bills };

// A key of a kind as the user reads it: "dia 2025-06-09", "mês 2025-06".
std::string RestorePeriodText(RestoreWhat what, int kind, std::int64_t key);

// While a restore runs the server is only read: every kind the table has is
// listed and got (a period the file lacks or holds otherwise, a dated row
// the file lacks), nothing is deleted on either side and nothing is sent.
// Once every kind has run, the sync dates go back to zero, so that the next
// session sends the union the file now holds, and Ended asks the unit to end
// the restore in its file. A unit fed by the server that sends in neither
// group, or one the server holds nothing of, completes at once.
struct WebRestore {
  bool Active = false;
  // The file lost its general settings, or is new to a unit the server feeds
  // (whose settings nobody typed): they come back too, where the ordinary
  // rules would let a session read them (the group's automatic
  // synchronisation, a read permission the server's date of them is not
  // earlier than), before any is sent.
  bool General = false;
  bool NewFile = false;  // the loss is a file created new
  // Columns of the general settings the user typed at a Salvar since the
  // loss: the server's copy never comes over them.
  std::vector<std::string> KeptGeneral;
  // The general-settings columns a reply received now leaves as the file has them.
  [[nodiscard]] std::vector<std::string> KeptGeneralColumns() const {
    return Active ? KeptGeneral : std::vector<std::string>{};
  }
  // Active holds what the file says (read once per load, see
  // webrows::RestoreStateReady); until then no sync record is applied.
  bool Known = false;
  // Sync records skipped in a row because the file could not be read.
  std::int32_t ReadFailures = 0;
  std::array<bool, kSyncKinds> Ran{};
  std::array<std::int32_t, kSyncKinds> Keys{};  // the keys each kind brought back
  // The days (serials of their midnights) a kind of days brought back: no
  // longer named as lost (ServerRestore.h, LostDays).
  std::vector<double> DaysBack;
  // What each kind's keys are (by default a registrar's: general, dated
  // settings, days, months, bills).
  std::array<RestoreWhat, kSyncKinds> Kinds{RestoreWhat::GeneralSettings, RestoreWhat::DatedSettings, RestoreWhat::Days,
                                            RestoreWhat::Months, RestoreWhat::Bills};
  // Set when the restore has just completed; the unit ends it in its file
  // (with WebSession::RestoredCounts) and clears it.
  bool Ended = false;
  // What the restores of this unit could not read back, by kind (kept in its
  // file, UnreadPeriods.h): the server's keys below the read permission, a
  // kind never listed, keys whose answer the unit refused. Of such a kind
  // the unit writes to the server only the keys it read back and those newer
  // than anything the server held at the loss; the rest is neither sent nor
  // deleted there. A covered kind (none held back) compares as ever.
  std::array<std::optional<UnreadPeriods>, kSyncKinds> Unread;
  bool UnreadLoaded = false;  // taken from the file once per program run
  // The file keeps that a session reached the server since this restore
  // began (webrows::NoteServerReached).
  bool ReachedNoted = false;
  // Whether the file says the read permission is refused, as this session
  // last wrote or found it (webrows::NoteReadPermission); none: not known.
  std::optional<bool> ReadDeniedKept;
  // Whether the unit's file holds a period of kind whole: a reading in every
  // interval of it (webrows::HoldsWhole), as the device gives a lost period
  // back. Such a copy is at least as whole as any the server can hold, so it
  // may be written there also where the rest is held back. None: no period
  // counts as whole.
  std::function<bool(int kind, std::int64_t key)> HeldWhole;
  // The running restore only reads again what an earlier one could not.
  bool Retry = false;
  // The kinds a retry reads again; the others keep their dates.
  std::array<bool, kSyncKinds> RetryKinds{};
  // The keys brought back before the running retry: its own line says only
  // what it brought.
  std::array<std::int32_t, kSyncKinds> KeysBeforeRetry{};
  // The restore that just ended (Ended) was a retry.
  bool EndedRetry = false;
  // The kinds whose sync dates the restore that just ended set back to zero.
  std::array<bool, kSyncKinds> Zeroed{};
  // The list answers of the restore, by kind: the follow-on in the same
  // session compares with them instead of asking the server again.
  std::array<std::optional<ByteString>, kSyncKinds> ListReplay;
  // The sync record the restore runs on: once it ends on a reply, the
  // ordinary rules follow from it in the same session.
  std::optional<ServerSyncRecord> Record;
};

}  // namespace vexor::websync
