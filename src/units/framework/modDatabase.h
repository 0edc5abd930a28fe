// Putting a database file into the state its schema describes: create, check,
// open-or-create (with the upgrade of an outdated layout), repair, and the
// upgrade copy itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// The table definition of one schema table, as CreateTable takes it.
DaoTableDef TableDefOf(const DatabaseTableSchema& table);

// Writes the first rows of a database being created, in the transaction
// that creates its tables.
using DatabaseFill = std::function<DaoStatus(DaoDatabase& db)>;

// Creates a new database from a schema at path, which must not exist, with
// the rows `fill` writes. The file is built in a work file beside it that no
// one knows, so nothing is synced until it is complete; then the closed file
// is synced once and renamed into place, and a failure never leaves a
// partial database at path. The folder's entry is synced by the caller
// (SyncFolder), once for all the files it creates.
DaoStatus DatabaseCreate(const std::string& path, const DatabaseSchema& schema, const DatabaseFill& fill = {});
// The rows of a unit file created new: `fill`'s, and, for a file that keeps
// what the server also holds, the restore it owes the server (ServerRestore.h):
// a new file may lack everything the server holds of its unit.
DatabaseFill NewUnitFileFill(const DatabaseSchema& schema, const DatabaseFill& fill = {});
// The log line of a database that could not be created.
std::string CannotCreateMessage(const std::string& path, const DaoStatus& s);

struct DatabaseCheckResult {
  // Every schema table is present and its leading fields carry the schema's
  // names (exactly) and kinds.
  bool Matches = false;
  // Why the file could not be opened at all; ok when it was opened.
  DaoStatus OpenError;
};

// Checks a file against its schema. A table named exactly "Medição" is
// renamed "Medições" first (older layouts).
DatabaseCheckResult DatabaseCheckTables(const std::string& path, const DatabaseSchema& schema);

struct DatabaseOpenResult {
  bool Ok = false;
  // Empty, or the line to write to the log (also on success: the upgrade
  // report, or why the file was skipped).
  std::string Message;
  // After an outdated file was rebuilt: the backup that keeps the old file
  // (callers that convert old data read it from here, never from Message).
  std::string UpgradeBackup;
  // After an outdated file was rebuilt: a readable file with the old content,
  // for callers that convert old data. The backup of a sound file; after a
  // repair (whose backup is the damaged original, which cannot be read) a
  // work copy of what the repair kept, removed when the last copy of this
  // result goes.
  std::shared_ptr<const std::string> OldContent;
  // After a damaged file was repaired: what the repair could not bring over
  // (nothing lost when it was repaired whole).
  DaoSalvageReport RepairLoss;
  // After a damaged file was repaired: the tables it lost whole, made again empty.
  std::vector<std::string> LostTables;
  // After a repair that lost anything, of a file that keeps what the server
  // holds: the repaired copy carried into the file its rebuilt marks, the
  // restore owed, the reading again and its log line still to be told
  // (ServerRestore.h), so nothing of it waits for a later step. False: the
  // caller still owes the file DatabaseSynchronizeAfterRepair.
  bool LossMarked = false;
  // The file could not be read as a database and held nothing to salvage:
  // it was set aside and made again empty, owing everything (MakeAgain).
  bool MadeAgain = false;
};

// The log line of a file made again, as its file keeps it until told.
std::string MadeAgainLine(const std::string& path);
// Whether a repair's untold line is a file made again's.
bool IsMadeAgainLine(std::string_view line);

// Adds to `into`, once each, the tables the repair behind `check` lost
// anything of: what the restore from the server owes beyond rows.
void AddTablesLost(const DatabaseOpenResult& check, std::vector<std::string>& into);

// Brings the repaired copy of a damaged file to where the older-layout steps
// of its family bring a sound file before it is checked; empty, or why the
// file cannot be used (it then stays as it was).
using DatabaseRepairedCopyStep = std::function<std::string(const std::string& copy)>;

// Creates a missing database; with fullCheck, brings an outdated one to the
// current layout: the old data is copied into a new file by field name, its
// marks rebuilt, the old file kept as "<name> bak (N).mdb" and the new one put
// in its place. Every step is checked: on failure the old file stays at path
// and the result is not Ok. defaultRowId is the unit's Id for the default row
// of the general settings when the old file has none (empty: no default row).
// An empty schema (a unit type without database) is skipped with a message.
// A damaged file is repaired once: the tables its repair lost whole are made
// again empty, and the repaired copy (after `beforeCheck`) takes its place in
// the current layout, so one damage leaves one backup, the damaged original.
// A damaged file with nothing to salvage is moved to its backup name and
// made again empty at once, owing all it held (MadeAgain).
DatabaseOpenResult DatabaseOpenOrCreate(const std::string& path, const DatabaseSchema& schema, bool fullCheck,
                                        const DatabaseProgress& progress = {}, const std::string& defaultRowId = {},
                                        const DatabaseRepairedCopyStep& beforeCheck = {});

struct DatabaseRepairResult {
  // Open when Ok.
  DaoDatabase Database;
  bool Ok = false;
  // When the file was repaired: the line for the log, naming the backup that
  // keeps the damaged original and what could not be recovered.
  std::string Message;
  // When not Ok: the text of the fatal message box ("Erro fatal! ... O Sistema
  // será encerrado."); the caller shows it at once and ends the program.
  std::string FatalMessage;
  // When the file was repaired: what the repair could not bring over.
  DaoSalvageReport RepairLoss;
};

// Opens a database for use. A damaged file is repaired (compacted, or when
// the engine cannot read it whole, salvaged page by page) and the damaged
// original kept under its backup name; one with nothing to salvage (not a
// database at all) is moved to its backup name and reported fatal.
DatabaseRepairResult DatabaseRepair(const std::string& path);

// The fatal text when the database engine is older than the layer needs
// ("Versão incorreta do DAO."), empty otherwise; DatabaseRepair checks it first.
std::string DatabaseEngineFatalMessage(int engineVersion);

struct DatabaseUpdateReport {
  long long CopiedRows = 0;
  // Values the new field refused (left at its default) and rows the new
  // table refused (duplicate key, required value missing).
  long long RefusedValues = 0;
  long long DroppedRows = 0;
  // Tables of the old file that exist but could not be read to the end.
  std::vector<std::string> UnreadableTables;
  bool DefaultRowAdded = false;
  // A failure writing the new database: the copy is unusable.
  DaoStatus Status;

  bool LostData() const { return RefusedValues > 0 || DroppedRows > 0 || !UnreadableTables.empty(); }
};

// Copies the rows of the old database into the new, empty one of the current
// layout, table by table and field by field by exact name; mark tables are
// not copied. When the old file lacks the schema's first table (or cannot be
// opened) and defaultRowId is not empty, that table gets the default row.
DatabaseUpdateReport DatabaseUpdate(const std::string& newPath, const std::string& oldPath,
                                    const DatabaseSchema& schema, const DatabaseProgress& progress = {},
                                    const std::string& defaultRowId = {});

}  // namespace vexor
