// The save of the setup window: check everything, write everything beside
// or in a form that can be taken back, then swap the settings file once.
#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/PortNumberText.h"
#include "common/SentenceText.h"
#include "common/WorkerThreads.h"
#include "facility/modFacility.h"
#include "platform/AtomicFile.h"
#include "platform/DaoFiles.h"
#include "platform/DaoLocks.h"
#include "platform/moduleFileIO.h"
#include "setup/SetupSaveSteps.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "setup/SetupUnitPage.h"
#include "setup/UnitRowMemo.h"
#include "units/framework/DatabaseWork.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/cConnPars.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSetupSaveGeneral = "Configurações gerais";

SetupResult Fail(std::string message) { return SetupResult::Failure(std::move(message)); }

SetupResult Refuse(std::string message, std::string nodeKey, std::int32_t textIndex = -1, std::int32_t facility = -1) {
  SetupResult r = Fail(std::move(message));
  r.Refused = true;
  r.NodeKey = std::move(nodeKey);
  r.TextIndex = textIndex;
  r.Facility = facility;
  return r;
}

// A refusal on the facility page: the member or period and its box.
SetupResult RefuseAt(std::string message, std::size_t facility, std::int32_t member, std::int32_t billing,
                     std::int32_t field) {
  SetupResult r = Refuse(std::move(message), {}, -1, static_cast<std::int32_t>(facility));
  r.FacilityMember = member;
  r.FacilityBilling = billing;
  r.FacilityField = field;
  return r;
}

// A failure on `path`; one only because the file was held past the wait
// (by another program, or a task of this one) lets the user try again.
SetupResult FailOn(const std::string& path, std::string message, const DaoStatus& s) {
  SetupResult r = Fail(std::move(message));
  if (s.number() == kDaoErrLocked) r.HeldFile = path;
  return r;
}

bool Broken(const SetupEnvironment& env, const char* step) { return env.BreakAt && env.BreakAt(step); }

// A unit's general row as it was before the save wrote it (no values: the
// row did not exist).
struct KeptRow {
  std::string path;
  std::string key;
  std::optional<std::vector<DaoValue>> values;
};

DaoStatus KeepRow(DaoDatabase& db, const std::string& key, std::vector<KeptRow>& rows) {
  DaoResult<DaoRecordset> rs = OpenTable(db, kSetupSaveGeneral);
  if (!rs.ok()) return rs.status();
  DaoStatus s = rs->Seek(DaoSeek::Equal, {DaoValue(key)});
  if (!s.ok()) return s;
  KeptRow kept{db.Name(), key, std::nullopt};
  if (!rs->NoMatch()) {
    std::vector<DaoValue> values;
    for (int i = 0; i < rs->FieldCount(); ++i) {
      DaoResult<DaoValue> v = rs->Field(i);
      if (!v.ok()) return v.status();
      values.push_back(std::move(*v));
    }
    kept.values = std::move(values);
  }
  rows.push_back(std::move(kept));
  return DaoStatus::Ok();
}

// Whether the row last kept reads the same again in db (inside the write's
// transaction), so that the write can be taken back instead of committed;
// the row then needs no restoring either.
bool LastRowUnchanged(DaoDatabase& db, std::vector<KeptRow>& rows) {
  if (rows.empty() || !rows.back().values) return false;
  DaoResult<DaoRecordset> rs = OpenTable(db, kSetupSaveGeneral);
  if (!rs.ok() || !rs->Seek(DaoSeek::Equal, {DaoValue(rows.back().key)}).ok() || rs->NoMatch()) return false;
  const std::vector<DaoValue>& kept = *rows.back().values;
  if (rs->FieldCount() != static_cast<int>(kept.size())) return false;
  for (int i = 0; i < rs->FieldCount(); ++i) {
    DaoResult<DaoValue> v = rs->Field(i);
    if (!v.ok() || !(*v == kept[static_cast<std::size_t>(i)])) return false;
  }
  rows.pop_back();
  return true;
}

// What the save changed outside the new settings file, so that a failure
// before the swap can put it back: the general rows of unit databases as they
// were (or their absence), copies of the facility databases, and the files
// created. Undone in reverse order unless committed; what cannot be put back
// is reported, never taken as restored.
class SaveJournal {
 public:
  explicit SaveJournal(const SetupEnvironment& env) : env_(env) {}
  SaveJournal(const SaveJournal&) = delete;
  SaveJournal& operator=(const SaveJournal&) = delete;
  ~SaveJournal() {
    for (const Failure& failure : RollBack()) (void)WriteLog(failure.text);
  }

  void Created(const std::string& path) { created_.push_back(path); }

  // Rows kept before they were written, in the order written.
  void Kept(std::vector<KeptRow> rows) {
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }

  // A copy of a file that is about to change in several tables, under a
  // backup name: the start-up's cleaner takes work files, and an undo that
  // cannot put it back, or a kill, must leave the old content where the
  // user finds it.
  DaoStatus KeepFile(const std::string& path) {
    DaoResult<std::string> copy = DaoCopyToBackup(path);
    if (!copy.ok()) return copy.status();
    copies_.emplace_back(path, std::move(*copy));
    return DaoStatus::Ok();
  }

  void Commit() {
    committed_ = true;
    for (const auto& [path, copy] : copies_) (void)DaoRemoveFile(copy);
  }

  // What could not be put back; held: only because a file stayed held.
  struct Failure {
    std::string text;
    bool held = false;
  };

  // Puts back what the save changed; what could not be, each saying which
  // file keeps the new content and where the old one is.
  std::vector<Failure> RollBack() {
    std::vector<Failure> failures;
    if (committed_) return failures;
    committed_ = true;
    const auto fail = [&](std::string text, const DaoStatus& s) {
      failures.push_back({std::move(text), s.number() == kDaoErrLocked});
    };
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
      if (const DaoStatus s = Restore(*it); !s.ok()) {
        fail(Sentence(DatabaseErrorText("Não foi possível restaurar as configurações gerais de \"" + it->key + "\" em",
                                        it->path, s)) +
                 " Elas ficaram com as alterações desta janela.",
             s);
      }
    }
    for (const auto& [path, copy] : copies_) {
      // The copy stays under its backup name, so the user can still put it back.
      if (const DaoStatus s = DaoRenameFile(copy, path); !s) {
        fail(Sentence("Não foi possível restaurar o banco de dados \"" + path + "\" a partir da cópia \"" + copy +
                      "\": " + s.description()) +
                 " Ele ficou com as alterações desta janela; o conteúdo anterior está em \"" + copy + "\".",
             s);
      }
    }
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      if (const DaoStatus s = DaoRemoveFile(*it); !s)
        fail("Não foi possível apagar o arquivo \"" + *it + "\": " + s.description(), s);
    }
    return failures;
  }

 private:
  DaoStatus Restore(const KeptRow& row) const {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(row.path);
    if (!db.ok()) return db.status();
    DaoResult<DaoRecordset> rs = OpenTable(*db, kSetupSaveGeneral);
    if (!rs.ok()) return rs.status();
    DaoStatus s = db->BeginTrans();
    if (!row.values) {
      if (s.ok()) s = rs->Seek(DaoSeek::Equal, {DaoValue(row.key)});
      if (s.ok() && !rs->NoMatch()) s = rs->Delete();
    } else {
      if (s.ok()) s = EditOrAdd(*rs, DaoValue(row.key));
      for (int i = 0; s.ok() && i < static_cast<int>(row.values->size()); ++i) s = rs->SetField(i, (*row.values)[i]);
      if (s.ok()) s = rs->Update();
    }
    if (s.ok() && Broken(env_, "desfazer")) s = DaoStatus(kDaoErrDiskIo, "interrompido");
    if (s.ok()) return db->CommitTrans();
    (void)db->Rollback();
    return s;
  }

  const SetupEnvironment& env_;
  std::vector<std::string> created_;
  std::vector<std::pair<std::string, std::string>> copies_;
  std::vector<KeptRow> rows_;
  bool committed_ = false;
};

// The connection and identification of a unit row, whatever its family.
struct UnitView {
  const std::string* Identification = nullptr;
  const ConnSettings* Conn = nullptr;
};

UnitView ViewOf(const SetupUnitsState& state, std::int32_t type, std::int32_t row) {
  if (IsVexorFamily(type)) {
    const SetupVexorUnitRow& r = state.VexorUnitRows.at(row);
    return {&r.Identification, &r};
  }
  if (type == 100) return {&state.HotelUnitRows.at(row).Identification, nullptr};
  const SetupMeterUnitRow& r = state.MeterUnitRows.at(row);
  return {&r.Identification, &r};
}

// The units whose rows go into one unit database, written on one connection
// in tree order; what it kept of the rows before, and where it failed.
struct UnitFileWrite {
  struct Row {
    std::size_t unit = 0;  // in the saved units
    std::int32_t position = 0;
    bool broken = false;
  };
  std::string path;
  // The layout of a file the save creates; null for a file that exists.
  const DatabaseSchema* created = nullptr;
  std::vector<Row> rows;
  std::vector<KeptRow> kept;
  std::optional<std::size_t> failedAt;  // a unit
  std::string failure;
  bool held = false;  // only because the file was held past the wait
  std::exception_ptr error;
};

void WriteUnitFile(const SetupUnitsState& state, const std::vector<SavedUnit>& units, UnitFileWrite& file,
                   const std::atomic<bool>& stop, std::atomic<std::size_t>& done) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(file.path);
  if (!db.ok()) {
    file.failedAt = file.rows.front().unit;
    file.failure = DatabaseErrorText("Não foi possível abrir o banco de dados", file.path, db.status());
    file.held = db.status().number() == kDaoErrLocked;
    return;
  }
  for (const UnitFileWrite::Row& row : file.rows) {
    if (stop) return;
    const SavedUnit& unit = units[row.unit];
    const std::size_t keptBefore = file.kept.size();
    // The row is kept as the transaction finds it, once it holds the file.
    DaoStatus s = db->BeginTrans();
    if (s.ok()) s = KeepRow(*db, unit.Id, file.kept);
    if (s.ok()) s = WriteUnitRow(state, unit, row.position, *db);
    if (s.ok() && row.broken) s = DaoStatus(kDaoErrDiskIo, "interrompido");
    // A row that comes out as it was costs no commit (and no sync): a save
    // usually changes few of its units.
    if (s.ok() && !LastRowUnchanged(*db, file.kept)) {
      s = db->CommitTrans();
    } else {
      (void)db->Rollback();
    }
    if (!s.ok()) {
      // Nothing of this row reached the file: there is nothing to restore,
      // and an undo would only fail again on what failed here.
      if (db->TransactionDepth() > 0) (void)db->Rollback();
      file.kept.resize(keptBefore);
      file.failedAt = row.unit;
      file.failure = DatabaseErrorText("Não foi possível gravar as configurações gerais em", file.path, s);
      file.held = s.number() == kDaoErrLocked;
      return;
    }
    ++done;
  }
}

// Whether every row the save writes into the file would come out as the
// file holds it (as the setup window read it, the file unchanged since):
// the file is then left alone, not even opened. Known only from the file's
// own rows, so a file that an earlier save left half written is written.
bool LeftAsItIs(const SetupUnitsState& state, const std::vector<SavedUnit>& units, const UnitFileWrite& file) {
  for (const UnitFileWrite::Row& row : file.rows) {
    if (row.broken) return false;
    const SavedUnit& unit = units[row.unit];
    const std::optional<StoredRow> stored = KeptUnitRow(file.path, unit.Id);
    if (!stored || !UnitRowUnchanged(state, unit, row.position, *stored)) return false;
  }
  return true;
}

// A file no one has seen yet is created with its rows and synced once when
// it is complete; what it holds needs no keeping, as undoing the save
// removes the file.
void CreateUnitFile(const SetupUnitsState& state, const SetupEnvironment& env, const std::vector<SavedUnit>& units,
                    UnitFileWrite& file, const std::atomic<bool>& stop, std::atomic<std::size_t>& done) {
  bool stopped = false;
  std::optional<std::size_t> rowFailedAt;
  DaoStatus rowStatus;
  const DatabaseFill fill = [&](DaoDatabase& db) {
    for (const UnitFileWrite::Row& row : file.rows) {
      stopped = stop;
      if (stopped) return DaoStatus(kDaoErrDiskIo, "interrompido");
      DaoStatus s = WriteUnitRow(state, units[row.unit], row.position, db, true);
      if (s.ok() && row.broken) s = DaoStatus(kDaoErrDiskIo, "interrompido");
      if (!s.ok()) {
        rowFailedAt = row.unit;
        rowStatus = s;
        return s;
      }
    }
    return DaoStatus::Ok();
  };
  std::string message;
  if (env.CreateMissing(file.path, *file.created, message, fill)) {
    done += file.rows.size();
    return;
  }
  if (stopped) return;
  file.failedAt = rowFailedAt.value_or(file.rows.front().unit);
  file.failure = rowFailedAt
                     ? DatabaseErrorText("Não foi possível gravar as configurações gerais em", file.path, rowStatus)
                     : message;
  file.held = rowFailedAt && rowStatus.number() == kDaoErrLocked;
}

// Writes each unit's own row, creating missing databases with theirs, every
// change kept in the journal. Each commit waits for its own sync, so the unit
// files are written on several threads at once, each file by one of them on
// its own connection; all have finished before anything else is written.
SetupResult WriteUnitDatabases(const SetupUnitsState& state, const SetupEnvironment& env,
                               const std::vector<SavedUnit>& units, SaveJournal& journal, const SetupWindowHooks& hooks,
                               SetupResult result) {
  std::vector<UnitFileWrite> files;
  std::map<std::string, std::size_t> fileOf;
  std::map<std::int32_t, DatabaseSchema> schemas;
  bool creates = false;
  std::size_t rows = 0;
  std::int32_t position = 0;
  for (std::size_t k = 0; k < units.size(); ++k) {
    const SavedUnit& unit = units[k];
    if (unit.Skipped) continue;
    if (!unit.Written) {
      ++position;
      continue;
    }
    if (!unit.Unreadable.empty()) {
      result.Warnings.push_back("A unidade \"" + unit.Identification + "\" continua na lista, mas " + unit.Unreadable +
                                ": suas configurações não foram gravadas nele.");
      ++position;
      continue;
    }
    std::error_code ec;
    const DatabaseSchema* created = nullptr;
    if (!fileOf.contains(unit.Path) && !fs::exists(unit.Path, ec)) {
      auto [schema, first] = schemas.try_emplace(unit.Type);
      if (first) schema->second = GetUnitDatabaseSchema(unit.Type);
      if (schema->second.empty()) {
        // No layout of its own: stays listed, but has no row to write.
        result.Warnings.push_back("A unidade \"" + unit.Identification +
                                  "\" não tem banco de dados próprio; suas configurações gerais "
                                  "não foram gravadas.");
        ++position;
        continue;
      }
      journal.Created(unit.Path);
      created = &schema->second;
      creates = true;
    }
    const auto [at, added] = fileOf.try_emplace(unit.Path, files.size());
    if (added) files.push_back({.path = unit.Path, .created = created});
    files[at->second].rows.push_back({k, position, Broken(env, "unidade")});
    ++rows;
    ++position;
  }

  std::atomic<bool> stop = false;
  // Units done, counted as the tree's nodes: those with no row to write are.
  std::atomic<std::size_t> done = units.size() - rows;
  {
    // The progress window is drawn here, on the window's own thread.
    SetupProgress progress(hooks, "Salvando configurações ...");
    std::size_t shown = 0;
    RunOnWorkerThreads(
        files.size(),
        [&](std::size_t i) {
          const DaoLockWait mayWait(env.LockWait);  // a brief hold by another program is waited out
          try {
            if (files[i].created) {
              CreateUnitFile(state, env, units, files[i], stop, done);
            } else if (LeftAsItIs(state, units, files[i])) {
              done += files[i].rows.size();
            } else {
              WriteUnitFile(state, units, files[i], stop, done);
            }
          } catch (...) {
            files[i].error = std::current_exception();
          }
          if (files[i].failedAt || files[i].error) stop = true;
          return !stop;
        },
        [&] {
          for (const std::size_t now = std::min(done.load(), units.size() - 1); shown < now;)
            progress.Step(static_cast<double>(++shown), state.UnitTreeMapLast(), 1);
        });
  }

  // The first failure in tree order is the one reported; every row written
  // meanwhile is in the journal all the same.
  const UnitFileWrite* failed = nullptr;
  std::exception_ptr error;
  for (UnitFileWrite& file : files) {
    journal.Kept(std::move(file.kept));
    if (!error) error = file.error;
    if (file.failedAt && (!failed || *file.failedAt < *failed->failedAt)) failed = &file;
  }
  if (error) std::rethrow_exception(error);
  if (failed) {
    SetupResult r = Fail(failed->failure);
    if (failed->held) r.HeldFile = failed->path;
    return r;
  }
  // The new files' names, all in one folder, reach the disk with one sync.
  if (creates && !SyncFolder(env.DataFolder))
    return Fail("Não foi possível gravar a pasta \"" + env.DataFolder + "\" no disco.");
  return result;
}

enum class Parts { UnitsOnly, All };

// The settings tables a save writes itself; it carries every other one from
// the old file. The unit save is the first of the window's savers: it leaves
// the facility list, the menu flags and the facility and group menus empty
// for the savers after it, and keeps the units menu, whose rows the menu
// saver edits by Id.
std::vector<std::string> WrittenTables(Parts parts) {
  std::vector<std::string> tables;
  for (const std::string& name : RemoteUnitTypeNames()) tables.push_back("Unidades remotas " + name);
  for (const char* name : {"Instalações", "Configurações", "Menu Instalações", "Menu Grupos"})
    tables.emplace_back(name);
  if (parts == Parts::All) tables.emplace_back("Menu Unidades");
  return tables;
}

// Everything after the checks, up to the swap of the settings file; each
// change outside the new file is kept in the journal.
SetupResult WriteAndSwap(const SetupUnitsState& state, const SetupEnvironment& env, const SetupWindowHooks& hooks,
                         Parts parts, const std::vector<SavedUnit>& units, SaveJournal& journal, SetupResult result) {
  const bool all = parts == Parts::All;
  const std::string settingsPath = env.DataFolder + kSettingsDatabaseFileName;
  // Built beside the old file, so the final rename stays on one file system.
  const std::string newPath = WorkPathBeside(settingsPath);
  journal.Created(newPath);
  {
    std::string message;
    if (!env.CreateMissing(newPath, GetSettingsDatabaseSchema(), message)) return Fail(message);
  }
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(newPath);
    if (!db.ok()) return Fail(DatabaseErrorText("Não foi possível abrir o banco de dados", newPath, db.status()));
    DaoStatus s = db->BeginTrans();
    if (s.ok()) s = WriteUnitList(*db, units);
    if (s.ok() && Broken(env, "lista")) s = DaoStatus(kDaoErrDiskIo, "interrompido");
    if (!s.ok()) {
      (void)db->Rollback();
      return Fail(DatabaseErrorText("Não foi possível gravar o banco de dados", newPath, s));
    }
    if (all) {
      result = WriteFacilityList(state, *db, std::move(result));
      if (!result.Ok) {
        (void)db->Rollback();
        return result;
      }
    }
    s = db->CommitTrans();
    if (!s.ok()) return Fail(DatabaseErrorText("Não foi possível gravar o banco de dados", newPath, s));
  }
  if (all) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(newPath);
    DaoStatus s = db.ok() ? db->BeginTrans() : db.status();
    if (s.ok()) s = WriteMenus(state, *db);
    if (s.ok() && Broken(env, "menus")) s = DaoStatus(kDaoErrDiskIo, "interrompido");
    if (s.ok()) {
      s = db->CommitTrans();
    } else if (db.ok()) {
      (void)db->Rollback();
    }
    if (!s.ok()) return Fail(DatabaseErrorText("Não foi possível gravar os menus em", newPath, s));
  }

  result = WriteUnitDatabases(state, env, units, journal, hooks, std::move(result));
  if (!result.Ok) return result;

  if (all) {
    for (const SetupFacilityRow& f : state.Facilities) {
      if (f.Id.empty()) continue;
      const std::string path = FacilityDatabasePath(env, f);
      std::error_code ec;
      // As the units' files: one whose rows would come out as they are is
      // neither copied nor written.
      if (RunLettingWait(env, hooks, [&] { return FacilityLeftAsItIs(f, path); })) continue;
      if (fs::exists(path, ec)) {
        // Here, on the window's thread, whose own connections to the file
        // the copy closes: no window event runs while it waits.
        const DaoLockWait mayWait(env.LockWait);
        if (const DaoStatus s = journal.KeepFile(path); !s)
          return FailOn(path, "Não foi possível copiar o banco de dados \"" + path + "\": " + s.description(), s);
      } else {
        journal.Created(path);
        std::string message;
        if (!env.CreateMissing(path, GetFacilityDatabaseSchema(), message)) return Fail(message);
      }
      DaoStatus s = RunLettingWait(env, hooks, [&] { return SaveFacility(f, path); });
      if (s.ok() && Broken(env, "instalação")) s = DaoStatus(kDaoErrDiskIo, "interrompido");
      if (!s.ok()) return FailOn(path, DatabaseErrorText("Não foi possível gravar a instalação em", path, s), s);
    }
  }

  // The carried tables last, and no hook of the window until the swap: a row
  // the transports log meanwhile would be lost with the old file. So another
  // program's hold on the file is waited out here, on the window's thread.
  const DaoLockWait mayWait(env.LockWait);
  {
    DaoStatus s = CopySettingsTables(settingsPath, newPath, WrittenTables(parts));
    if (s.ok() && Broken(env, "tabelas")) s = DaoStatus(kDaoErrDiskIo, "interrompido");
    if (!s.ok())
      return FailOn(settingsPath, DatabaseErrorText("Não foi possível copiar as tabelas de", settingsPath, s), s);
  }
  // Every connection to the old file closes with the swap: nothing goes on
  // writing into a file nobody reads again.
  DaoStatus swapped = Broken(env, "troca")
                          ? DaoStatus(kDaoErrDiskIo, std::make_error_code(std::errc::io_error).message())
                          : DaoRenameFile(newPath, settingsPath);
  if (!swapped)
    return FailOn(settingsPath,
                  "Não foi possível substituir o banco de dados \"" + settingsPath + "\": " + swapped.description(),
                  swapped);
  journal.Commit();
  return result;
}

SetupResult Save(SetupUnitsState& state, const SetupEnvironment& env, const SetupWindowHooks& hooks, Parts parts) {
  ReadPagesBack(state, hooks);
  const bool all = parts == Parts::All;
  if (all) {
    PrepareFacilities(state, hooks);
    SetupResult checked = ValidateSettings(state, env);
    if (!checked.Ok) return checked;
  }
  std::vector<SavedUnit> units;
  SetupResult result = CollectSavedUnits(state, env, units);
  // A failed save ends the program: the log says why before anything else.
  if (!result.Ok && !result.Refused) (void)WriteLog(result.Message);
  if (!result.Ok) return result;

  SaveJournal journal(env);
  result = WriteAndSwap(state, env, hooks, parts, units, journal, std::move(result));
  if (!result.Ok) {
    if (!result.Refused) (void)WriteLog(result.Message);
    std::vector<SaveJournal::Failure> failures;
    {
      // On the window's thread, as the copies were made.
      const DaoLockWait mayWait(env.LockWait);
      failures = journal.RollBack();
    }
    if (failures.empty()) return result;
    bool held = !result.HeldFile.empty();
    for (const SaveJournal::Failure& failure : failures) {
      (void)WriteLog(failure.text);
      result.Message += "\r\n\r\n" + failure.text;
      result.NotRestored.push_back(failure.text);
      held = held && failure.held;
    }
    // The swap never happened: the settings file is the old one, whatever
    // else is left new.
    const std::string rest = "Os demais arquivos, \"" + env.DataFolder + kSettingsDatabaseFileName +
                             "\" entre eles, ficaram como antes do salvamento.";
    result.Message += "\r\n\r\n" + rest;
    result.NotRestored.push_back(rest);
    // Held files only: a second Salvar once they are free writes everything
    // anew. Anything else is no longer a save to try again.
    if (!held) result.HeldFile.clear();
    return result;
  }
  if (!all) return result;
  result = RunLettingWait(env, hooks, [&] { return CheckFacilityBills(state, env, std::move(result)); });
  // The last step's failure ends the program as well: logged like the others.
  if (!result.Ok) {
    (void)WriteLog(result.Message);
    result.Replaced = true;
  }
  return result;
}

}  // namespace

void ReadPagesBack(SetupUnitsState& state, const SetupWindowHooks& hooks) {
  if (!hooks.UnitPanelRead) return;
  if (state.CurrentVexorUnitRow >= 0) hooks.UnitPanelRead(state.VexorUnitRows.at(state.CurrentVexorUnitRow).UnitType);
  if (state.CurrentHotelUnitRow >= 0) hooks.UnitPanelRead(100);
  if (state.CurrentMeterUnitRow >= 0) hooks.UnitPanelRead(state.MeterUnitRows.at(state.CurrentMeterUnitRow).UnitType);
}

SetupResult UnitsSave(SetupUnitsState& state, const SetupEnvironment& env, const SetupWindowHooks& hooks) {
  return Save(state, env, hooks, Parts::UnitsOnly);
}

SetupResult SettingsSave(SetupUnitsState& state, const SetupEnvironment& env, const SetupWindowHooks& hooks) {
  return Save(state, env, hooks, Parts::All);
}

SetupResult ValidateSettings(const SetupUnitsState& state, const SetupEnvironment& env) {
  struct Placed {
    std::string node, file, id;
    std::int32_t type;
  };
  std::vector<Placed> placed;
  for (const std::string& key : state.Tree.ChildKeys("Units")) {
    const SetupTree::Node* node = state.Tree.Find(key);
    if (node->Tag < 0 || node->Tag > state.UnitTreeMapLast()) continue;
    const UnitTreeMapEntry entry = state.UnitTreeMap[node->Tag];
    if (entry.RowIndex < 0 || !PageFamilyOf(entry.UnitType)) continue;
    const std::int32_t t = entry.UnitType;
    const UnitView v = ViewOf(state, t, entry.RowIndex);
    const std::string& name = *v.Identification;
    std::string id;
    if (IsVexorFamily(t)) {
      id = state.VexorUnitRows[entry.RowIndex].Id;
    } else if (t == 100) {
      id = state.HotelUnitRows[entry.RowIndex].Id;
    } else {
      id = state.MeterUnitRows[entry.RowIndex].Id;
    }
    const std::optional<std::string> path = GetUnitDatabaseName(env.DataFolder, t, id);
    const bool meterDigit = !IsRegistrar(t) || (!id.empty() && id.back() >= '1' && id.back() <= '4');
    if (!path || !PathInsideFolder(env.DataFolder, *path) || !meterDigit) {
      return Refuse("O Id \"" + id + "\" da unidade \"" + name + "\" não é válido.", key);
    }
    if (HasTagCharacters(name)) {
      return Refuse("O nome da unidade \"" + name + "\" não pode conter os caracteres \"<\" e \">\".", key, 0);
    }
    if (v.Conn && v.Conn->Port == 0 && (v.Conn->ConnType == ConnTypeSerial || v.Conn->ConnType == ConnTypeModem)) {
      return Refuse(std::string(kSerialPortNumberRefusal) + " (unidade \"" + name + "\")", key, 6);
    }
    if (v.Conn && !PortFitsLink(v.Conn->ConnType, v.Conn->Port)) {
      return Refuse(
          "A porta " + std::to_string(v.Conn->Port) + " da unidade \"" + name + "\" deve estar entre 1 e 65535.", key,
          6);
    }
    const std::string file = UnitDatabaseFileName(t, id);
    for (const Placed& p : placed) {
      const bool sameRow =
          p.file == file && (p.id == id || (IsVexorFamily(t) && IsRegistrar(p.type) != IsRegistrar(t)));
      if (sameRow) {
        return Refuse("As unidades \"" + state.Tree.Find(p.node)->Text + "\" e \"" + name +
                          "\" usariam o mesmo registro do banco de dados \"" + file + "\".",
                      key);
      }
    }
    placed.push_back({key, file, id, t});
  }

  for (std::size_t n = 0; n < state.Facilities.size(); ++n) {
    const SetupFacilityRow& f = state.Facilities[n];
    const auto facility = static_cast<std::int32_t>(n);
    if (f.Id.empty()) continue;
    const std::string path = FacilityDatabasePath(env, f);
    if (!IsValidUnitId(100, f.Id) || !PathInsideFolder(env.DataFolder, path)) {
      return Refuse("O Id da instalação \"" + f.Name + "\" não é válido.", {}, -1, facility);
    }
    for (std::size_t m = 0; m < n; ++m) {
      if (state.Facilities[m].Id == f.Id) {
        return Refuse("Duas instalações têm o Id " + f.Id + ".", {}, -1, facility);
      }
    }
    for (std::size_t i = 0; i < f.Members.size(); ++i) {
      const SetupFacilityMemberRow& member = f.Members[i];
      const auto at = static_cast<std::int32_t>(i);
      if (!IsValidMemberKey(member.Key)) {
        return RefuseAt(
            "A unidade \"" + member.ShownName + "\" da instalação \"" + f.Name + "\" tem uma chave inválida.", n, at,
            -1, 2201);
      }
      if (HasTagCharacters(member.ShownName)) {
        return RefuseAt("O nome \"" + member.ShownName + "\" da instalação \"" + f.Name +
                            "\" não pode conter os caracteres \"<\" e \">\".",
                        n, at, -1, 2201);
      }
      for (std::size_t j = 0; j < i; ++j) {
        if (f.Members[j].Index == member.Index) {
          return RefuseAt("O código " + member.Index + " se repete na instalação \"" + f.Name + "\".", n, at, -1, 2201);
        }
      }
    }
    for (std::size_t i = 0; i < f.Billings.size(); ++i) {
      const SetupFacilityBillingRow& b = f.Billings[i];
      const auto at = static_cast<std::int32_t>(i);
      // The period's texts go into the bills' tagged texts too.
      const std::pair<const std::string*, std::int32_t> texts[] = {{&b.Description, 2301},
                                                                   {&b.TariffDescription, 2304},
                                                                   {&b.GenerationDescription, 2306},
                                                                   {&b.AdditionalChargeDescription, 2308}};
      for (const auto& [text, field] : texts) {
        if (HasTagCharacters(*text)) {
          return RefuseAt("O texto \"" + *text + "\" do faturamento de " +
                              FormatDatePattern(b.Date, "dd/mm/yyyy hh:nn") + " da instalação \"" + f.Name +
                              "\" não pode conter os caracteres \"<\" e \">\".",
                          n, -1, at, field);
        }
      }
      for (std::size_t j = 0; j < i; ++j) {
        if (SameSecond(b.Date, f.Billings[j].Date)) {
          return RefuseAt("Dois períodos de faturamento da instalação \"" + f.Name + "\" terminam em " +
                              FormatDatePattern(b.Date, "dd/mm/yyyy hh:nn") + ".",
                          n, -1, at, 2300);
        }
      }
    }
  }
  return {};
}

}  // namespace vexor
