// The restore's record in a unit's file (ServerRestore.h, UnreadPeriods.h)
// read into the unit's web session, and written back when the restore ends.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SessionDatabase.h"
#include "units/websync/WebSyncSession.h"

namespace vexor::webrows {

// Takes into a session what its unit's file says of the restore
// (ServerRestore.h) as the loader's check read it: whether one is owed for
// the unit, the file's row, and the periods held back.
void TakeRestore(const FileRestore& file, const UnitRestore& unit, const std::string& unitId,
                 websync::WebSession& session);
// Reads it from the file and takes it.
DaoStatus LoadRestore(const std::string& path, const std::string& unitId, websync::WebSession& session,
                      SessionDatabase* sessionDb = nullptr);
// Before a session applies a sync record: the periods an earlier restore
// held back (once a run), and the restore state, read from the file only
// when nothing handed it over yet (a unit loaded without the
// loader's check, or whose check could not read it). False while the file
// cannot be read: the record is skipped, so nothing is sent or deleted on a
// guess, and the next record tries again. The first failure of a run and the
// read that ends it are logged, the latter with the count.
// `failed`, when given, receives why it could not be read.
bool RestoreStateReady(const std::string& path, const std::string& unitId, websync::WebSession& session,
                       SessionDatabase* sessionDb, const std::function<void(const std::string&)>& log,
                       DaoStatus* failed = nullptr);
// Ends a unit's restore in its file, in one transaction: done with what came
// back, and the sync and start dates of the session's kinds from 1 on zeroed
// (by the unit's words for its kinds), so that the next session starts over.
DaoStatus EndRestore(const std::string& path, SessionDatabase* sessionDb, const std::string& unitId,
                     const websync::WebSession& session, std::span<const char* const> kindWords = {});
// Once per restore, at a sync record while it is owed: the unit's file
// keeps that a session reached the server since the loss, for the readers
// that wait for the days it brings back.
void NoteServerReached(const std::string& path, SessionDatabase* sessionDb, const std::string& unitId,
                       websync::WebSession& session);
// At a sync record, once the server's permissions for the unit are known:
// the unit's file keeps whether they refuse reading, written only when that
// changes (a failure is tried again at the next record).
void NoteReadPermission(const std::string& path, SessionDatabase* sessionDb, const std::string& unitId,
                        websync::WebSession& session);
// What keeps the unit's restore from running now: the program's server
// settings and the unit's "Sincronizar dados" box; the read permission the
// file keeps is added by the reader.
RestoreRunSettings RunSettingsOf(const websync::WebSession& session);
// What the unit's file says its losses took of the readings, and whether its
// restore can still bring them back (ReadReadingsLoss in ServerRestore.h).
DaoStatus ReadReadingsLoss(const std::string& path, const std::string& unitId, const websync::WebSession& session,
                           ReadingsLoss& out);
// After the file was repaired with a loss while the program ran: whatever
// the session had pending was decided on the file before the loss; it starts over as the restore the file now owes
// (generalLost: the general settings come back too), and the sync and start dates of the kinds from 1 on are zeroed, as
// the rebuild of the marks zeroed them in the file.
void RestartAfterRepair(const std::string& path, const std::string& unitId, websync::WebSession& session,
                        bool restoreOwed, bool generalLost);

}  // namespace vexor::webrows
