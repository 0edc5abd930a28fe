// Whole database files: the holds, moves, copies and removals that keep a
// file's log with it and never pull a file from under another connection.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/DaoStatus.h"

namespace vexor {

class DaoDatabase;

// Every file of a database goes by a name that is a regular file and its
// only name. A name that is a link, one of several names of a file, a folder
// or a device may lead anywhere the program can reach: the layer never
// opens, copies, backs up or writes a file through it (kDaoErrRefusedName,
// the name in the description), and removes it only as a name.
//
// Before the engine opens `path` (every open goes through this): the file
// is missing or its name is its own, and each of its companions ("-journal",
// "-wal", "-shm") is missing, its own, or removed now by its name alone,
// never opened (a pipe there would hold the open for ever, a link would
// have the engine write another file). A companion that cannot be removed
// keeps the file closed, refused.
DaoStatus DaoCheckNames(const std::string& path);
// `path` opened to read, without following a link or waiting on a pipe,
// and kept only when it is a regular file with no other name (its entry in
// `st`): what is read through the descriptor is that file's, whatever the
// name becomes meanwhile. Refused otherwise (kDaoErrRefusedName).
DaoResult<int> DaoOpenOwnToRead(const std::string& path, struct stat& st);

// How a move to a backup makes its steps durable. An old content is safe
// only once its copy, and the copy's name in its folder, are on the disk:
// the layer syncs through the one it is given, in that order, before the
// old file is touched. DaoDisk() is the disk's own; a caller may wrap it.
class DaoDurability {
 public:
  virtual ~DaoDurability() = default;
  // False with errno set when the disk refused.
  virtual bool SyncOpenFile(int fd, const std::string& path) const;
  virtual bool SyncFolder(const std::string& folder) const;
};
const DaoDurability& DaoDisk();

// A free name beside `path` for a work file, renamed into place when
// complete or discarded: "<folder>/~<name>.<nine digits>.tmp". Every work
// file of a database is named so, and the start-up's cleaner knows this
// name alone.
std::string DaoWorkPathBeside(const std::string& path);
// Whether a file name (no folder) is one DaoWorkPathBeside gives.
bool DaoIsWorkFileName(const std::string& name);

// Closes a database that only this connection has open, its log folded into
// the file first: a fold that fails (a full disk, an I/O error) or a log
// left beside the file after the close is an error, not a quiet close with
// the rows still in the log.
DaoStatus DaoCloseWhole(DaoDatabase& db);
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
// Renames a database file, or replaces another with it. A missing target
// is named by a rename that never replaces a file made meanwhile. An
// existing one keeps its inode: its content is replaced in place (by the
// engine's copy, in one transaction; a file it cannot copy into byte by
// byte) under its own lock, held throughout, and the source goes after. A
// program that opened the target and has not read it yet (it holds no lock
// to be seen by) then reads the new content: a move over the file would
// leave it writing into the old one through the new one's log. Once the
// engine's copy committed the replace happened: a fold of its log that
// fails (a full disk) is left to the next open, and a source that cannot be
// removed is left as it is, both noted in the program's log. Bytes are
// copied over a file that reads as a database only with a backup.
DaoStatus DaoRenameFile(const std::string& from, const std::string& to);
// What a database file held when a copy of it started being read (its log
// folded in first): a replace given it refuses (kDaoErrLocked) when the file
// under its hold holds anything else, rows another program wrote meanwhile
// included, and leaves the file and them as they are.
struct DaoContentStamp {
  std::int64_t size = -1;
  std::uint64_t digest = 0;
  std::int64_t logSize = 0;  // a damaged file's log, which stays beside it
  bool operator==(const DaoContentStamp&) const = default;
};
DaoResult<DaoContentStamp> DaoStampContent(const std::string& path);
// The same over an existing file whose old content is kept: under the same
// hold it is first copied, as it is (damaged or not, with the log a damaged
// file keeps), to a new file named as `to`'s first free backup (" bak (N)"),
// which is returned, and made durable (the copy, its log and the folder's
// names synced) before `to` is touched. On failure `to` is as it was and no backup is left;
// once the copy committed the backup stays, whatever follows.
DaoResult<std::string> DaoReplaceKeepingBackup(const std::string& from, const std::string& to,
                                               const DaoContentStamp* readFrom = nullptr,
                                               const DaoDurability& disk = DaoDisk());
// Both backups take the file's own permissions, never wider.
//
// Moves a database file's content to its first free backup name while
// holding its lock, its log along, and empties and removes the file under
// that hold: a program that opened it and has not read it yet then finds
// no old rows to write anywhere. The backup, its log and their names are on
// the disk before the file is touched. The backup's name is returned.
DaoResult<std::string> DaoMoveToBackup(const std::string& path, const DaoDurability& disk = DaoDisk());
// Copies a database file's content, as it is, to its first free backup
// name while holding its lock; the copy and its name are on the disk when
// it returns, the file untouched. The backup's name is returned.
DaoResult<std::string> DaoCopyToBackup(const std::string& path, const DaoDurability& disk = DaoDisk());
// Gives a new file, built and closed whole (DaoCloseWhole) under a work
// name no connection has known (DaoCreateOptions::unsynced), its name, by a
// rename that never replaces: a name taken, even meanwhile, gives
// kDaoErrDatabaseExists and leaves that file and its log alone. A log
// beside a name no file has belonged to an older file of that name: it goes
// once the rename proved the name ours, and only the one that lay there
// before it, the new file held meanwhile (the engine would take it for the
// new file's).
DaoStatus DaoNameNewFile(const std::string& work, const std::string& path);
// Copies a database file to `to`: a new file, or an existing one's content
// replaced in place as DaoRenameFile does, the source kept.
DaoStatus DaoCopyFile(const std::string& from, const std::string& to);
// Deletes a database file once it is released, with its log and shared
// memory; a missing file is no error.
DaoStatus DaoRemoveFile(const std::string& path);
// Deletes a database file that no connection holds (a killed writer's work
// file) with its log, shared memory and rollback journal, the log first;
// whatever of them is missing is no error. The file is emptied under its
// lock before its name goes, as every removal here does: a program that
// opened it unread finds no rows to carry into a later file of that name.
// Refused (kDaoErrLocked) while another process has it open. A name that is
// a link, or one of several names of its file, is never opened: only the
// names go, and the file they lead to stays as it is (so for every removal
// and move to a backup here).
DaoStatus DaoDiscardLeftFile(const std::string& path);
// The start-up's removal of a work file a killed run left: its log, shared
// memory and journal, then the file, by their names alone, never opening or
// following any of them. No connection has the file; nothing needs emptying.
DaoStatus DaoRemoveLeftWorkFile(const std::string& path);

}  // namespace vexor
