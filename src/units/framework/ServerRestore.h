// After a unit file lost anything (a repair that lost rows or tables, an
// upgrade that could not copy everything, a file created new), the central
// server is the unit's backup: before the unit sends or deletes anything
// there, what the server holds comes back into the file. Whether that is
// still to be done lives in the file itself, so that it outlives a restart,
// a kill and a layout upgrade.
//
// One table, outside the layout (a file without it owes the server nothing):
// the file's row (Id "") says whether a restore is owed, why and what the
// loss took beyond rows, and whether the device's memory is still to be read
// again; one row per unit Id records that unit's restore once done, with
// what came back. A registrar's file serves up to four meters, each with its
// own copy on the server: each restores its own. The file's row is kept a
// second time in a table of its own, so that a damage that takes one table's
// page keeps what every earlier loss took. The tables are read strictly: a
// value this file never writes there (a text for a flag, a count past its
// field, a row without a key) makes the file owe a restore, the record itself
// named among what was lost, never owe nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"
#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/UnreadPeriods.h"

namespace vexor {

inline constexpr const char* kServerRestoreTable = "Restauração do servidor";

enum class RestoreCause : std::int32_t {
  None = 0,
  Repair = 1,        // a repair that lost rows or tables
  UpgradeLoss = 2,   // a layout upgrade that could not copy everything
  NewFile = 3,       // a file created new: it may lack all the server holds
  SettingsLost = 4,  // a unit's settings row was missing, nothing repaired
};

// What came back from the server.
struct RestoreCounts {
  std::int32_t Days = 0;
  std::int32_t Months = 0;
  std::int32_t DatedSettings = 0;  // dated measurement and billing settings
  std::int32_t Bills = 0;
  std::int32_t GeneralSettings = 0;
  bool operator==(const RestoreCounts&) const = default;
  [[nodiscard]] bool Any() const { return Days + Months + DatedSettings + Bills + GeneralSettings > 0; }
};

// Readings a loss took, as the file keeps them until the server brings
// them back: [Start, End) of date serials, lost at At (a repair's, an
// upgrade's or a file made again).
struct LostSpan {
  double Start = 0, End = 0;
  double At = 0;
  RestoreCause Cause = RestoreCause::Repair;
  bool operator==(const LostSpan&) const = default;
};

// What a loss took of the readings: these periods, or everything the file
// held up to the loss when that is not known.
struct LostReadings {
  bool Everything = false;
  std::vector<std::pair<double, double>> Periods;
  static LostReadings All() { return {true, {}}; }
  static LostReadings None() { return {}; }
};

// The file's row.
struct FileRestore {
  bool Pending = false;
  RestoreCause Cause = RestoreCause::None;
  // What the loss took beyond rows (whole tables, by name), for the user.
  std::vector<std::string> Lost;
  // The file lost its general settings: they come back from the server too.
  bool GeneralLost = false;
  // The device's memory is still to be read again (a registrar's file).
  bool ReadAgain = false;
  // A repair's loss the loader has not told yet (log and start-up box): its
  // log line; empty once told.
  std::string RepairUntold;
  // Columns of a unit's general settings the user stated at a Salvar since
  // the loss: the restore keeps them as typed and brings back only the rest.
  struct Stated {
    std::string UnitId, Column;
    bool operator==(const Stated&) const = default;
  };
  std::vector<Stated> GeneralStated;
  // The readings the losses took and the server has not brought back; kept
  // after the restore ends, so that what it could not bring back stays named.
  std::vector<LostSpan> LostDays;
  bool operator==(const FileRestore&) const = default;
};

// One unit's row.
struct UnitRestore {
  bool Done = false;
  RestoreCounts Restored;
  double DoneAt = 0;
  // Why it has not run yet (no server, no permission to read, ...); empty
  // when nothing is known.
  std::string NotRun;
  // What came back has been said to the user.
  bool Told = false;
  // Why it waits, as last said to the user (said again only when it changes).
  std::string ToldWhy;
  // What its last restore held back, when read with it (UnreadRead).
  std::vector<UnreadPeriods> Unread;
  bool UnreadRead = false;
  // The days (serials of their midnights) its restores brought back from
  // the server since the loss: what is missing of them is the device's own.
  std::vector<double> DaysBack;
  // When a session of the unit last reached the server while the restore
  // was owed (0: never).
  double ReachedAt = 0;
  // The server's last permissions for the unit refused reading (false also
  // while no session has learned them: it may read).
  bool ReadDenied = false;
  bool operator==(const UnitRestore&) const = default;
};

// ---- the file ----

// Nothing owed when the file has no table.
DaoResult<FileRestore> ReadFileRestore(DaoDatabase& db);
// The same with what ReadUnitRestore gives of each of unitIds, into units in
// their order, from one reading of the record.
DaoResult<FileRestore> ReadFileRestore(DaoDatabase& db, const std::vector<std::string>& unitIds,
                                       std::vector<UnitRestore>& units);
// Whether a loss that took these tables took the unit's general settings.
bool GeneralSettingsLost(const std::vector<std::string>& lostTables);
// Within the caller's transaction: a restore is owed for every unit of the
// file from now on (one already done starts again). The tables named join
// those an earlier loss named (the record's own tables are named only when
// neither copy kept them); a read-again request stays, and so do the
// general settings the user stated, unless this loss took them again.
// `readings`: what the loss took of the readings (they join what earlier
// losses took); by default everything up to now for a repair or an upgrade
// that lost data, nothing for a file created new or a settings row lost.
DaoStatus MarkServerRestore(DaoDatabase& db, RestoreCause cause, const std::vector<std::string>& lostTables = {},
                            bool generalLost = false, std::optional<LostReadings> readings = std::nullopt);
// Opens the file and marks it in one transaction.
DaoStatus MarkServerRestore(const std::string& path, RestoreCause cause,
                            const std::vector<std::string>& lostTables = {}, bool generalLost = false,
                            std::optional<LostReadings> readings = std::nullopt);

// Within the caller's transaction, once the file owes its restore: these
// general-settings columns of the unit hold what the user typed (they join
// those stated earlier). Nothing when no restore is owed.
DaoStatus StateGeneralSettings(DaoDatabase& db, const std::string& unitId, const std::vector<std::string>& columns);
// The general-settings columns the settings database's unit list keeps a copy
// of (name and link): a row written back from that list, or by a Salvar that
// writes both, states them.
const std::vector<std::string>& UnitListColumns();
// The general-settings columns of the unit the user stated since the loss.
std::vector<std::string> GeneralStatedColumns(const FileRestore& file, const std::string& unitId);

// Whether a file of this schema keeps what the server also holds (it has
// marks or synchronisation dates): only such a file owes a restore.
[[nodiscard]] bool KeepsServerCopy(const DatabaseSchema& schema);

// The state of one file carried into another (a layout upgrade's new file),
// within the caller's transaction of `to`; a source without the table, or
// that cannot be read, carries nothing.
DaoStatus CopyServerRestore(const std::string& from, DaoDatabase& to);

// A file of the layout before this mechanism that still holds periods kept
// for the server's copies after a repair ("Sincronismos retidos"): a restore
// is owed instead (its read-again request kept) and that table goes, in one
// transaction. False when the file had no such table.
DaoResult<bool> ConvertHeldPeriods(DaoDatabase& db);

// ---- one unit ----

// Owed for this unit: the file owes one and the unit has not done it since.
DaoResult<bool> ServerRestorePending(DaoDatabase& db, const std::string& unitId);
// The same from the rows already read.
[[nodiscard]] inline bool ServerRestoreOwed(const FileRestore& file, const UnitRestore& unit) {
  return file.Pending && !unit.Done;
}
DaoResult<UnitRestore> ReadUnitRestore(DaoDatabase& db, const std::string& unitId);
// Within the caller's transaction: the unit's restore is done, with what came
// back; daysBack join the days it brought back before.
DaoStatus EndServerRestore(DaoDatabase& db, const std::string& unitId, const RestoreCounts& restored, double now,
                           const std::vector<double>& daysBack = {});
// Within the caller's transaction: why the unit's restore has not run (empty: unknown).
DaoStatus NoteRestoreNotRun(DaoDatabase& db, const std::string& unitId, const std::string& why);
// Within the caller's transaction: a session of the unit reached the server
// while its restore was owed.
DaoStatus NoteServerReached(DaoDatabase& db, const std::string& unitId, double now);
// Within the caller's transaction: whether the server's permissions for the
// unit refuse reading, written only when the file says otherwise; nothing is
// written into a file without the record (it owes nothing to wait for).
DaoStatus NoteReadDenied(DaoDatabase& db, const std::string& unitId, bool denied);
// Within the caller's transaction: what came back has been said to the user.
DaoStatus MarkRestoreTold(DaoDatabase& db, const std::string& unitId);
// Within the caller's transaction: why the unit's restore waits has been said
// to the user.
DaoStatus MarkRestoreWhyTold(DaoDatabase& db, const std::string& unitId, const std::string& why);

// ---- a repair's loss, told once ----

// Within the caller's transaction: the file's repair lost rows or tables, as
// logLine (not empty) says, and has not been told yet. Kept in the file with
// the rest of its loss, so that a stop before the telling does not forget it.
DaoStatus NoteRepairUntold(DaoDatabase& db, const std::string& logLine);
// Within the caller's transaction: the loss has been told; with `told`, only
// when the file still keeps that line (not a later repair's).
DaoStatus EndRepairUntold(DaoDatabase& db, std::string_view told = {});

// ---- the device's memory read again after a repair ----

// Within the caller's transaction.
DaoStatus SetReadAgainPending(DaoDatabase& db, bool pending);
// Ends the request in the file at path, once the reading was stored whole.
DaoStatus EndReadAgain(const std::string& path);

// ---- what a reader of the readings is owed ----

// What keeps a unit's restore from running, as its settings say now.
struct RestoreRunSettings {
  bool ServerEnabled = true;  // "HTTPServerEnabled", with a server address
  bool SyncsData = true;      // the unit's "Sincronizar dados com o servidor"
  // The server answered its permissions without reading; ReadReadingsLoss
  // takes it from the unit's file as well.
  bool ReadDenied = false;
};
// "o servidor está desabilitado", "a unidade não sincroniza", "sem permissão
// de leitura"; empty when nothing keeps it from running.
std::string RestoreCannotRunText(const RestoreRunSettings& run);

// What the unit's file says its losses took of the readings and has not come
// back, and whether the reader is to wait for it: only while the restore is
// owed and can run.
struct ReadingsLoss {
  std::vector<LostSpan> Lost;
  bool Awaited = false;
  // Why an owed restore cannot bring them back; empty otherwise.
  std::string WhyNot;
  // Awaited, and no session of the unit has reached the server since the loss.
  bool Unreached = false;
  bool operator==(const ReadingsLoss&) const = default;
};
// Nothing lost of a file without the record.
DaoResult<ReadingsLoss> ReadReadingsLoss(DaoDatabase& db, const std::string& unitId, const RestoreRunSettings& run);
DaoResult<ReadingsLoss> ReadReadingsLoss(const std::string& path, const std::string& unitId,
                                         const RestoreRunSettings& run);

// ---- for the user ----

// "recuperados do servidor: 3 dias, 1 mês, 2 configurações datadas" (only
// what is not zero); "nada a recuperar do servidor" when nothing came back.
std::string RestoredText(const RestoreCounts& restored);

}  // namespace vexor
