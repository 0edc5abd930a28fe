#include "units/websync/WebRestoreFile.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "units/framework/UnreadPeriods.h"
#include "units/websync/WebRows.h"

namespace vexor::webrows {

namespace {

// Whether a restore is owed for the unit, and the file's row.
void TakeOwed(bool owed, const FileRestore& file, const std::string& unitId, websync::WebSession& session) {
  session.Restore.Known = true;
  if (!owed) {
    session.Restore.Active = false;
    return;
  }
  session.BeginRestore(file.GeneralLost);
  session.Restore.NewFile = file.Cause == RestoreCause::NewFile;
  session.Restore.KeptGeneral = GeneralStatedColumns(file, unitId);
}

// What an earlier restore held back, once a run: afterwards the session
// keeps it, and writes it at each restore's end.
void TakeUnread(std::vector<UnreadPeriods> unread, websync::WebSession& session) {
  for (UnreadPeriods& p : unread)
    if (p.Kind >= 0 && p.Kind < websync::kSyncKinds)
      session.Restore.Unread[static_cast<std::size_t>(p.Kind)] = std::move(p);
  session.Restore.UnreadLoaded = true;
}

DaoStatus LoadUnread(DaoDatabase& db, const std::string& unitId, websync::WebSession& session) {
  if (session.Restore.UnreadLoaded) return DaoStatus::Ok();
  DaoResult<std::vector<UnreadPeriods>> unread = ReadUnreadPeriods(db, unitId);
  if (!unread) return unread.status();
  TakeUnread(std::move(*unread), session);
  return DaoStatus::Ok();
}

DaoStatus EndRestoreIn(DaoDatabase& db, const std::string& unitId, const websync::WebSession& session,
                       std::span<const char* const> kindWords) {
  if (kindWords.empty()) kindWords = kSyncKindWords;
  for (std::size_t kind = 1; kind < kindWords.size(); ++kind) {
    // A retry read its own kinds alone: the others keep their dates.
    if (session.StateOf(static_cast<int>(kind), websync::StepRole::List) == 0 ||
        (kind < session.Restore.Zeroed.size() && !session.Restore.Zeroed[kind]))
      continue;
    if (DaoStatus s = WriteDates(db, unitId, websync::SyncDateWrite{static_cast<int>(kind), 0.0, 0.0}, kindWords); !s)
      return s;
  }
  std::vector<UnreadPeriods> unread;
  for (const auto& p : session.Restore.Unread)
    if (p) unread.push_back(*p);
  if (DaoStatus s = WriteUnreadPeriods(db, unitId, unread); !s) return s;
  if (DaoStatus s = EndServerRestore(db, unitId, session.RestoredCounts(), Now(), session.Restore.DaysBack); !s)
    return s;
  // What it could not read back, for the start-up box.
  const std::string unreadText = session.UnreadText();
  if (unreadText.empty()) return DaoStatus::Ok();
  return vexor::NoteRestoreNotRun(db, unitId, "não lidos do servidor: " + unreadText);
}

}  // namespace

void TakeRestore(const FileRestore& file, const UnitRestore& unit, const std::string& unitId,
                 websync::WebSession& session) {
  TakeOwed(ServerRestoreOwed(file, unit), file, unitId, session);
  if (unit.UnreadRead && !session.Restore.UnreadLoaded) TakeUnread(unit.Unread, session);
}

DaoStatus LoadRestore(const std::string& path, const std::string& unitId, websync::WebSession& session,
                      SessionDatabase* sessionDb) {
  std::optional<DaoDatabase> own;
  DaoResult<DaoDatabase*> db = ReadConnection(path, sessionDb, own);
  if (!db) return db.status();
  DaoResult<bool> pending = ServerRestorePending(**db, unitId);
  if (!pending) return pending.status();
  DaoResult<FileRestore> file = ReadFileRestore(**db);
  if (!file) return file.status();
  if (DaoStatus s = LoadUnread(**db, unitId, session); !s) return s;
  TakeOwed(*pending, *file, unitId, session);
  return DaoStatus::Ok();
}

bool RestoreStateReady(const std::string& path, const std::string& unitId, websync::WebSession& session,
                       SessionDatabase* sessionDb, const std::function<void(const std::string&)>& log,
                       DaoStatus* failed) {
  if (session.Restore.Known && session.Restore.UnreadLoaded) return true;
  const auto read = [&]() -> DaoStatus {
    if (!session.Restore.Known) return LoadRestore(path, unitId, session, sessionDb);
    std::optional<DaoDatabase> own;
    DaoResult<DaoDatabase*> db = ReadConnection(path, sessionDb, own);
    if (!db) return db.status();
    return LoadUnread(**db, unitId, session);
  };
  if (DaoStatus s = read(); !s) {
    if (failed != nullptr) *failed = s;
    // A sound file held for a moment: neither a whole restore nor a send
    // that could shorten what the server alone still holds.
    if (session.Restore.ReadFailures++ == 0 && log)
      log("restauração do servidor ilegível (" + s.description() +
          "); registro de sincronismo ignorado até que possa ser lida.");
    return false;
  }
  if (session.Restore.ReadFailures > 0 && log)
    log("restauração do servidor lida após " + std::to_string(session.Restore.ReadFailures) +
        (session.Restore.ReadFailures == 1 ? " registro de sincronismo ignorado."
                                           : " registros de sincronismo ignorados."));
  session.Restore.ReadFailures = 0;
  return true;
}

DaoStatus EndRestore(const std::string& path, SessionDatabase* sessionDb, const std::string& unitId,
                     const websync::WebSession& session, std::span<const char* const> kindWords) {
  return InTransaction(path, sessionDb, [&](DaoDatabase& db) { return EndRestoreIn(db, unitId, session, kindWords); });
}

void NoteServerReached(const std::string& path, SessionDatabase* sessionDb, const std::string& unitId,
                       websync::WebSession& session) {
  if (!session.Restore.Active || session.Restore.ReachedNoted) return;
  // Not kept: the next record tries again; the restore's own steps say what failed.
  session.Restore.ReachedNoted =
      InTransaction(path, sessionDb, [&](DaoDatabase& db) { return vexor::NoteServerReached(db, unitId, Now()); })
          .ok();
}

void NoteReadPermission(const std::string& path, SessionDatabase* sessionDb, const std::string& unitId,
                        websync::WebSession& session) {
  // Nothing answered yet: the file keeps what an earlier session learned.
  if (session.Permissions == WebPermissions{}) return;
  const bool denied = session.Permissions.DataRead == 0;
  if (session.Restore.ReadDeniedKept == denied) return;
  // Not kept: the next record tries again.
  if (InTransaction(path, sessionDb, [&](DaoDatabase& db) { return vexor::NoteReadDenied(db, unitId, denied); }).ok())
    session.Restore.ReadDeniedKept = denied;
}

void RestartAfterRepair(const std::string& path, const std::string& unitId, websync::WebSession& session,
                        bool restoreOwed, bool generalLost) {
  // The repaired file may have lost what it said of the read permission.
  session.Restore.ReadDeniedKept.reset();
  // What the session had under way was read from the file before the
  // repair: nothing of it is sent or deleted now.
  session.DropUnderWay();
  if (restoreOwed) {
    if (!LoadRestore(path, unitId, session) || !session.Restore.Active) session.BeginRestore(generalLost);
    session.Restore.General = session.Restore.General || generalLost;
  }
  for (std::size_t kind = 1; kind < session.LocalDates.size(); ++kind) {
    session.LocalDates[kind] = 0;
    session.StartDates[kind] = 0;
  }
}

RestoreRunSettings RunSettingsOf(const websync::WebSession& session) {
  RestoreRunSettings run;
  run.ServerEnabled = AppSettings.HTTPServerEnabled && !AppSettings.ServerUrl.empty();
  run.SyncsData = session.AutoSync[1];
  // The read permission is the file's (NoteReadPermission): the same after a reload and a restart.
  return run;
}

DaoStatus ReadReadingsLoss(const std::string& path, const std::string& unitId, const websync::WebSession& session,
                           ReadingsLoss& out) {
  // No file keeps no record of a loss (a unit that sums others'): its read says what it lacks.
  std::error_code missing;
  if (path.empty() || !std::filesystem::exists(path, missing)) return DaoStatus::Ok();
  DaoResult<ReadingsLoss> loss = vexor::ReadReadingsLoss(path, unitId, RunSettingsOf(session));
  if (!loss) return loss.status();
  out = std::move(*loss);
  return DaoStatus::Ok();
}

}  // namespace vexor::webrows
