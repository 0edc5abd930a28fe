// Whole database files: the holds, moves, copies and removals that keep a
// file's log with it and never pull a file from under another connection.
#pragma once

#include <string>

#include "platform/DaoStatus.h"

namespace vexor {

// Before a database file is copied, renamed or replaced: folds its log into
// it (a checkpoint) and closes every connection of the calling thread to
// it, kept ones included (their next use fails, or they open afresh), so the
// file alone holds every committed row and nothing writes to the old file
// after it moved. Refused (kDaoErrLocked) while one of them is in a
// transaction, another thread of the program has the file open (only the
// thread that uses a connection closes it), or another process does (told
// by the file's own lock, idle or not). A damaged file's log that cannot be
// folded in stays beside it: DaoMoveLog takes it along.
DaoStatus DaoReleaseFile(const std::string& path);
// Only the checkpoint (TRUNCATE) of DaoReleaseFile; connections stay open.
DaoStatus DaoCheckpointFile(const std::string& path);
// After a database file moved from `from` to `to` by other means: a log
// still beside `from` follows it, and one stale beside `to` goes.
DaoStatus DaoMoveLog(const std::string& from, const std::string& to);
// Renames (or replaces with) a database file: both released, the target's
// lock held through the move, its leftovers removed, then the rename.
DaoStatus DaoRenameFile(const std::string& from, const std::string& to);
// Gives a new file, built closed under a work name no connection has known
// (DaoCreateOptions::unsynced), its name. Whatever log lies beside the name
// belonged to an older file of that name and goes first: the engine would
// take it for the new file's.
DaoStatus DaoNameNewFile(const std::string& work, const std::string& path);
// Copies a database file over `to` once both are released, the target's
// lock held through the copy.
DaoStatus DaoCopyFile(const std::string& from, const std::string& to);
// Deletes a database file once it is released, with its log and shared
// memory; a missing file is no error.
DaoStatus DaoRemoveFile(const std::string& path);
// Deletes a database file that no connection holds (a killed writer's work
// file) with its log, shared memory and rollback journal, the log first;
// whatever of them is missing is no error.
DaoStatus DaoDiscardLeftFile(const std::string& path);

}  // namespace vexor
