// The settings loader: databases, unit records, unit factory and facility list.
#include "app/load/frmLoadSettings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "app/load/AppSettingsLoad.h"
#include "app/load/UnitDatabaseUpgrades.h"
#include "comm/WebManager.h"
#include "comm/xConnection.h"
#include "comm/xWebServices.h"
#include "common/AppSettings.h"
#include "common/EventHandler.h"
#include "common/WorkerThreads.h"
#include "facility/Facility.h"
#include "facility/modFacility.h"
#include "platform/DaoLocks.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "setup/SetupSettings.h"
#include "units/framework/DatabaseWork.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/RepairNotice.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor {

namespace {

constexpr std::string_view kUnitTables = "Unidades ";
constexpr std::string_view kRemoteTables = "Unidades remotas ";
constexpr std::string_view kVirtualTables = "Unidades virtuais ";
constexpr const char* kVexorTable = "Unidades remotas Vexor";
constexpr const char* kVirtualTable = "Unidades virtuais Vexor";

// The objects that last gave the virtual units their view of the loaded units.
const LoadedObjects* providerOwner = nullptr;

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string LastChars(const std::string& s, std::size_t n) { return s.size() <= n ? s : s.substr(s.size() - n); }

std::string DecimalText(std::size_t i) { return std::to_string(i); }

// The unit type whose settings table has this name (the maker's table lists
// several types and is resolved row by row).
std::map<std::string, std::int32_t> TablesByName() {
  std::map<std::string, std::int32_t> tables;
  for (const UnitTypeDescriptor& t : UnitTypeTable()) {
    if (t.settingsTable.empty() || IsVexorFamily(t.code) || t.code == kUnitTypeVirtual) continue;
    tables.emplace(std::string(t.settingsTable), t.code);
  }
  return tables;
}

// Exchange sort by a key read once: the order the stored lists have always
// had, including among equal keys (A (2), B (2), C (1) ends C, B, A). Distinct
// keys give the same order as any sort, so they take the fast one.
template <class T>
void SortByTabIndex(std::vector<std::unique_ptr<T>>& items) {
  std::vector<std::int32_t> keys;
  keys.reserve(items.size());
  for (const auto& item : items) keys.push_back(item->TabIndex());
  std::vector<std::int32_t> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::unique_ptr<T>> out;
    out.reserve(items.size());
    for (std::size_t i : order) out.push_back(std::move(items[i]));
    items = std::move(out);
    return;
  }
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (keys[j] < keys[i]) {
        std::swap(items[i], items[j]);
        std::swap(keys[i], keys[j]);
      }
    }
  }
}

// One unit database and the records that name it (the meters of a registrar
// share one), in load order, with what its check reported.
struct UnitFileCheck {
  std::vector<const UnitLoadRecord*> Records;
  // What the unit list keeps of each record's unit; null for a virtual unit.
  std::vector<const ListedUnit*> Listed;
  // What each record's unit reads to load, read ahead; null: it reads for itself.
  std::vector<std::shared_ptr<const UnitSettingsRead>> Reads;
  // By record: whether its unit's exportation folders are all there, made
  // here; none where its unit makes them itself.
  std::vector<std::optional<bool>> FoldersMade;
  std::vector<std::string> Lines;  // for the log, in order
  std::string Failure;             // why the file cannot be used; empty when it can
  bool RepairLostRows = false;     // the file was damaged and its repair lost rows
  // The repair's loss is still to be marked in the file (a step repaired it
  // without its copy carrying it).
  bool MarksOwed = false;
  bool ReadAgain = false;  // its device's memory is still to be read again
  // The tables the repair lost whole or in part, for the restore it owes.
  std::vector<std::string> LostTables;
  bool Upgraded = false;  // brought to the current layout by this load
  // The restore from the server the file owes or did, read after the check.
  FileRestore Restore;
  std::vector<UnitRestore> UnitRestores;  // by record
  // Units whose settings row the file had lost and the check wrote again.
  std::vector<UnitSettingsRecreated> Recreated;
  // By record: its data is not synchronised on its own ("Auto-sincronismo -
  // dados" off), so a restore it owes waits for a person.
  std::vector<bool> AutoSyncOff;
  // Both read whole: the units take them instead of opening the file again.
  bool RestoresRead = false;
};

// The name the user gave a unit that did not load, from its own file, so
// that the box names it as the setup window does; empty when the file does
// not tell it.
std::string StoredIdentification(const UnitLoadRecord& r) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(r.DatabasePath, {.readOnly = true});
  if (!db) return {};
  DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
  if (!rs || !rs->Seek(DaoSeek::Equal, {DaoValue(r.Id)}).ok() || rs->NoMatch()) return {};
  return RowReader(*rs).Text("Identificação");
}

// Whether the unit's row says its data is not synchronised on its own; a
// file that does not tell says nothing is off.
bool AutoSyncDataOff(DaoDatabase& db, const std::string& id) {
  DaoResult<DaoRecordset> rs = OpenTable(db, "Configurações gerais");
  if (!rs || !rs->Seek(DaoSeek::Equal, {DaoValue(id)}).ok() || rs->NoMatch()) return false;
  DaoResult<DaoValue> v = rs->Field("Auto-sincronismo - dados");
  return v && !v->IsNull() && !v->AsBool();
}

// On the first load no other connection has a unit file open, and one that
// holds the file for itself makes no shared memory: the files are then
// opened on all the workers at once. Nothing when the file is refused (another
// program reading it): the ordinary open follows, and says why if it fails.
std::optional<DaoDatabase> OpenAlone(const std::string& path, bool alone) {
  if (!alone) return std::nullopt;
  DaoResult<DaoDatabase> held = DaoDatabase::Open(path, {.exclusive = true});
  if (!held) return std::nullopt;
  return std::move(*held);
}

// Reads what the file's units read to load, over the file's one connection
// (opened here when no step before opened it) and in one snapshot. A read
// that fails is left to the unit, which reports why when it loads.
void ReadUnitSettings(UnitFileCheck& file, std::optional<DaoDatabase>& db, bool alone) {
  file.Reads.assign(file.Records.size(), nullptr);
  std::optional<DaoTransaction> snapshot;
  for (std::size_t i = 0; i < file.Records.size(); ++i) {
    const UnitLoadRecord& r = *file.Records[i];
    const UnitTypeDescriptor* type = FindUnitType(r.UnitType);
    if (type == nullptr || type->readSettings == nullptr) continue;
    if (!db) {
      DaoResult<DaoDatabase> opened = DaoDatabase::Open(r.DatabasePath, {.aloneWhenFree = alone});
      if (!opened) return;
      db.emplace(std::move(*opened));
    }
    if (!snapshot) (void)snapshot.emplace(*db).Begin();
    file.Reads[i] = type->readSettings(*db, r.DatabasePath, r.Id);
  }
}

// The type whose exportation folders a unit of `unitType` makes; none for a
// type the program makes no unit of.
std::optional<std::int32_t> FoldersTypeOf(std::int32_t unitType) {
  const UnitTypeDescriptor* type = FindUnitType(unitType);
  if (type == nullptr || type->factory == nullptr) return std::nullopt;
  return type->exportFoldersType.value_or(unitType);
}

// Makes each unit's exportation folders here, off the window's thread: with a
// thousand units, looking at every folder there was a fifth of what a reload
// did on that thread.
void MakeUnitFolders(UnitFileCheck& file, const std::string& exportFolder) {
  file.FoldersMade.assign(file.Records.size(), std::nullopt);
  for (std::size_t i = 0; i < file.Records.size(); ++i) {
    const UnitLoadRecord& r = *file.Records[i];
    if (const std::optional<std::int32_t> type = FoldersTypeOf(r.UnitType))
      file.FoldersMade[i] = CreateExportationFolders(exportFolder, *type, r.Id);
  }
}

// A unit whose file holds no settings row for it (a repair lost them, or a
// stop cut the file) is loaded and polled all the same: its row is written
// again, as the setup window would, from what the unit list keeps of it, and
// the file owes the restore of its general settings from the server. Gives,
// by unit, whether its row says its data is not synchronised on its own,
// read in the same pass over the table.
std::vector<bool> RecreateLostSettingsRows(UnitFileCheck& file, DaoDatabase& db, const SetupEnvironment& env) {
  std::vector<bool> autoSyncOff(file.Records.size(), false);
  std::vector<std::size_t> lost;
  {
    // One walk over the table's keys and flags, read whole or not at all: a
    // table that cannot be read is the unit's to report when it loads.
    std::map<std::string, bool, std::less<>> offById;
    DaoResult<DaoTableDef> def = db.TableDef("Configurações gerais");
    const bool read =
        def && db.ReadRows(*def, {0, def->FieldIndex("Auto-sincronismo - dados")}, DaoSeek::GreaterEqual, DaoValue(""),
                           [&](const DaoRowView& row) {
                             const DaoValue off = row.Value(1);
                             offById[row.Value(0).AsText()] = !off.IsNull() && !off.AsBool();
                             return true;
                           })
                   .ok();
    for (std::size_t i = 0; read && i < file.Records.size(); ++i) {
      const auto found = offById.find(file.Records[i]->Id);
      if (found == offById.end()) {
        if (i < file.Listed.size() && file.Listed[i] != nullptr) lost.push_back(i);
        continue;
      }
      autoSyncOff[i] = found->second;
    }
  }
  for (const std::size_t i : lost) {
    const UnitLoadRecord& r = *file.Records[i];
    bool fromList = false;
    const DaoStatus s = DaoRunInTransaction(db, [&](DaoDatabase& d) -> DaoStatus {
      DaoResult<bool> written = WriteListedUnitRow(env, *file.Listed[i], r.UnitType, d);
      if (!written) return written.status();
      fromList = *written;
      return DaoStatus::Ok();
    });
    if (!s) {
      file.Lines.push_back(DatabaseErrorText("Não foi possível recriar as configurações da unidade \"" + r.Id + "\" em",
                                             r.DatabasePath, s));
      continue;
    }
    autoSyncOff[i] = AutoSyncDataOff(db, r.Id);
    file.Recreated.push_back({r.UnitType, r.Id, file.Listed[i]->Identification, fromList});
    file.Lines.push_back("A unidade \"" + r.Id + "\" não tinha configurações em " + Quoted(r.DatabasePath) + ": " +
                         SettingsRecreatedText(fromList) + ".");
  }
  return autoSyncOff;
}

// Creates a missing database, and under a full check brings an outdated one
// to its layout, then runs the registrar steps that follow the check and
// reads what the units of a usable file read to load. Each open and close of
// a file creates and removes its log and shared memory beside it, so the
// steps of an ordinary load share one connection. `alone`: no unit is
// loaded, so none has the file open.
void CheckUnitFile(UnitFileCheck& file, const std::map<std::int32_t, DatabaseSchema>& schemas, bool fullCheck,
                   bool alone, const DatabaseProgress& progress, const SetupEnvironment& env) {
  const UpgradeLog log = [&](const std::string& line) { file.Lines.push_back(line); };
  std::optional<DaoDatabase> db;
  bool damaged = false;
  // A file the engine refuses as damaged is checked and repaired as under a
  // full check, whatever the last stop was: a clean stop does not make a
  // file whole that a copy or a disk cut short afterwards.
  if (!fullCheck && !file.Records.empty() && FileExists(file.Records.front()->DatabasePath)) {
    const std::string& path = file.Records.front()->DatabasePath;
    DaoResult<DaoDatabase> opened = DaoDatabase::Open(path, {.aloneWhenFree = alone});
    if (opened) {
      db.emplace(std::move(*opened));
    } else {
      fullCheck = damaged = opened.status().IsUnrecognisedFormat();
    }
  }
  // The steps a full check runs on a registrar's file before its tables: on
  // the file's worker, the first start of a version running them on every file.
  DatabaseRepairedCopyStep onRepairedCopy;
  if (fullCheck && !file.Records.empty() && IsRegistrar(file.Records.front()->UnitType)) {
    const std::string& path = file.Records.front()->DatabasePath;
    const auto runSteps = [&file, &path](const std::string& target) {
      // Named as the user knows the file, not by the repaired copy's work name.
      const auto named = [&](std::string text) {
        if (target == path) return text;
        for (std::size_t at = text.find(target); at != std::string::npos; at = text.find(target, at + path.size()))
          text.replace(at, target.size(), path);
        return text;
      };
      using Step = UpgradeOutcome (*)(const std::string&);
      for (const Step step :
           {static_cast<Step>(&UpgradeRegistrarDatabase), static_cast<Step>(&UpgradeGeneralSettingsTable)}) {
        const UpgradeOutcome out = step(target);
        if (!out.Ok) return named(out.Message.empty() ? "Não foi possível atualizar \"" + target + "\"." : out.Message);
        if (!out.Message.empty()) file.Lines.push_back(named(out.Message));
        file.RepairLostRows = file.RepairLostRows || out.RepairLostRows;
        file.MarksOwed = file.MarksOwed || out.RepairLostRows;
      }
      return std::string();
    };
    if (!damaged && FileExists(path)) {
      const DaoResult<DaoDatabase> probe = DaoDatabase::Open(path, {.verify = true});
      damaged = !probe && probe.status().IsUnrecognisedFormat();
    }
    if (damaged) {
      // Repaired by the check below, which runs the steps on its repaired
      // copy: repaired here, the file would be taken for an outdated one by
      // the tables it lost (a second backup), and an older layout's settings
      // would be read from the backup, the damaged original.
      onRepairedCopy = runSteps;
    } else if (std::string why = runSteps(path); !why.empty()) {
      file.Failure = std::move(why);
      return;
    }
  }
  bool upgraded = false;
  for (const UnitLoadRecord* r : file.Records) {
    const DatabaseOpenResult check = DatabaseOpenOrCreate(r->DatabasePath, schemas.at(r->UnitType), fullCheck, progress,
                                                          r->Id, std::exchange(onRepairedCopy, {}));
    if (!check.Ok) {
      file.Failure = check.Message.empty() ? "Não foi possível abrir o banco de dados \"" + r->DatabasePath + "\"."
                                           : check.Message;
      return;
    }
    if (!check.Message.empty()) file.Lines.push_back(check.Message);
    file.RepairLostRows = file.RepairLostRows || check.RepairLoss.LostData();
    file.MarksOwed = file.MarksOwed || (check.RepairLoss.LostData() && !check.LossMarked);
    file.Upgraded = file.Upgraded || !check.UpgradeBackup.empty();
    AddTablesLost(check, file.LostTables);
    if (!IsRegistrar(r->UnitType)) continue;
    if (check.OldContent) ConvertMeterSettings(r->DatabasePath, *check.OldContent, log);
    if (upgraded) continue;
    upgraded = true;
    if (!fullCheck && !db) db = OpenAlone(r->DatabasePath, alone);
    const UpgradeOutcome out =
        fullCheck ? UpgradeSettingsTags(r->DatabasePath) : UpgradeRegistrarOnLoad(r->DatabasePath, db);
    if (!out.Ok) {
      file.Failure = out.Message;
      return;
    }
    if (!out.Message.empty()) file.Lines.push_back(out.Message);
    file.RepairLostRows = file.RepairLostRows || out.RepairLostRows;
    file.MarksOwed = file.MarksOwed || out.RepairLostRows;
  }
  // The marks that survived a repair still describe the rows it lost: a unit
  // reading its device again would find them equal and store nothing. A
  // repaired copy that replaced the file carried its own.
  if (file.MarksOwed) {
    db.reset();
    const UnitLoadRecord& r = *file.Records.front();
    DaoStatus s = DatabaseSynchronizeAfterRepair(r.DatabasePath, schemas.at(r.UnitType), progress, file.LostTables,
                                                 GeneralSettingsLost(file.LostTables));
    if (!s) file.Lines.push_back(DatabaseErrorText("Não foi possível sincronizar o banco de dados", r.DatabasePath, s));
  }
  // A file of the last layout that still keeps periods held for the server
  // after a repair owes the server a restore instead.
  if (!file.Records.empty()) {
    const std::string& path = file.Records.front()->DatabasePath;
    if (!db) {
      DaoResult<DaoDatabase> opened = DaoDatabase::Open(path, {.aloneWhenFree = alone});
      if (opened) db.emplace(std::move(*opened));
    }
    if (db) {
      const DaoResult<bool> converted = ConvertHeldPeriods(*db);
      if (converted && *converted)
        file.Lines.push_back("O banco de dados " + Quoted(path) +
                             " guardava períodos retidos de um reparo: o que o servidor guarda desta unidade volta "
                             "ao arquivo antes de qualquer envio.");
      else if (!converted)
        file.Lines.push_back(
            DatabaseErrorText("Não foi possível converter os períodos retidos de", path, converted.status()));
    }
  }
  std::vector<bool> autoSyncOff;
  if (db) autoSyncOff = RecreateLostSettingsRows(file, *db, env);
  ReadUnitSettings(file, db, alone);
  MakeUnitFolders(file, env.ExportFolder);
  file.ReadAgain = file.RepairLostRows;
  // What the box says of the restore the file owes or did.
  if (!file.Records.empty()) {
    if (!db) {
      DaoResult<DaoDatabase> opened = DaoDatabase::Open(file.Records.front()->DatabasePath, {.aloneWhenFree = alone});
      if (opened) db.emplace(std::move(*opened));
    }
    if (db) {
      std::vector<std::string> ids;
      for (const UnitLoadRecord* r : file.Records) ids.push_back(r->Id);
      std::vector<UnitRestore> units;
      DaoResult<FileRestore> f = ReadFileRestore(*db, ids, units);
      if (f) file.Restore = *f;
      file.RestoresRead = f.ok();
      // A reading again that a stop cut short is asked once more.
      file.ReadAgain = file.ReadAgain || (f && f->ReadAgain);
      // A repair a stop kept from being told is told now, as this load's.
      if (!file.Restore.RepairUntold.empty() && !file.RepairLostRows) {
        file.Lines.push_back(file.Restore.RepairUntold);
        file.RepairLostRows = true;
        file.ReadAgain = true;
      }
      for (std::size_t k = 0; f && k < file.Records.size(); ++k) {
        UnitRestore& u = units[k];
        // What an earlier restore held back goes along: the unit reads nothing itself.
        DaoResult<std::vector<UnreadPeriods>> unread = ReadUnreadPeriods(*db, file.Records[k]->Id);
        if (unread) {
          u.Unread = std::move(*unread);
          u.UnreadRead = true;
        }
        file.UnitRestores.push_back(std::move(u));
        file.RestoresRead = file.RestoresRead && unread.ok();
      }
      if (file.Restore.Pending) {
        for (std::size_t i = 0; i < file.Records.size(); ++i)
          file.AutoSyncOff.push_back(i < autoSyncOff.size() ? autoSyncOff[i]
                                                            : AutoSyncDataOff(*db, file.Records[i]->Id));
      }
    }
  }
}

// What the box and the log say of one unit's restore.
struct RestoreNoteContext {
  std::string UnitId;
  bool RepairedNow = false;  // the loss was met by this load
  bool WebExchange = true;   // the unit's type exchanges with the server
  bool ServerConfigured = true;
  bool AutoSyncOff = false;
};
struct RestoreNoteText {
  std::string Text;  // empty: nothing to say
  bool Box = false;  // in the box; otherwise in the log alone
  bool Warns = false;
  bool TellsDone = false;  // says what came back: said once
  std::string ToldReason;  // why it waits, said now: said again only when it changes
};

RestoreNoteText RestoreNote(const FileRestore& file, const UnitRestore& unit, const RestoreNoteContext& context) {
  RestoreNoteText note;
  if (!file.Pending) return note;
  const std::vector<std::string> lost = LostOfUnit(file.Lost, context.UnitId);
  std::string lostText;
  if (!lost.empty()) {
    lostText = " (";
    for (std::size_t i = 0; i < lost.size(); ++i) lostText += (i ? ", " : "") + Quoted(lost[i]);
    lostText += ")";
  }
  std::string loss;
  if (context.RepairedNow && file.Cause == RestoreCause::SettingsLost) {
    // A row deleted or never written: nothing was repaired.
    loss = "configurações perdidas";
  } else if (context.RepairedNow && file.Cause != RestoreCause::NewFile) {
    loss = (file.Cause == RestoreCause::UpgradeLoss ? "a atualização do banco de dados perdeu dados"
                                                    : "o reparo perdeu dados") +
           lostText;
  }
  // A repair made while the program ran was said on screen, never in this
  // box: the first note of its restore (what came back, or why it waits)
  // says it. A start's repair said it in its own box, with why it waited.
  const std::string repairedEarlier =
      !context.RepairedNow && file.Cause == RestoreCause::Repair && unit.ToldWhy.empty()
          ? "o banco de dados estava danificado e foi reparado com perda de dados" + lostText + "; "
          : std::string();
  // A unit that never exchanges with the server has nothing to take back:
  // the loss is said once, when it is met.
  if (!context.WebExchange) {
    if (!loss.empty()) {
      note.Text = loss + ".";
      note.Warns = note.Box = true;
    }
    return note;
  }
  if (unit.Done) {
    if (unit.Told) return note;
    note.TellsDone = true;
    // What the restore could not read back stays untouched on the server.
    if (!unit.NotRun.empty()) {
      note.Text = repairedEarlier + RestoredText(unit.Restored) + "; " + unit.NotRun +
                  "; nada desses períodos é enviado nem excluído no servidor, e o que é novo continua subindo.";
      note.Box = note.Warns = true;
      return note;
    }
    // A new file for a unit the server did not know: nothing to say.
    if (file.Cause == RestoreCause::NewFile && !unit.Restored.Any()) return note;
    note.Text = repairedEarlier + RestoredText(unit.Restored) + "; os dados desta unidade estão completos de novo.";
    note.Box = true;
    return note;
  }
  if (file.Cause == RestoreCause::NewFile && loss.empty()) return note;
  // Why the restore has not run: what keeps it from running stays until a
  // person changes it, and is said once until it changes.
  std::string why = !context.ServerConfigured ? "nenhum servidor está configurado"
                    : context.AutoSyncOff     ? "a sincronização automática dos dados desta unidade está desligada"
                    : !unit.NotRun.empty()    ? unit.NotRun
                                              : "o servidor não foi alcançado desde a perda";
  if (!loss.empty()) {
    note.Text = loss + "; o que o servidor guarda desta unidade volta ao arquivo antes de qualquer envio.";
    if (!context.ServerConfigured || context.AutoSyncOff || !unit.NotRun.empty())
      note.Text += " A restauração espera: " + why + ".";
  } else {
    note.Text = repairedEarlier + "a restauração do servidor ainda não foi feita (" + why +
                "); nada desta unidade é enviado ao servidor até lá.";
  }
  note.Warns = true;
  note.Box = !loss.empty() || unit.ToldWhy != why;
  if (note.Box) note.ToldReason = why;
  return note;
}

// The latest progress line of the check's workers, until the thread of the
// windows draws it.
class ProgressRelay {
 public:
  DatabaseProgress Reporter() {
    return [this](const std::string& line) {
      const std::lock_guard lock(m_);
      shown_ = line;
    };
  }
  void Draw(const DatabaseProgress& progress) {
    std::optional<std::string> line;
    {
      const std::lock_guard lock(m_);
      line.swap(shown_);
    }
    if (line && progress) progress(*line);
  }

 private:
  std::mutex m_;
  std::optional<std::string> shown_;
};

// Begins the check of the files on worker threads, each file on one. What
// it works on must outlive the run.
WorkerRun BeginCheckUnitFiles(std::vector<UnitFileCheck>& files,
                              const std::map<std::int32_t, DatabaseSchema>& schemas, bool fullCheck, bool alone,
                              const DatabaseProgress& report, const SetupEnvironment& env) {
  return WorkerRun(files.size(), [&files, &schemas, fullCheck, alone, report, &env](std::size_t i) {
    const DaoLockWait mayWait;  // a brief hold by another program is waited out
    CheckUnitFile(files[i], schemas, fullCheck, alone, report, env);
    return true;
  });
}

}  // namespace

// ---------------------------------------------------------------------------

std::string RepairedWithLossText(const std::vector<std::string>& named) {
  if (named.empty()) return {};
  constexpr std::size_t kListed = 10;
  std::string text = named.size() == 1
                         ? "O banco de dados abaixo estava danificado e foi reparado com perda de dados:\r\n"
                         : "Os bancos de dados abaixo estavam danificados e foram reparados com perda de dados:\r\n";
  for (std::size_t i = 0; i < named.size() && i < kListed; ++i) text += "\r\n" + named[i] + ".";
  if (named.size() > kListed) text += "\r\n... e mais " + std::to_string(named.size() - kListed) + ".";
  return text + "\r\n";
}

std::string LoadReportText(const std::vector<std::string>& repairedWithLoss,
                           const std::vector<std::string>& restoreNotes, const std::vector<std::string>& refusedFiles) {
  const std::vector<UnitLoadFailure>& failures = UnitLoadFailures();
  std::string text;
  if (!failures.empty()) {
    constexpr std::size_t kListed = 10;
    text = failures.size() == 1 ? "A unidade abaixo não foi carregada; as demais foram carregadas:\r\n"
                                : "As unidades abaixo não foram carregadas; as demais foram carregadas:\r\n";
    for (std::size_t i = 0; i < failures.size() && i < kListed; ++i) {
      const UnitLoadFailure& f = failures[i];
      text += "\r\n" + UnitNamedText(f.UnitType, f.Id, f.Identification) + ": " + f.Reason + ".";
    }
    if (failures.size() > kListed) text += "\r\n... e mais " + std::to_string(failures.size() - kListed) + ".";
    text += "\r\n\r\nCorrija ou exclua essas unidades em Configurações > Unidades.\r\n";
    const auto lost = [](const UnitLoadFailure& f) {
      return f.Reason == kNoSettingsRowText || f.Reason.rfind(kSettingsUnreadableText, 0) == 0;
    };
    if (std::any_of(failures.begin(), failures.end(), lost))
      text +=
          "Uma unidade sem configurações aparece lá com o nome e a conexão que a lista de unidades guarda "
          "dela; Salvar as recria.\r\n";
  }
  if (const std::vector<UnitSettingsRecreated>& recreated = UnitsSettingsRecreated(); !recreated.empty()) {
    text +=
        (text.empty() ? "" : "\r\n") +
        std::string(recreated.size() == 1 ? "A unidade abaixo perdeu suas configurações e foi carregada:\r\n"
                                          : "As unidades abaixo perderam suas configurações e foram carregadas:\r\n");
    for (const UnitSettingsRecreated& u : recreated)
      text +=
          "\r\n" + UnitNamedText(u.UnitType, u.Id, u.Identification) + ": " + SettingsRecreatedText(u.FromList) + ".";
    text += "\r\n\r\nConfira-as em Configurações > Unidades.\r\n";
  }
  if (const std::string repaired = RepairedWithLossText(repairedWithLoss); !repaired.empty())
    text += (text.empty() ? "" : "\r\n") + repaired;
  if (!restoreNotes.empty()) {
    text += (text.empty() ? "" : "\r\n") + std::string("Restauração do servidor:\r\n");
    for (const std::string& note : restoreNotes) text += "\r\n" + note;
    text += "\r\n";
  }
  if (!refusedFiles.empty()) {
    text += (text.empty() ? "" : "\r\n") + std::string("Arquivos não abertos:\r\n");
    for (const std::string& refused : refusedFiles) text += "\r\n" + refused;
    text += "\r\n";
  }
  return text;
}

std::function<void()> frmLoadSettings::ReportShown() const {
  return [told = repairsTold_] {
    for (const std::pair<std::string, std::string>& repair : told) {
      // A repair met since keeps its own line, told by its own box.
      if (DaoResult<DaoDatabase> db = DaoDatabase::Open(repair.first))
        (void)DaoRunInTransaction(*db, [&](DaoDatabase& d) { return EndRepairUntold(d, repair.second); });
    }
  };
}

bool frmLoadSettings::ReportWarns() const {
  return !UnitLoadFailures().empty() || !UnitsSettingsRecreated().empty() || !repairedWithLoss_.empty() ||
         !refusedFiles_.empty() || restoreWarns_;
}

void FormCollection::Add(const std::string& key, IReloadableWindow_* window) {
  if (window) items_.emplace_back(key, window);
}

IReloadableWindow_* FormCollection::Find(const std::string& key) const {
  for (const auto& [k, w] : items_) {
    if (k == key) return w;
  }
  return nullptr;
}

void FormCollection::Remove(IReloadableWindow_* window) {
  std::erase_if(items_, [window](const auto& item) { return item.second == window; });
}

LoadedObjects::LoadedObjects() = default;

LoadedObjects::~LoadedObjects() {
  if (providerOwner == this) {
    SetLoadedUnitsProvider({});
    providerOwner = nullptr;
  }
  for (auto& unit : Units) unit->Terminate();
  if (GlobalWebManager) GlobalWebManager->Terminate();
  GlobalWebManager.reset();
  Units.clear();
  for (auto& facility : Facilities) facility->Terminate();
}

std::vector<Unit_*> LoadedObjects::UnitPointers() const {
  std::vector<Unit_*> out;
  out.reserve(Units.size());
  for (const auto& unit : Units) out.push_back(unit.get());
  return out;
}

LoadedObjects& ProgramObjects() {
  static LoadedObjects objects;
  return objects;
}

// ---------------------------------------------------------------------------

frmLoadSettings::frmLoadSettings(LoadedObjects& objects, LoaderShell shell)
    : objects_(objects), shell_(std::move(shell)) {}

std::string frmLoadSettings::Folder() const { return shell_.DataFolder.empty() ? DataFolder() : shell_.DataFolder; }

void frmLoadSettings::Log(const std::string& line) {
  logged_ = true;
  LogQuietly(line);
}

void frmLoadSettings::LogQuietly(const std::string& line) {
  if (shell_.Log) {
    shell_.Log(line);
  } else {
    WriteLog(line);
  }
}

void frmLoadSettings::Pump() {
  if (shell_.ProcessEvents) {
    shell_.ProcessEvents();
  } else if (QCoreApplication::instance()) {
    // Timers and painting only: a click must not start another load or reach
    // a list being rebuilt.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// A load whose settings database has been read: its lists, and the check of
// its unit files, under way or done.
struct frmLoadSettings::PendingLoad {
  // Check: the unit files are checked; Failed: the settings database could
  // not be used; WithoutLists: its name was refused, and a start goes on
  // without what it lists.
  // Left: a quit ended the wait for the check, which may still be working
  // on what the load holds.
  enum class Outcome { Check, Failed, WithoutLists, Left };
  Outcome outcome = Outcome::Check;
  bool fullCheck = false;
  std::string folder;
  SetupEnvironment env;
  std::vector<UnitLoadRecord> records;
  // What the list keeps of each record's unit, by record.
  std::vector<std::optional<ListedUnit>> listed;
  std::map<std::string, std::string> failedFiles;  // path, why
  std::vector<std::int32_t> facilities;
  std::vector<std::int32_t> groups;
  std::map<std::int32_t, DatabaseSchema> schemas;
  std::vector<UnitFileCheck> files;
  ProgressRelay relay;
  // The check of the files; last, as it ends before what it works on goes.
  std::optional<WorkerRun> check;
};

frmLoadSettings::~frmLoadSettings() {
  // A check begun and never ended (a quit came before the load's step): in a
  // process that is quitting it is left with what it works on, blocked on a
  // file or not; otherwise its end finishes what it took.
  if (!pending_ || !pending_->check || QuitState == 0) return;
  try {
    if (!pending_->check->Wait({}, [] { return true; })) (void)pending_.release();
  } catch (...) {
    // What the check found, a failure included, goes unread with the load.
  }
}

void frmLoadSettings::FailFile(PendingLoad& load, const std::string& path, const std::string& why) {
  if (load.failedFiles.emplace(path, why).second) Log(why);
}

void frmLoadSettings::RepairedLoss(const UnitLoadRecord& r) {
  if (!readAgain_.insert(r.DatabasePath).second) return;
  repairedWithLoss_.push_back(UnitNamedText(r.UnitType, r.Id, r.Identification) + ": " + Quoted(r.DatabasePath));
}

namespace {

// Marks a load as running while it lives.
class Loading {
 public:
  explicit Loading(bool& flag) : flag_(flag) { flag_ = true; }
  ~Loading() { flag_ = false; }
  Loading(const Loading&) = delete;
  Loading& operator=(const Loading&) = delete;

 private:
  bool& flag_;
};

}  // namespace

bool frmLoadSettings::LoadDatabases(bool FullCheck, const DatabaseProgress& PicBoxProgress, bool& LogFileUpdated) {
  if (loading_) return false;
  const Loading running(loading_);
  std::unique_ptr<PendingLoad> load = std::move(pending_);
  if (!load) {
    load = std::make_unique<PendingLoad>();
    load->fullCheck = FullCheck;
    BeginLoad(*load, PicBoxProgress);
  }
  const bool result = EndLoad(*load, PicBoxProgress);
  // The process is quitting: a check left working keeps what it works on.
  if (load->outcome == PendingLoad::Outcome::Left) (void)load.release();
  if (logged_) LogFileUpdated = true;
  return result;
}

bool frmLoadSettings::BeginLoadDatabases(bool FullCheck, const DatabaseProgress& PicBoxProgress) {
  if (loading_ || pending_) return false;
  const Loading running(loading_);
  auto load = std::make_unique<PendingLoad>();
  load->fullCheck = FullCheck;
  BeginLoad(*load, PicBoxProgress);
  pending_ = std::move(load);
  return true;
}

void frmLoadSettings::BeginLoad(PendingLoad& load, const DatabaseProgress& PicBoxProgress) {
  const bool FullCheck = load.fullCheck;
  fatal_.clear();
  checkFailures_.clear();
  repairedWithLoss_.clear();
  restoreNotes_.clear();
  restoreWarns_ = false;
  refusedFiles_.clear();
  repairsTold_.clear();
  readAgain_.clear();
  logged_ = false;

  if (FullCheck && PicBoxProgress) PicBoxProgress("Verificando bancos de dados ...");
  if (shell_.DeleteLog) {
    shell_.DeleteLog();
  } else {
    (void)DeleteLogFile();
  }
  load.folder = Folder();
  const std::string& folder = load.folder;
  const std::string settingsPath = folder + kSettingsDatabaseFileName;
  const DatabaseSchema settingsSchema = GetSettingsDatabaseSchema();

  // A name planted in the settings file's place is neither opened nor
  // replaced. A start goes on without what the file lists, and says why; a
  // reload keeps the units it has.
  if (const DaoStatus refused = DaoCheckNames(settingsPath); !refused) {
    Log(refused.description());
    const bool reload = !objects_.Units.empty();
    refusedFiles_.push_back(
        refused.description() +
        (reload ? "" : " O Sistema foi iniciado sem as unidades, instalações e grupos que ele lista."));
    load.outcome = reload ? PendingLoad::Outcome::Failed : PendingLoad::Outcome::WithoutLists;
    return;
  }

  // Older layouts named the unit tables "Unidades " and the type.
  if (FileExists(settingsPath)) {
    if (DaoResult<DaoDatabase> db = DaoDatabase::Open(settingsPath)) {
      if (DaoResult<std::vector<std::string>> names = db->TableNames()) {
        for (const std::string& name : *names) {
          if (StartsWith(name, kUnitTables) && !StartsWith(name, kRemoteTables) && !StartsWith(name, kVirtualTables))
            (void)db->RenameTable(name, std::string(kRemoteTables) + name.substr(kUnitTables.size()));
        }
      }
    }
  }

  {
    const DatabaseOpenResult check = DatabaseOpenOrCreate(settingsPath, settingsSchema, FullCheck, PicBoxProgress);
    if (!check.Message.empty()) Log(check.Message);
    if (check.RepairLoss.LostData()) repairedWithLoss_.push_back(Quoted(settingsPath));
    if (!check.Ok) {
      load.outcome = PendingLoad::Outcome::Failed;
      return;
    }
  }
  DatabaseRepairResult opened = DatabaseRepair(settingsPath);
  if (!opened.Message.empty()) Log(opened.Message);
  if (opened.RepairLoss.LostData()) repairedWithLoss_.push_back(Quoted(settingsPath));
  if (!opened.Ok) {
    fatal_ = opened.FatalMessage;
    Log("Não foi possível abrir o banco de dados \"" + settingsPath + "\".");
    load.outcome = PendingLoad::Outcome::Failed;
    return;
  }
  DaoDatabase& settings = opened.Database;

  // The unit tables, in the order of the settings layout.
  std::vector<UnitLoadRecord>& records = load.records;
  records.reserve(1000);
  std::vector<std::optional<ListedUnit>>& listed = load.listed;
  listed.reserve(1000);
  std::set<std::string> upgraded;
  const std::map<std::string, std::int32_t> tables = TablesByName();
  load.env = SetupEnvironment{folder, ExportFolder(), {}, {}};
  const SetupEnvironment& env = load.env;
  const auto upgradeOnce = [&](const std::string& path, const char* step, auto&& run) {
    if (load.failedFiles.count(path) || !upgraded.insert(path + '\n' + step).second) return;
    const UpgradeOutcome out = run();
    if (!out.Ok) {
      FailFile(load, path, out.Message);
    } else if (!out.Message.empty()) {
      Log(out.Message);
    }
  };

  for (const DatabaseTableSchema& table : settingsSchema) {
    if (!StartsWith(table.TableName, kUnitTables)) continue;
    const bool vexorTable = table.TableName == kVexorTable;
    const bool virtualTable = table.TableName == kVirtualTable;
    std::int32_t tableType = 0;
    if (!vexorTable && !virtualTable) {
      const auto it = tables.find(table.TableName);
      if (it == tables.end()) continue;
      tableType = it->second;
    }
    DaoResult<DaoRecordset> rs = OpenTable(settings, table.TableName);
    if (!rs) {
      Log("Não foi possível ler a tabela \"" + table.TableName + "\" de \"" + settingsPath + "\".");
      continue;
    }
    for (DaoStatus s; !rs->Eof(); s = rs->MoveNext()) {
      if (!s) {
        Log(DatabaseErrorText("Não foi possível ler a tabela \"" + table.TableName + "\" de", settingsPath, s));
        break;
      }
      const RowReader row(*rs);
      const std::string storedId = row.Text("Id");
      UnitLoadRecord r;
      // The name the unit list shows, kept there at every Salvar.
      r.Identification = row.Text("Identificação");
      std::optional<std::string> path;
      if (vexorTable) {
        r.UnitType = ResolveVexorType(storedId, row.Long("Tipo"), env);
        if (!IsVexorFamily(r.UnitType)) continue;
        r.Id = IsRegistrar(r.UnitType) ? storedId : LastChars("000000" + storedId, 6);
        r.Context = IsRegistrar(r.UnitType) ? (row.Long("Contexto") & 240) : 0;
        path = GetUnitDatabaseName(folder, r.UnitType, r.Id);
      } else if (virtualTable) {
        r.UnitType = kUnitTypeVirtual;
        r.Id = storedId;
        if (GetUnitDatabaseName(folder, r.UnitType, r.Id)) path = folder + UnitDatabaseFileName(r.UnitType, r.Id);
      } else {
        r.UnitType = tableType;
        r.Id = tableType == kUnitTypeFidelio ? LastChars("000000" + storedId, 6) : storedId;
        r.Context = row.Long("Contexto") & 0xFF;
        path = GetUnitDatabaseName(folder, r.UnitType, r.Id);
        // No registrar serial is kept for these meters yet; one that is
        // stored is taken when it has the form of a registrar meter's Id.
        // The ABB IDM96 belongs to the first meter of the registrar whose
        // serial its row keeps; a row saved before it kept one, to the
        // registrar of its own Id.
        if (r.UnitType == kUnitTypeABBIDM96) {
          const std::int32_t serial = row.Long("Número de série");
          r.MasterId = serial > 0 ? RegistrarMasterId(serial) : r.Id + "-1";
        } else if (!HasMasterId(r.UnitType) && r.UnitType >= 10 && r.UnitType <= 61) {
          const std::string master = row.Text("Id master");
          if (IsValidUnitId(0, master)) r.MasterId = master;
        }
      }
      if (!path) {
        Log("Id \"" + storedId + "\" inválido em \"" + table.TableName + "\": a unidade não foi carregada.");
        continue;
      }
      r.DatabasePath = *path;
      // A registrar's file has its full-check steps on the check's workers.
      if (r.UnitType == kUnitTypeFidelio && FullCheck) {
        upgradeOnce(r.DatabasePath, "hotel", [&] {
          UpgradeOutcome out =
              ConvertHotelDatabaseKey(r.DatabasePath, r.Id, PicBoxProgress, [&](const std::string& l) { Log(l); });
          if (out.RepairLostRows) RepairedLoss(r);
          return out;
        });
      } else if (r.UnitType == kUnitTypeVirtual) {
        upgradeOnce(r.DatabasePath, "general", [&] { return UpgradeGeneralSettingsTable(r.DatabasePath); });
      }
      if (virtualTable) {
        listed.emplace_back();
      } else {
        listed.emplace_back(ReadListedUnit(vexorTable ? 0 : tableType, row));
      }
      records.push_back(std::move(r));
    }
  }

  const auto readIds = [&](const char* name) {
    std::vector<std::int32_t> ids;
    ids.reserve(100);
    DaoResult<DaoRecordset> rs = OpenTable(settings, name);
    if (!rs) return ids;
    for (; !rs->Eof(); (void)rs->MoveNext()) ids.push_back(RowReader(*rs).Long("Id"));
    return ids;
  };
  load.facilities = readIds("Instalações");
  load.groups = readIds("Grupos");
  settings.Close();

  // Every unit database, each file on one worker with its own connections;
  // what they report goes to the log in the order of the records.
  std::map<std::int32_t, DatabaseSchema>& schemas = load.schemas;
  std::vector<UnitFileCheck>& files = load.files;
  {
    std::map<std::string, std::size_t> fileOf;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const UnitLoadRecord& r = records[i];
      if (load.failedFiles.count(r.DatabasePath)) continue;
      if (!schemas.count(r.UnitType)) schemas.emplace(r.UnitType, GetUnitDatabaseSchema(r.UnitType));
      const auto [at, added] = fileOf.emplace(r.DatabasePath, files.size());
      if (added) files.emplace_back();
      files[at->second].Records.push_back(&r);
      files[at->second].Listed.push_back(listed[i] ? &*listed[i] : nullptr);
      // Repaired by a step before the check: its marks are rebuilt there.
      if (readAgain_.count(r.DatabasePath)) files[at->second].RepairLostRows = files[at->second].MarksOwed = true;
    }
  }
  schemaRequests_ = static_cast<std::int32_t>(schemas.size());
  // Begun now, and waited for when the load ends: the caller's windows may
  // go on meanwhile, as nothing the check works on is theirs before then.
  load.check.emplace(BeginCheckUnitFiles(files, schemas, FullCheck, objects_.Units.empty(),
                                         PicBoxProgress ? load.relay.Reporter() : DatabaseProgress{}, load.env));
}

bool frmLoadSettings::EndLoad(PendingLoad& load, const DatabaseProgress& PicBoxProgress) {
  const bool FullCheck = load.fullCheck;
  const std::string& folder = load.folder;
  std::vector<UnitLoadRecord>& records = load.records;
  std::map<std::string, std::string>& failedFiles = load.failedFiles;
  std::vector<UnitFileCheck>& files = load.files;
  switch (load.outcome) {
    case PendingLoad::Outcome::Check: break;
    case PendingLoad::Outcome::Failed:
    case PendingLoad::Outcome::Left: return false;
    case PendingLoad::Outcome::WithoutLists:
      unitRecords_.clear();
      settingsReads_.clear();
      foldersMade_.clear();
      facilityList_.clear();
      groupList_.clear();
      LoadUnits();
      LoadFacilities();
      return true;
  }
  // Waited for with the windows alive, drawing what the check reports. A
  // quit meanwhile ends the start there, even with a check blocked on a file.
  if (load.check && !load.check->Wait(
                        [&] {
                          load.relay.Draw(PicBoxProgress);
                          Pump();
                        },
                        [] { return QuitState != 0; })) {
    load.outcome = PendingLoad::Outcome::Left;
    return false;
  }
  std::vector<UnitSettingsRecreated> recreated;
  const bool serverConfigured = !shell_.WebContext || [&] {
    const WebManagerContext context = shell_.WebContext();
    return !context.ServerUrl || !context.ServerUrl().empty();
  }();
  for (const UnitFileCheck& file : files) {
    recreated.insert(recreated.end(), file.Recreated.begin(), file.Recreated.end());
    for (const std::string& line : file.Lines) Log(line);
    if (!file.Failure.empty()) FailFile(load, file.Records.front()->DatabasePath, file.Failure);
    if (file.RepairLostRows) RepairedLoss(*file.Records.front());
    if (file.ReadAgain && file.Failure.empty()) readAgain_.insert(file.Records.front()->DatabasePath);
    if (!file.Failure.empty()) continue;
    // What was said is kept in the file, so that each thing is said once.
    std::vector<std::pair<const UnitLoadRecord*, RestoreNoteText>> said;
    for (std::size_t k = 0; k < file.UnitRestores.size() && k < file.Records.size(); ++k) {
      const UnitLoadRecord& r = *file.Records[k];
      const UnitTypeDescriptor* type = FindUnitType(r.UnitType);
      RestoreNoteContext context;
      context.UnitId = r.Id;
      context.RepairedNow = file.RepairLostRows || !file.LostTables.empty() || file.Upgraded || !file.Recreated.empty();
      context.WebExchange = type != nullptr && type->webExchange;
      context.ServerConfigured = serverConfigured;
      context.AutoSyncOff = k < file.AutoSyncOff.size() && file.AutoSyncOff[k];
      RestoreNoteText note = RestoreNote(file.Restore, file.UnitRestores[k], context);
      if (!note.Text.empty()) {
        const std::string line = UnitNamedText(r.UnitType, r.Id, r.Identification) + ": " + note.Text;
        if (note.Box) {
          Log("Restauração do servidor: " + line);
          restoreNotes_.push_back(line);
          restoreWarns_ = restoreWarns_ || note.Warns;
        } else {
          LogQuietly("Restauração do servidor: " + line);
        }
      }
      if (note.TellsDone || !note.ToldReason.empty()) said.emplace_back(&r, std::move(note));
    }
    // Said once: the file keeps the repair's line until the box that tells
    // it has been shown (ReportShown), as the log goes at the next load.
    if (!file.Restore.RepairUntold.empty())
      repairsTold_.emplace_back(file.Records.front()->DatabasePath, file.Restore.RepairUntold);
    if (!said.empty()) {
      if (DaoResult<DaoDatabase> db = DaoDatabase::Open(file.Records.front()->DatabasePath)) {
        (void)DaoRunInTransaction(*db, [&](DaoDatabase& d) {
          for (const auto& [r, note] : said) {
            if (note.TellsDone)
              if (DaoStatus s = MarkRestoreTold(d, r->Id); !s) return s;
            if (!note.ToldReason.empty())
              if (DaoStatus s = MarkRestoreWhyTold(d, r->Id, note.ToldReason); !s) return s;
          }
          return DaoStatus::Ok();
        });
      }
    }
  }
  std::vector<std::shared_ptr<const UnitSettingsRead>> reads(records.size());
  std::vector<std::optional<RestoreRead>> restores(records.size());
  std::vector<std::optional<MadeFolders>> folders(records.size());
  for (const UnitFileCheck& file : files) {
    for (std::size_t k = 0; k < file.Reads.size(); ++k)
      reads[static_cast<std::size_t>(file.Records[k] - records.data())] = file.Reads[k];
    for (std::size_t k = 0; k < file.FoldersMade.size(); ++k) {
      const UnitLoadRecord& r = *file.Records[k];
      if (file.FoldersMade[k])
        folders[static_cast<std::size_t>(&r - records.data())] =
            MadeFolders{*FoldersTypeOf(r.UnitType), *file.FoldersMade[k]};
    }
    if (!file.RestoresRead) continue;
    for (std::size_t k = 0; k < file.UnitRestores.size() && k < file.Records.size(); ++k)
      restores[static_cast<std::size_t>(file.Records[k] - records.data())] =
          RestoreRead{file.Restore, file.UnitRestores[k]};
  }
  files.clear();
  std::vector<UnitLoadRecord> usable;
  std::vector<std::shared_ptr<const UnitSettingsRead>> usableReads;
  std::vector<std::optional<RestoreRead>> usableRestores;
  std::vector<std::optional<MadeFolders>> usableFolders;
  usable.reserve(records.size());
  usableReads.reserve(records.size());
  usableRestores.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    UnitLoadRecord& r = records[i];
    if (const auto f = failedFiles.find(r.DatabasePath); f != failedFiles.end()) {
      // A file that failed its check is not opened again for the name.
      checkFailures_.push_back({r.UnitType, r.Id, f->second});
      continue;
    }
    usable.push_back(std::move(r));
    usableReads.push_back(std::move(reads[i]));
    usableRestores.push_back(std::move(restores[i]));
    usableFolders.push_back(folders[i]);
  }

  const DatabaseSchema facilitySchema = GetFacilityDatabaseSchema();
  std::vector<std::int32_t> usableFacilities;
  usableFacilities.reserve(load.facilities.size());
  for (std::int32_t id : load.facilities) {
    Pump();
    const std::string path = FacilityDatabaseName(folder, id);
    if (path.empty()) {
      Log("Id " + std::to_string(id) + " inválido em \"Instalações\": a instalação não foi carregada.");
      continue;
    }
    if (const DaoStatus refused = DaoCheckNames(path); !refused) {
      Log(refused.description());
      refusedFiles_.push_back("Instalação " + std::to_string(id) + ": " + refused.description());
      continue;
    }
    const DatabaseOpenResult check = DatabaseOpenOrCreate(path, facilitySchema, FullCheck, PicBoxProgress);
    if (!check.Message.empty()) Log(check.Message);
    if (check.RepairLoss.LostData())
      repairedWithLoss_.push_back("Instalação " + std::to_string(id) + ": " + Quoted(path));
    if (!check.Ok) {
      if (check.Message.empty()) Log("Não foi possível abrir o banco de dados \"" + path + "\".");
      continue;
    }
    usableFacilities.push_back(id);
  }
  for (std::size_t i = 0; i < load.groups.size(); ++i) Pump();

  if (PicBoxProgress) PicBoxProgress("Carregando bancos de dados ...");
  SetUnitsSettingsRecreated(std::move(recreated));
  unitRecords_ = std::move(usable);
  settingsReads_ = std::move(usableReads);
  restoreReads_ = std::move(usableRestores);
  foldersMade_ = std::move(usableFolders);
  facilityList_ = std::move(usableFacilities);
  groupList_ = std::move(load.groups);
  LoadUnits();
  LoadFacilities();
  return true;
}

void frmLoadSettings::ReleaseUnits() {
  // Nothing may reach an old unit or manager once they are gone: the
  // transports and the shell let go of them first. (The web queue drops a
  // client, and the answer to its request under way, as the client goes.)
  for (auto& unit : objects_.Units) {
    if (shell_.Connections) shell_.Connections->RemoveClient(*unit);
    if (shell_.ReleaseUnit) shell_.ReleaseUnit(*unit);
  }
  for (auto& unit : objects_.Units) unit->Terminate();
  if (objects_.GlobalWebManager) objects_.GlobalWebManager->Terminate();
  objects_.GlobalWebManager.reset();
  objects_.Units.clear();
  objects_.ReadAgainDone.reset();
}

void frmLoadSettings::LoadUnits() {
  // At a reload the units ran on while the check read their files: one that
  // met its file damaged since may have marked a restore after that read, so
  // its successor reads the file itself at its first session.
  std::set<std::string> restoring;
  for (const auto& unit : objects_.Units)
    if (unit->ServerRestoreRunning()) restoring.insert(unit->Key());
  ReleaseUnits();
  objects_.Units.reserve(std::min<std::size_t>(unitRecords_.size(), kMaxLoadedObjects));
  // A virtual unit finds its members, a meter its master, among the units made before it.
  SetLoadedUnitsProvider([objects = &objects_] { return objects->UnitPointers(); });
  providerOwner = &objects_;
  std::vector<UnitLoadFailure> failures = checkFailures_;
  // Where a repair lost rows, one unit of the file reads again all its
  // device still holds: the meters of a registrar share its memory and its
  // file, so one whole reading stores every meter's rows.
  std::map<std::string, Unit_*> readers;
  const auto polled = [](const Unit_& u) { return u.OnLine() && !u.Locked(); };
  const auto failed = [&](const UnitLoadRecord& r, const std::string& why) {
    Log("A unidade \"" + r.Id + "\" do tipo " + std::to_string(r.UnitType) + " não foi carregada: " + why + ".");
    failures.push_back({r.UnitType, r.Id, why, r.Identification.empty() ? StoredIdentification(r) : r.Identification});
  };

  for (std::size_t i = 0; i < unitRecords_.size(); ++i) {
    Pump();
    if (objects_.UnitsCount() >= kMaxLoadedObjects) {
      Log(std::to_string(unitRecords_.size() - i) + " unidades além do limite de " + std::to_string(kMaxLoadedObjects) +
          " não foram carregadas.");
      break;
    }
    const UnitLoadRecord& r = unitRecords_[i];
    std::unique_ptr<Unit_> unit = shell_.CreateUnit ? shell_.CreateUnit(r.UnitType) : CreateUnit(r.UnitType);
    if (!unit) {
      // Never another class in its place.
      failed(r, "o tipo não está disponível nesta versão");
      continue;
    }
    if (i < settingsReads_.size() && settingsReads_[i]) unit->SettingsRead(std::move(settingsReads_[i]));
    if (i < foldersMade_.size() && foldersMade_[i])
      unit->ExportFoldersMade(foldersMade_[i]->Type, r.Id, foldersMade_[i]->Made);
    if (!unit->LoadSettings(r.Id, r.MasterId, static_cast<std::uint8_t>(r.Context & 0xFF))) {
      std::string why = unit->LoadSettingsError();
      if (const auto* vexor = dynamic_cast<const Unit_Vexor*>(unit.get()); vexor && !vexor->LoadSettingsStatus().ok())
        why = std::string(kSettingsUnreadableText) + ": " +
              DatabaseErrorText("erro", r.DatabasePath, vexor->LoadSettingsStatus());
      failed(r, why.empty() ? std::string(kSettingsUnreadableText) : why);
      continue;
    }
    if (i < restoreReads_.size() && restoreReads_[i] && !restoring.count(unit->Key()))
      unit->ServerRestoreRead(restoreReads_[i]->File, restoreReads_[i]->Unit);
    if (shell_.MainEventHandler) unit->EventHandlerAdd(*shell_.MainEventHandler, EventGroupUnit);
    if (readAgain_.count(r.DatabasePath)) {
      Unit_*& reader = readers[r.DatabasePath];
      if (reader == nullptr || (!polled(*reader) && polled(*unit))) reader = unit.get();
    }
    objects_.Units.push_back(std::move(unit));
  }
  // The request kept in the file ends once the reading is stored whole, so
  // that a stop before then asks it again at the next start. One that cannot
  // be ended now stays, and costs one more reading.
  using Reading = std::map<const ObjectEventSource*, std::string>;
  auto reading = std::make_shared<Reading>();
  for (const auto& [path, reader] : readers) {
    reader->MemMassReadAll();
    if (reader->MemMassReadingAll())
      reading->emplace(reader, path);
    else
      (void)EndReadAgain(path);
  }
  if (!reading->empty()) {
    objects_.ReadAgainDone =
        std::make_unique<EventHandler>([reading](ObjectEventSource& source, std::int32_t code, const EventArgs&) {
          if (code != ObjectEventCode::RecordsStored && code != ObjectEventCode::DataStored) return;
          const auto at = reading->find(&source);
          const auto* unit = dynamic_cast<const Unit_*>(&source);
          if (at == reading->end() || unit == nullptr || unit->MemMassReadingAll()) return;
          (void)EndReadAgain(at->second);
          reading->erase(at);
        });
    for (const auto& [path, reader] : readers) {
      if (reading->count(reader)) reader->EventHandlerAdd(*objects_.ReadAgainDone, EventGroupData);
    }
  }
  // Read for this load only: a later one reads afresh.
  settingsReads_.clear();
  restoreReads_.clear();
  readAgain_.clear();
  SetUnitLoadFailures(std::move(failures));
  if (objects_.Units.empty()) return;

  SortByTabIndex(objects_.Units);
  for (std::size_t i = 0; i < objects_.Units.size(); ++i) objects_.Units[i]->TabIndex(static_cast<std::int32_t>(i));

  objects_.GlobalWebManager =
      std::make_unique<WebManager>(shell_.WebContext ? shell_.WebContext() : WebManagerContext{});
  objects_.GlobalWebManager->WebServicesProvider(shell_.WebServices);
  for (auto& unit : objects_.Units) {
    if (auto* client = dynamic_cast<IWebClient_*>(unit.get())) objects_.GlobalWebManager->AddClient(*client);
  }
}

void frmLoadSettings::LoadFacilities() {
  for (auto& facility : objects_.Facilities) facility->Terminate();
  objects_.Facilities.clear();
  const std::string folder = Folder();
  std::vector<Unit_*> units;
  units.reserve(objects_.Units.size());
  for (const auto& unit : objects_.Units) units.push_back(unit.get());
  for (std::size_t i = 0; i < facilityList_.size(); ++i) {
    Pump();
    if (objects_.FacilitiesCount() >= kMaxLoadedObjects) {
      Log(std::to_string(facilityList_.size() - i) + " instalações além do limite de " +
          std::to_string(kMaxLoadedObjects) + " não foram carregadas.");
      break;
    }
    auto facility = std::make_unique<Facility>();
    if (shell_.Facilities) facility->SetServices(shell_.Facilities());
    const bool loaded = facility->LoadSettings(facilityList_[i], folder, units);
    for (const std::string& note : facility->LoadNotes()) {
      Log("Instalação " + std::to_string(facilityList_[i]) + ": " + note);
    }
    if (!loaded) {
      Log("A instalação " + std::to_string(facilityList_[i]) +
          " não foi carregada: suas configurações não puderam ser lidas. " + facility->LoadError());
      continue;
    }
    objects_.Facilities.push_back(std::move(facility));
  }
  SortByTabIndex(objects_.Facilities);
}

// ---------------------------------------------------------------------------

MenusModel frmLoadSettings::BuildMenusModel() {
  MenuSources sources;
  const bool showId = shell_.ShowId ? shell_.ShowId() : AppSettings.ShowIdEnabled;
  for (const auto& unit : objects_.Units) {
    sources.UnitCaptions.push_back(GetUnitMenuCaption(*unit, showId));
    sources.UnitKeys.push_back(unit->Key());
  }
  for (const auto& facility : objects_.Facilities) sources.FacilityCaptions.push_back(facility->Identification());

  const std::string settingsPath = Folder() + kSettingsDatabaseFileName;
  if (DaoResult<DaoDatabase> db = DaoDatabase::Open(settingsPath, {.readOnly = true})) {
    if (DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações"); rs && !rs->Eof()) {
      const RowReader row(*rs);
      const char* kinds[3] = {"Menu Unidades", "Menu Instalações", "Menu Grupos"};
      for (int k = 0; k < 3; ++k) {
        sources.Flags.Default[k] = row.Bool(std::string(kinds[k]) + " - padrão");
        sources.Flags.Custom[k] = row.Bool(std::string(kinds[k]) + " - personalizado");
      }
    }
    const char* tables[3] = {"Menu Unidades", "Menu Instalações", "Menu Grupos"};
    for (int k = 0; k < 3; ++k) {
      if (!sources.Flags.Custom[k]) continue;
      DaoResult<DaoRecordset> rs = OpenTable(*db, tables[k]);
      if (!rs) continue;
      for (; !rs->Eof(); (void)rs->MoveNext()) {
        CustomMenuRow row;
        const auto field = [&](int i) {
          DaoResult<DaoValue> v = rs->Field(i);
          return v ? v->AsText() : std::string();
        };
        row.Path = field(0);
        row.Label = field(1);
        row.Target = field(2);
        sources.CustomRows[k].push_back(std::move(row));
      }
    }
  }
  std::vector<std::string> skipped;
  MenusModel model = BuildMenus(sources, &skipped);
  for (const std::string& line : skipped) Log(line);
  return model;
}

void frmLoadSettings::LoadMenus(IMenuSink_& sink) {
  const MenusModel model = BuildMenusModel();
  sink.ApplyMenus(model);
  objects_.UnitForms.Clear();
  objects_.FacilityForms.Clear();
  objects_.GroupForms.Clear();
}

void frmLoadSettings::ReloadAllSettings(IMenuSink_& sink, const ReloadShell& reload) {
  if (reload.ShowPanel) reload.ShowPanel();

  // Windows are bound by Key: Ids repeat across types (hotel and HX "000017").
  std::vector<std::pair<IReloadableWindow_*, std::string>> unitWindows;
  for (const auto& [key, window] : objects_.UnitForms.Items()) {
    const std::int32_t i = window->FormIndex();
    unitWindows.emplace_back(window, i >= 0 && i < objects_.UnitsCount() ? objects_.Units[i]->Key() : std::string());
  }
  std::vector<std::pair<IReloadableWindow_*, std::string>> facilityWindows;
  for (const auto& [key, window] : objects_.FacilityForms.Items()) {
    const std::int32_t i = window->FormIndex();
    facilityWindows.emplace_back(
        window, i >= 0 && i < objects_.FacilitiesCount() ? objects_.Facilities[i]->Id() : std::string());
  }

  if (reload.LoadAppSettings) {
    reload.LoadAppSettings();
  } else {
    vexor::LoadAppSettings();
  }
  bool logged = false;
  if (!LoadDatabases(false, {}, logged) && reload.Message) {
    std::string text = "Não foi possível recarregar as configurações; as unidades anteriores foram mantidas.";
    if (!fatal_.empty()) text += "\r\n\r\n" + fatal_;
    for (const std::string& refused : refusedFiles_) text += "\r\n\r\n" + refused;
    reload.Message(text);
  } else if (const std::string report = LoadReportText(repairedWithLoss_, restoreNotes_, refusedFiles_);
             !report.empty() && reload.LoadReport) {
    // The units a Salvar kept that did not load, and a file damaged since the
    // last load, are told as at a start.
    reload.LoadReport(report, ReportWarns(), ReportShown());
  }
  LoadMenus(sink);

  // A window open before the reload follows its unit or facility to the new
  // index (the last one of that key wins); one whose object is gone closes.
  const auto reattach = [](const auto& windows, std::int32_t count, const auto& keyAt, auto& forms) {
    for (const auto& [window, key] : windows) {
      std::int32_t found = -1;
      for (std::int32_t j = count - 1; j >= 0 && !key.empty(); --j) {
        if (keyAt(j) == key) {
          found = j;
          break;
        }
      }
      if (found < 0) {
        window->Close();
        continue;
      }
      window->FormIndex(found);
      window->Reload();
      forms.Add(DecimalText(static_cast<std::size_t>(found)), window);
    }
  };
  reattach(
      unitWindows, objects_.UnitsCount(), [&](std::int32_t j) { return objects_.Units[j]->Key(); }, objects_.UnitForms);
  reattach(
      facilityWindows, objects_.FacilitiesCount(), [&](std::int32_t j) { return objects_.Facilities[j]->Id(); },
      objects_.FacilityForms);

  if (reload.OperationPanel) {
    if (IReloadableWindow_* panel = reload.OperationPanel()) {
      if (objects_.UnitsCount() < 1) {
        panel->Close();
      } else {
        panel->Reload();
      }
    }
  }
  if (reload.UpdateToolbarButtons) reload.UpdateToolbarButtons();
  if (reload.ClosePanel) reload.ClosePanel();
}

}  // namespace vexor
