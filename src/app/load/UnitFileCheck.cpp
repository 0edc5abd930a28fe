// The unit files' check runs on workers apart from the load's order, which only waits for it.
#include "app/load/UnitFileCheck.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/load/UnitCheckMemo.h"
#include "app/load/UnitDatabaseUpgrades.h"
#include "platform/DaoLocks.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modUnit.h"

namespace vexor {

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

// The type whose exportation folders a unit of `unitType` makes; none for a
// type the program makes no unit of.
std::optional<std::int32_t> FoldersTypeOf(std::int32_t unitType) {
  const UnitTypeDescriptor* type = FindUnitType(unitType);
  if (type == nullptr || type->factory == nullptr) return std::nullopt;
  return type->exportFoldersType.value_or(unitType);
}

namespace {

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

// Makes each unit's exportation folders here, off the window's thread: with a
// thousand units, looking at every folder there was a fifth of what a reload
// did on that thread.
// The exportation folder itself is reached once for all of them.
void MakeUnitFolders(UnitFileCheck& file, const OpenFolder& root, const std::string& exportFolder) {
  file.FoldersMade.assign(file.Records.size(), std::nullopt);
  for (std::size_t i = 0; i < file.Records.size(); ++i) {
    const UnitLoadRecord& r = *file.Records[i];
    if (const std::optional<std::int32_t> type = FoldersTypeOf(r.UnitType))
      file.FoldersMade[i] = CreateExportationFolders(root, exportFolder, *type, r.Id);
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
    const std::string named = UnitNamedText(r.UnitType, r.Id, r.Identification);
    bool fromList = false;
    const DaoStatus s = DaoRunInTransaction(db, [&](DaoDatabase& d) -> DaoStatus {
      DaoResult<bool> written = WriteListedUnitRow(env, *file.Listed[i], r.UnitType, d);
      if (!written) return written.status();
      fromList = *written;
      return DaoStatus::Ok();
    });
    if (!s) {
      file.Lines.push_back(DatabaseErrorText("Não foi possível recriar as configurações da unidade " + named + " em",
                                             r.DatabasePath, s));
      continue;
    }
    autoSyncOff[i] = AutoSyncDataOff(db, r.Id);
    file.Recreated.push_back({r.UnitType, r.Id, file.Listed[i]->Identification, fromList});
    file.Lines.push_back("A unidade " + named + " não tinha configurações em " + Quoted(r.DatabasePath) + ": " +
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
                   bool alone, const DatabaseProgress& progress, const SetupEnvironment& env,
                   const OpenFolder& exportRoot) {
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
  // The meters of a registrar share its file: a layout is checked whole once
  // per file, not once for each of them.
  std::vector<const DatabaseSchema*> checkedWhole;
  for (const UnitLoadRecord* r : file.Records) {
    const DatabaseSchema& schema = schemas.at(r->UnitType);
    const bool whole = fullCheck && std::find(checkedWhole.begin(), checkedWhole.end(), &schema) == checkedWhole.end();
    const DatabaseOpenResult check =
        DatabaseOpenOrCreate(r->DatabasePath, schema, whole, progress, r->Id, std::exchange(onRepairedCopy, {}));
    if (whole && check.Ok) checkedWhole.push_back(&schema);
    if (!check.Ok) {
      file.Failure = check.Message.empty() ? "Não foi possível abrir o banco de dados \"" + r->DatabasePath + "\"."
                                           : check.Message;
      return;
    }
    if (!check.Message.empty()) file.Lines.push_back(check.Message);
    file.MadeAgain = file.MadeAgain || check.MadeAgain;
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
  MakeUnitFolders(file, exportRoot, env.ExportFolder);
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
        file.MadeAgain = IsMadeAgainLine(file.Restore.RepairUntold);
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

// The exportation folder, reached by the first file's worker for all of them.
class ExportRoot {
 public:
  const OpenFolder& Reached(const std::string& exportFolder) {
    std::call_once(once_, [&] { root_ = ReachExportationRoot(exportFolder); });
    return root_;
  }

 private:
  std::once_flag once_;
  OpenFolder root_;
};

}  // namespace

WorkerRun BeginCheckUnitFiles(std::vector<UnitFileCheck>& files, const std::map<std::int32_t, DatabaseSchema>& schemas,
                              bool fullCheck, bool alone, const DatabaseProgress& report, const SetupEnvironment& env) {
  auto exportRoot = std::make_shared<ExportRoot>();
  return WorkerRun(files.size(), [&files, &schemas, fullCheck, alone, report, &env, exportRoot](std::size_t i) {
    const DaoLockWait mayWait;  // a brief hold by another program is waited out
    std::optional<DaoFileMark> mark;
    const OpenFolder& root = exportRoot->Reached(env.ExportFolder);
    if (TakeKeptUnitCheck(files[i], fullCheck, mark)) {
      MakeUnitFolders(files[i], root, env.ExportFolder);
    } else {
      CheckUnitFile(files[i], schemas, fullCheck, alone, report, env, root);
      KeepUnitCheck(files[i], fullCheck, mark);
    }
    return true;
  });
}

}  // namespace vexor
