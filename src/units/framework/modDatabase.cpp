// Creating, checking, opening, repairing and upgrading databases from their schemas.
#include "units/framework/modDatabase.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/DaoFiles.h"
#include "platform/moduleFileIO.h"
#include "units/framework/DatabaseWork.h"
#include "units/framework/ServerHeldPeriods.h"
#include "units/framework/ServerRestore.h"

namespace vexor {

namespace fs = std::filesystem;

DaoTableDef TableDefOf(const DatabaseTableSchema& t) {
  DaoTableDef def;
  def.name = t.TableName;
  def.keyFieldCount = t.KeyFieldCount;
  for (std::size_t i = 0; i < t.FieldCount(); ++i)
    def.fields.emplace_back(t.FieldNames[i], static_cast<DaoType>(t.FieldTypes[i]), t.FieldSizes[i]);
  return def;
}

namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::path(path), ec);
}

// Work files are ours, and go with their log and shared memory; a failure
// to delete one is harmless.
void RemoveWorkFile(const std::string& path) { (void)DaoDiscardLeftFile(path); }

std::string ErrorText(const DaoStatus& s) { return ". Erro " + std::to_string(s.number()) + ": " + s.description(); }

// Creates the tables of a schema in an open, empty database, in one transaction.
DaoStatus CreateTables(DaoDatabase& db, const DatabaseSchema& schema) {
  return DaoRunInTransaction(db, [&](DaoDatabase& d) {
    for (const auto& t : schema) {
      if (DaoStatus s = d.CreateTable(TableDefOf(t)); !s) return s;
    }
    return DaoStatus::Ok();
  });
}

// The default row of a unit's general settings, set only where the table has the field.
void AddDefaultRow(DaoRecordset& rs, const std::string& id, DatabaseUpdateReport& report) {
  if (!rs.Seek(DaoSeek::Equal, {DaoValue(id)}) || !rs.NoMatch()) return;
  if (!rs.AddNew()) return;
  const std::pair<const char*, DaoValue> fields[] = {
      {"Id", DaoValue(id)},
      {"Habilitado", DaoValue(true)},
      {"Identificação", DaoValue("Unidade desconhecida")},
      {"Conexão", DaoValue(2)},
      {"Auto-sincronismo - configurações", DaoValue(true)},
      {"Auto-sincronismo - dados", DaoValue(true)},
  };
  for (const auto& [name, value] : fields)
    if (rs.FieldIndex(name) >= 0) (void)rs.SetField(name, value);
  if (rs.Update())
    report.DefaultRowAdded = true;
  else
    rs.CancelUpdate();
}

}  // namespace

DatabaseFill NewUnitFileFill(const DatabaseSchema& schema, const DatabaseFill& fill) {
  if (!KeepsServerCopy(schema)) return fill;
  return [fill](DaoDatabase& db) -> DaoStatus {
    if (fill)
      if (DaoStatus s = fill(db); !s) return s;
    return MarkServerRestore(db, RestoreCause::NewFile);
  };
}

std::string CannotCreateMessage(const std::string& path, const DaoStatus& s) {
  return "Não foi possível criar o banco de dados " + Quoted(path) + ErrorText(s);
}

namespace {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) return std::nullopt;
  return bytes;
}

// What makes two schemas' empty files the same: their tables' layouts.
std::string LayoutKey(const DatabaseSchema& schema) {
  std::string key;
  for (const DatabaseTableSchema& t : schema) {
    key += t.TableName + '\x1f' + std::to_string(t.KeyFieldCount);
    for (std::size_t i = 0; i < t.FieldCount(); ++i)
      key += '\x1e' + t.FieldNames[i] + '\x1d' + std::to_string(t.FieldTypes[i]) + '\x1d' +
             std::to_string(t.FieldSizes[i]);
    key += '\x1c';
  }
  return key;
}

// Whether a closed file holds whole every table of the schema.
DaoStatus HoldsTables(const std::string& path, const DatabaseSchema& schema) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.verify = true, .exclusive = true});
  if (!db) return db.status();
  for (const DatabaseTableSchema& t : schema)
    if (DaoResult<DaoTableDef> def = db->TableDef(t.TableName); !def) return def.status();
  return DaoCloseWhole(*db);
}

// The bytes of an empty database of a schema, made once (in a work file
// beside `near`) and kept for the program's life: a save that creates many
// units of a few types then copies them instead of creating every table of
// every file one statement at a time. Kept only when the file closed whole
// and holds the schema's tables: a damaged image would make every later
// file of the layout without them.
DaoResult<std::shared_ptr<const std::string>> EmptyImage(const DatabaseSchema& schema, const std::string& near) {
  static std::mutex m;
  static std::map<std::string, std::shared_ptr<const std::string>> images;
  std::string key = LayoutKey(schema);
  const std::lock_guard lock(m);
  if (const auto found = images.find(key); found != images.end()) return found->second;
  const std::string work = WorkPathBeside(near);
  DaoStatus status;
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Create(work, {.unsynced = true});
    if (!db) return db.status();
    status = CreateTables(*db, schema);
    const DaoStatus closed = DaoCloseWhole(*db);
    if (status) status = closed;
  }
  if (status) status = HoldsTables(work, schema);
  std::optional<std::string> bytes;
  if (status) bytes = ReadWholeFile(work);
  RemoveWorkFile(work);
  if (!status) return status;
  if (!bytes || bytes->empty())
    return DaoStatus(kDaoErrDiskIo, "Erro de disco ou de rede ao ler " + Quoted(work) + ".");
  auto image = std::make_shared<const std::string>(std::move(*bytes));
  images.emplace(std::move(key), image);
  return image;
}

}  // namespace

DaoStatus DatabaseCreate(const std::string& path, const DatabaseSchema& schema, const DatabaseFill& fill) {
  if (Exists(path)) return DaoStatus(kDaoErrDatabaseExists, "O arquivo " + Quoted(path) + " já existe.");
  DaoResult<std::shared_ptr<const std::string>> image = EmptyImage(schema, path);
  if (!image) return image.status();
  const std::string work = WorkPathBeside(path);
  DaoStatus status;
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Create(work, {.unsynced = true, .image = **image});
    if (!db) return db.status();
    if (fill) status = DaoRunInTransaction(*db, fill);
    // Its rows in the file itself, which alone is synced and named.
    const DaoStatus closed = DaoCloseWhole(*db);
    if (status) status = closed;
  }
  if (status && !SyncFile(work))
    status = DaoStatus(kDaoErrDiskIo, "Erro de disco ou de rede ao gravar " + Quoted(work) + ".");
  if (status) status = DaoNameNewFile(work, path);
  if (!status) RemoveWorkFile(work);
  return status;
}

DatabaseCheckResult DatabaseCheckTables(const std::string& path, const DatabaseSchema& schema) {
  DatabaseCheckResult result;
  DaoResult<DaoDatabase> opened = DaoDatabase::Open(path, {.verify = true});
  if (!opened) {
    result.OpenError = opened.status();
    return result;
  }
  DaoDatabase& db = *opened;
  DaoResult<std::vector<std::string>> names = db.TableNames();
  if (!names) return result;
  for (const auto& name : *names) {
    // Exact name only, as older versions wrote it; a clash leaves the file outdated.
    if (name == "Medição" && !db.RenameTable(name, "Medições")) return result;
  }
  for (const auto& t : schema) {
    DaoResult<DaoTableDef> def = db.TableDef(t.TableName);
    if (!def || def->fields.size() < t.FieldCount()) return result;
    for (std::size_t i = 0; i < t.FieldCount(); ++i) {
      const DaoFieldDef& f = def->fields[i];
      if (f.name != t.FieldNames[i] || static_cast<std::int32_t>(f.type) != t.FieldTypes[i]) return result;
    }
  }
  result.Matches = true;
  return result;
}

DatabaseUpdateReport DatabaseUpdate(const std::string& newPath, const std::string& oldPath,
                                    const DatabaseSchema& schema, const DatabaseProgress& progress,
                                    const std::string& defaultRowId) {
  DatabaseUpdateReport report;
  DaoResult<DaoDatabase> target = DaoDatabase::Open(newPath);
  if (!target) {
    report.Status = target.status();
    return report;
  }
  DaoResult<DaoDatabase> source = DaoDatabase::Open(oldPath);

  long long total = 0;
  if (source)
    for (const auto& t : schema)
      if (t.SyncGranularity == kSyncNone) total += source->RecordCount(t.TableName).value_or(0);

  // Named after the old file: the new one is a work file that takes its name at the end.
  ProgressCounter counter(progress, "Atualizando o banco de dados " + Quoted(GetFileName(oldPath)), total);
  counter.Start();

  if (DaoStatus s = target->BeginTrans(); !s) {
    report.Status = s;
    return report;
  }
  for (std::size_t e = 0; e < schema.size() && report.Status; ++e) {
    const DatabaseTableSchema& t = schema[e];
    if (t.SyncGranularity != kSyncNone) continue;  // marks are rebuilt afterwards
    DaoResult<DaoRecordset> out = target->OpenRecordset(t.TableName);
    if (!out) {
      report.Status = out.status();
      break;
    }
    DaoResult<DaoRecordset> in = source ? source->OpenRecordset(t.TableName) : DaoResult<DaoRecordset>(source.status());
    if (!in) {
      // Only the general settings get the default row, and only when the old file lacks them.
      if (e == 0 && !defaultRowId.empty()) AddDefaultRow(*out, defaultRowId, report);
      continue;
    }
    // Target position -> source position of the field with exactly the same name.
    std::vector<int> map(out->FieldCount(), -1);
    for (int i = 0; i < out->FieldCount(); ++i)
      for (int j = 0; j < in->FieldCount(); ++j)
        if (in->Def().fields[j].name == out->Def().fields[i].name) map[i] = j;

    while (!in->Eof()) {
      counter.Step();
      if (DaoStatus s = out->AddNew(); !s) {
        report.Status = s;
        break;
      }
      bool readFailed = false;
      for (int i = 0; i < out->FieldCount(); ++i) {
        if (map[i] < 0) continue;
        DaoResult<DaoValue> v = in->Field(map[i]);
        if (!v) {
          readFailed = true;
          break;
        }
        if (!out->SetField(i, *v)) ++report.RefusedValues;
      }
      if (readFailed) {
        out->CancelUpdate();
        report.UnreadableTables.push_back(t.TableName);
        break;
      }
      if (DaoStatus s = out->Update(); s) {
        ++report.CopiedRows;
      } else {
        out->CancelUpdate();
        if (s.number() == kDaoErrDiskFull || s.number() == kDaoErrDiskIo) {
          report.Status = s;
          break;
        }
        ++report.DroppedRows;
      }
      if (!in->MoveNext()) {
        report.UnreadableTables.push_back(t.TableName);
        break;
      }
    }
  }
  if (report.Status)
    report.Status = target->CommitTrans();
  else
    (void)target->Rollback();
  counter.Finish();
  return report;
}

namespace {

struct Repaired {
  bool ok = false;
  std::string backup;
  DaoSalvageReport lost;  // what could not be brought over
};

// What the repair could not bring over, and where it really is: the backup
// is the damaged file as it was, which cannot be opened, and what lay
// beyond the end of a file cut short is in no file at all.
std::string SalvageLossText(const DaoSalvageReport& lost, const std::vector<std::string>& lostTables) {
  std::string m = " Dados não recuperados: " + std::to_string(lost.UnreadablePages) + " páginas ilegíveis, " +
                  std::to_string(lost.UnreadableRows + lost.RefusedRows) + " registros ilegíveis";
  for (const auto& t : lost.DamagedTables) m += ", tabela " + Quoted(t) + " incompleta";
  for (const auto& t : lostTables) m += ", tabela " + Quoted(t) + " perdida por inteiro (recriada vazia)";
  return m + "; eles não estão em nenhum arquivo legível: o backup é o arquivo danificado, como estava.";
}

std::string RepairedMessage(const std::string& path, const std::string& backup, const DaoSalvageReport& lost,
                            const std::vector<std::string>& lostTables = {}) {
  std::string m = "O banco de dados " + Quoted(path) + " estava danificado e foi reparado. Ele foi salvo com o nome " +
                  Quoted(backup) + ".";
  if (lost.LostData() || !lostTables.empty()) m += SalvageLossText(lost, lostTables);
  return m;
}

// The log line of a repair that lost anything, as its file keeps it until
// it is told (the backup's name is chosen only as the copy replaces it).
std::string RepairLossLine(const std::string& path, const DaoSalvageReport& lost,
                           const std::vector<std::string>& lostTables) {
  return "O banco de dados " + Quoted(path) + " estava danificado e foi reparado." + SalvageLossText(lost, lostTables);
}

std::string RepairedMessage(const std::string& path, const Repaired& r) {
  return RepairedMessage(path, r.backup, r.lost);
}

// Moves a file with nothing to salvage to its backup name; what to tell.
std::string UnrepairableText(const std::string& path) {
  std::string description = "Não foi possível reparar o banco de dados " + Quoted(path) + ". ";
  const DaoResult<std::string> saved = DaoMoveToBackup(path);
  if (saved)
    description += "Ele foi salvo com o nome " + Quoted(*saved) + ".";
  else
    description += "Ele deverá ser excluído manualmente.";
  return description;
}

struct RepairedCopy {
  bool ok = false;
  std::string work;  // beside the file
  DaoSalvageReport lost;
  // Tables of the layout the copy lacked, made again empty: their pages
  // (their definitions among them) were lost.
  std::vector<std::string> lostTables;
  DaoContentStamp readFrom;  // what the file held when the copy began
};

// Makes again, empty, every table of the schema that the repaired copy
// lacks; their names in `made`.
DaoStatus MakeLostTables(const std::string& copy, const DatabaseSchema& schema, std::vector<std::string>& made) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(copy);
  if (!db) return db.status();
  std::vector<const DatabaseTableSchema*> missing;
  for (const DatabaseTableSchema& t : schema) {
    const DaoResult<std::string> found = db->FindTable(t.TableName);
    if (found) continue;
    if (found.status().number() != kDaoErrTableNotFound) return found.status();
    missing.push_back(&t);
  }
  if (missing.empty()) return DaoCloseWhole(*db);
  DaoStatus s = DaoRunInTransaction(*db, [&](DaoDatabase& d) {
    for (const DatabaseTableSchema* t : missing)
      if (DaoStatus c = d.CreateTable(TableDefOf(*t)); !c) return c;
    return DaoStatus::Ok();
  });
  const DaoStatus closed = DaoCloseWhole(*db);
  if (!s) return s;
  if (!closed) return closed;
  for (const DatabaseTableSchema* t : missing) made.push_back(t->TableName);
  return DaoStatus::Ok();
}

// Writes into the repaired copy of a file, before it replaces the file, what
// its loss owes (DatabaseSynchronizeAfterRepair: marks rebuilt, the restore
// and the reading again) and the log line still to be told. False when any
// of it failed: the copy then still owes the restore, which the rebuild's
// failure marks on its own, and the caller rebuilds after the replace.
bool MarkRepairLossInCopy(const std::string& copy, const DatabaseSchema& schema, const DatabaseProgress& progress,
                          const std::vector<std::string>& lostTables, const std::string& logLine) {
  const DaoStatus synced =
      DatabaseSynchronizeAfterRepair(copy, schema, progress, lostTables, GeneralSettingsLost(lostTables));
  DaoResult<DaoDatabase> db = DaoDatabase::Open(copy);
  DaoStatus noted =
      db ? DaoRunInTransaction(*db, [&](DaoDatabase& d) { return NoteRepairUntold(d, logLine); }) : db.status();
  if (db) {
    const DaoStatus closed = DaoCloseWhole(*db);
    if (noted) noted = closed;
  }
  return synced.ok() && noted.ok();
}

// The upgrade of an outdated file: copy what `source` holds (the file
// itself, or the repaired copy of a damaged one) into a work file beside it,
// rebuild its marks, then put it in the file's place with the file's old
// content kept as the backup, in one step under the file's lock, unless the
// file changed since `readFrom` (another program's rows would be left in the
// backup alone). On any failure the file stays as it was.
DatabaseOpenResult Upgrade(const std::string& path, const std::string& source, const DaoContentStamp& readFrom,
                           const DatabaseSchema& schema, const DatabaseProgress& progress,
                           const std::string& defaultRowId, const RepairedCopy* repaired = nullptr) {
  DatabaseOpenResult result;
  const std::string work = WorkPathBeside(path);
  if (DaoStatus s = DatabaseCreate(work, schema); !s) {
    result.Message = CannotCreateMessage(path, s);
    return result;
  }
  const std::string compacted = WorkPathBeside(path);
  auto fail = [&](std::string message) {
    RemoveWorkFile(work);
    RemoveWorkFile(compacted);
    result.Message = std::move(message);
    return result;
  };

  const DatabaseUpdateReport copy = DatabaseUpdate(work, source, schema, progress, defaultRowId);
  if (!copy.Status) return fail("Não foi possível atualizar o banco de dados " + Quoted(path) + ErrorText(copy.Status));
  if (DaoStatus s = DatabaseSynchronize(work, schema, progress, GetFileName(path)); !s)
    return fail("Não foi possível sincronizar o banco de dados " + Quoted(path) + ErrorText(s));
  // What the file owed the server comes along; a copy that lost anything
  // owes a restore of its own.
  if (KeepsServerCopy(schema)) {
    const bool repairLost = repaired != nullptr && (repaired->lost.LostData() || !repaired->lostTables.empty());
    std::vector<std::string> lostTables = copy.UnreadableTables;
    if (repaired != nullptr) {
      lostTables.insert(lostTables.end(), repaired->lost.DamagedTables.begin(), repaired->lost.DamagedTables.end());
      lostTables.insert(lostTables.end(), repaired->lostTables.begin(), repaired->lostTables.end());
    }
    DaoResult<DaoDatabase> db = DaoDatabase::Open(work);
    DaoStatus s =
        db ? DaoRunInTransaction(
                 *db,
                 [&](DaoDatabase& d) -> DaoStatus {
                   if (DaoStatus c = CopyServerRestore(source, d); !c) return c;
                   // What the server holds that the file cannot send back stays held.
                   if (DaoResult<DaoDatabase> from = DaoDatabase::Open(source, {.readOnly = true}); from)
                     if (DaoStatus c = CopyServerHeld(*from, d); !c) return c;
                   if (!repairLost && !copy.LostData()) return DaoStatus::Ok();
                   if (DaoStatus c = MarkServerRestore(d, repairLost ? RestoreCause::Repair : RestoreCause::UpgradeLoss,
                                                       lostTables, copy.DefaultRowAdded);
                       !c)
                     return c;
                   if (!repairLost) return DaoStatus::Ok();
                   // As a repair in the current layout leaves its copy.
                   if (DaoStatus c = SetReadAgainPending(d, true); !c) return c;
                   return NoteRepairUntold(d, RepairLossLine(path, repaired->lost, repaired->lostTables));
                 })
           : db.status();
    if (db) db->Close();
    if (!s) return fail("Não foi possível atualizar o banco de dados " + Quoted(path) + ErrorText(s));
    result.LossMarked = repairLost;
  }
  if (DaoStatus s = DaoCompactDatabase(work, compacted); !s)
    return fail("Não foi possível compactar o banco de dados " + Quoted(path) + ErrorText(s));

  // The old content goes to the backup and the new replaces it in place,
  // both under the file's lock.
  const DaoResult<std::string> saved = DaoReplaceKeepingBackup(compacted, path, &readFrom);
  if (!saved) return fail("Não foi possível substituir o banco de dados " + Quoted(path) + ErrorText(saved.status()));
  const std::string& backup = *saved;
  RemoveWorkFile(work);

  result.Ok = true;
  result.UpgradeBackup = backup;
  if (repaired) {
    // One damage, one backup: the repaired copy went straight to the current layout.
    result.Message = RepairedMessage(path, backup, repaired->lost, repaired->lostTables) +
                     " O conteúdo reparado estava desatualizado e foi copiado para um novo banco de dados.";
  } else {
    result.OldContent = std::make_shared<const std::string>(backup);
    result.Message = "O banco de dados " + Quoted(path) + " estava desatualizado. Ele foi salvo com o nome " +
                     Quoted(backup) + ". Um novo banco de dados foi criado.";
  }
  if (copy.LostData()) {
    result.Message += " Dados não copiados: " + std::to_string(copy.RefusedValues) + " valores recusados, " +
                      std::to_string(copy.DroppedRows) + " registros descartados";
    for (const auto& t : copy.UnreadableTables) result.Message += ", tabela " + Quoted(t) + " ilegível";
    // Only a sound old file can be read again; a repaired one's copy is gone.
    result.Message += repaired ? "; eles não estão em nenhum arquivo legível." : "; eles permanecem no backup.";
  }
  return result;
}

// A sound copy of what can still be read of a damaged file, in a work file
// beside it: a compaction when the engine reads it whole, else a salvage
// page by page (a truncated file). Only damage is salvaged: a file locked by
// another process or failing with an I/O error is left as it is.
RepairedCopy MakeRepairedCopy(const std::string& path) {
  RepairedCopy c;
  const DaoResult<DaoContentStamp> stamp = DaoStampContent(path);
  if (!stamp) return c;
  c.readFrom = *stamp;
  c.work = WorkPathBeside(path);
  if (const DaoStatus compacted = DaoCompactDatabase(path, c.work); !compacted) {
    RemoveWorkFile(c.work);
    if (!compacted.IsUnrecognisedFormat()) return c;
    DaoResult<DaoSalvageReport> salvaged = DaoSalvageDatabase(path, c.work);
    if (!salvaged) {
      RemoveWorkFile(c.work);
      return c;
    }
    c.lost = *salvaged;
  }
  c.ok = true;
  return c;
}

// Replaces a damaged file by a sound copy of what can still be read of it;
// the damaged original is kept under its backup name.
Repaired RepairDamaged(const std::string& path) {
  Repaired r;
  const RepairedCopy copy = MakeRepairedCopy(path);
  if (!copy.ok) return r;
  const DaoResult<std::string> saved = DaoReplaceKeepingBackup(copy.work, path, &copy.readFrom);
  if (!saved) {
    RemoveWorkFile(copy.work);
    return r;
  }
  r.ok = true;
  r.backup = *saved;
  r.lost = copy.lost;
  return r;
}

// A file the engine cannot read as a database, with nothing to salvage, is
// set aside under its backup name and made again empty in its place, in one
// step under its lock. It lost everything: every table and the general
// settings, owed back by the server; the device's memory is read again; and
// the loss stays to be told until a person has seen it. No settings row is
// made up: the loader writes each unit's from the unit list, as for a lost row.
DatabaseOpenResult MakeAgain(const std::string& path, const DatabaseSchema& schema) {
  DatabaseOpenResult result;
  const DaoResult<DaoContentStamp> readFrom = DaoStampContent(path);
  if (!readFrom) {
    result.Message = "Não foi possível abrir o banco de dados " + Quoted(path) + ErrorText(readFrom.status());
    return result;
  }
  std::vector<std::string> tables;
  for (const DatabaseTableSchema& t : schema) tables.push_back(t.TableName);
  const bool serverCopy = KeepsServerCopy(schema);
  const std::string work = WorkPathBeside(path);
  const DaoStatus made = DatabaseCreate(work, schema, [&](DaoDatabase& d) -> DaoStatus {
    if (!serverCopy) return DaoStatus::Ok();
    if (DaoStatus s = MarkServerRestore(d, RestoreCause::Repair, tables, true); !s) return s;
    if (DaoStatus s = SetReadAgainPending(d, true); !s) return s;
    return NoteRepairUntold(d, MadeAgainLine(path));
  });
  if (!made) {
    RemoveWorkFile(work);
    result.Message = CannotCreateMessage(path, made);
    return result;
  }
  const DaoResult<std::string> saved = DaoReplaceKeepingBackup(work, path, &*readFrom);
  if (!saved) {
    RemoveWorkFile(work);
    result.Message = "Não foi possível substituir o banco de dados " + Quoted(path) + ErrorText(saved.status());
    return result;
  }
  result.Ok = true;
  result.MadeAgain = true;
  result.LossMarked = serverCopy;
  result.RepairLoss.DamagedTables = tables;
  result.Message = MadeAgainLine(path) + " Ele foi salvo com o nome " + Quoted(*saved) + ".";
  return result;
}

}  // namespace

std::string MadeAgainLine(const std::string& path) {
  return "O banco de dados " + Quoted(path) + " estava danificado e foi feito de novo.";
}

bool IsMadeAgainLine(std::string_view line) {
  return line.find(" estava danificado e foi feito de novo.") != std::string_view::npos;
}

void AddTablesLost(const DatabaseOpenResult& check, std::vector<std::string>& into) {
  for (const auto* named : {&check.RepairLoss.DamagedTables, &check.LostTables})
    for (const std::string& t : *named)
      if (std::find(into.begin(), into.end(), t) == into.end()) into.push_back(t);
}

DatabaseOpenResult DatabaseOpenOrCreate(const std::string& path, const DatabaseSchema& schema, bool fullCheck,
                                        const DatabaseProgress& progress, const std::string& defaultRowId,
                                        const DatabaseRepairedCopyStep& beforeCheck) {
  DatabaseOpenResult result;
  if (schema.empty()) {
    // A unit type without tables of its own: nothing to create or check.
    result.Ok = true;
    result.Message = "O banco de dados " + Quoted(path) + " não tem tabelas definidas e foi ignorado.";
    return result;
  }
  if (!Exists(path)) {
    if (DaoStatus s = DatabaseCreate(path, schema, NewUnitFileFill(schema)); !s) {
      result.Message = CannotCreateMessage(path, s);
      return result;
    }
    result.Ok = true;
    return result;
  }
  if (!fullCheck) {
    result.Ok = true;
    return result;
  }
  const DatabaseCheckResult check = DatabaseCheckTables(path, schema);
  if (check.Matches) {
    result.Ok = true;
    return result;
  }
  if (!check.OpenError.ok()) {
    // A file that cannot be opened is repaired first, never replaced on
    // sight; the repaired copy takes its place once, in the current layout
    // (brought to it when it is not), so one damage leaves one backup.
    if (RepairedCopy copy = MakeRepairedCopy(path); copy.ok) {
      // The old data is read from the copy, by the caller's steps and by
      // the upgrade, never from the backup: that is the damaged original.
      const std::shared_ptr<const std::string> kept(new std::string(copy.work), [](const std::string* work) {
        RemoveWorkFile(*work);
        delete work;
      });
      if (beforeCheck) {
        if (std::string why = beforeCheck(copy.work); !why.empty()) {
          result.Message = std::move(why);
          return result;
        }
      }
      // A table whose definition went with the lost pages is made again
      // empty, so the repaired file is whole in its layout and is not taken
      // for an outdated one. When the rest is outdated as well, a missing
      // table may only be newer than the file: the upgrade makes it, unnamed.
      std::vector<std::string> made;
      if (DaoStatus s = MakeLostTables(copy.work, schema, made); !s) {
        result.Message = "Não foi possível reparar o banco de dados " + Quoted(path) + ErrorText(s);
        return result;
      }
      result.RepairLoss = copy.lost;
      if (DatabaseCheckTables(copy.work, schema).Matches) {
        copy.lostTables = made;
        result.LostTables = made;
        // Rows lost with them: the loader reads the device again.
        if (!result.RepairLoss.LostData())
          result.RepairLoss.DamagedTables.insert(result.RepairLoss.DamagedTables.end(), made.begin(), made.end());
        // What the loss means is in the copy before the copy is the file: a
        // stop right after the replace leaves it owing all of it.
        if (result.RepairLoss.LostData() && KeepsServerCopy(schema)) {
          std::vector<std::string> lost;
          AddTablesLost(result, lost);
          result.LossMarked =
              MarkRepairLossInCopy(copy.work, schema, progress, lost, RepairLossLine(path, copy.lost, made));
        }
        const DaoResult<std::string> saved = DaoReplaceKeepingBackup(copy.work, path, &copy.readFrom);
        if (saved) {
          result.Ok = true;
          result.Message = RepairedMessage(path, *saved, copy.lost, copy.lostTables);
          return result;
        }
        result.Message = "Não foi possível substituir o banco de dados " + Quoted(path) + ErrorText(saved.status());
        return result;
      }
      const DaoSalvageReport loss = result.RepairLoss;
      result = Upgrade(path, copy.work, copy.readFrom, schema, progress, defaultRowId, &copy);
      result.RepairLoss = loss;
      if (result.Ok) result.OldContent = kept;
      return result;
    }
    if (!check.OpenError.IsUnrecognisedFormat()) {
      // Locked or unreadable: leave it where it is.
      result.Message = "Não foi possível abrir o banco de dados " + Quoted(path) + ErrorText(check.OpenError);
      return result;
    }
    // Nothing to salvage: made again now, so its units load and poll in
    // this pass; the steps that need the old content have none to run on.
    return MakeAgain(path, schema);
  }
  // Outdated: the old file becomes the backup.
  const DaoResult<DaoContentStamp> readFrom = DaoStampContent(path);
  if (!readFrom) {
    result.Message = "Não foi possível atualizar o banco de dados " + Quoted(path) + ErrorText(readFrom.status());
    return result;
  }
  return Upgrade(path, path, *readFrom, schema, progress, defaultRowId);
}

std::string DatabaseEngineFatalMessage(int engineVersion) {
  if (engineVersion >= kDaoMinimumEngineVersion) return {};
  return "Erro fatal! Versão incorreta do DAO.\r\n\r\nO Sistema será encerrado.";
}

DatabaseRepairResult DatabaseRepair(const std::string& path) {
  DatabaseRepairResult result;
  result.FatalMessage = DatabaseEngineFatalMessage(DaoEngineVersion());
  if (!result.FatalMessage.empty()) return result;
  auto fatalEngine = [&](const DaoStatus& s) {
    result.FatalMessage = "Erro fatal! Error #" + std::to_string(s.number()) + ": " + s.description() +
                          ".\r\n\r\nO Sistema será encerrado.";
    return std::move(result);
  };
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.verify = true});
  if (db) {
    result.Database = std::move(*db);
    result.Ok = true;
    return result;
  }
  if (!db.status().IsUnrecognisedFormat()) return fatalEngine(db.status());

  if (const Repaired r = RepairDamaged(path); r.ok) {
    db = DaoDatabase::Open(path, {.verify = true});
    if (db) {
      result.Database = std::move(*db);
      result.Ok = true;
      result.Message = RepairedMessage(path, r);
      result.RepairLoss = r.lost;
      return result;
    }
    if (!db.status().IsUnrecognisedFormat()) return fatalEngine(db.status());
  }
  result.FatalMessage = "Erro fatal! " + UnrepairableText(path) + "\r\n\r\nO Sistema será encerrado.";
  return result;
}

}  // namespace vexor
