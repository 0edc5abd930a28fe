#include "units/framework/ServerRestore.h"

#include <algorithm>

namespace vexor {

namespace {

// The file's row: no unit has an empty Id.
constexpr const char* kRestoreFileRow = "";
// The table of the layout before this mechanism, converted at load.
constexpr const char* kHeldPeriodsTable = "Sincronismos retidos";

DaoTableDef RestoreTableDef() {
  DaoTableDef def;
  def.name = kServerRestoreTable;
  def.fields = {DaoFieldDef("Id", DaoType::Text, 50),
                DaoFieldDef("Pendente", DaoType::Boolean),
                DaoFieldDef("Motivo", DaoType::Long),
                DaoFieldDef("Perdido", DaoType::Memo),
                DaoFieldDef("Configurações gerais perdidas", DaoType::Boolean),
                DaoFieldDef("Ler novamente", DaoType::Boolean),
                DaoFieldDef("Concluída em", DaoType::Date),
                DaoFieldDef("Dias", DaoType::Long),
                DaoFieldDef("Meses", DaoType::Long),
                DaoFieldDef("Configurações datadas", DaoType::Long),
                DaoFieldDef("Faturas", DaoType::Long),
                DaoFieldDef("Configurações gerais", DaoType::Long),
                DaoFieldDef("Não executada", DaoType::Text, 255),
                DaoFieldDef("Informada", DaoType::Boolean)};
  def.keyFieldCount = 1;
  return def;
}

bool HasRestoreTable(DaoDatabase& db) { return db.FindTable(kServerRestoreTable).ok(); }

DaoResult<DaoRecordset> OpenRestoreTable(DaoDatabase& db, bool create) {
  if (!HasRestoreTable(db)) {
    if (!create) return DaoStatus(kDaoErrTableNotFound, std::string("Tabela ausente: ") + kServerRestoreTable);
    if (DaoStatus s = db.CreateTable(RestoreTableDef()); !s) return s;
  }
  return db.OpenRecordset(kServerRestoreTable);
}

// Seeks a row; when it is missing and `add`, stands on a new one with its Id.
DaoResult<bool> SeekRestoreRow(DaoRecordset& rs, const std::string& id, bool add) {
  if (DaoStatus s = rs.Seek(DaoSeek::Equal, {DaoValue(id)}); !s) return s;
  if (!rs.NoMatch()) {
    if (add)
      if (DaoStatus s = rs.Edit(); !s) return s;
    return true;
  }
  if (!add) return false;
  if (DaoStatus s = rs.AddNew(); !s) return s;
  if (DaoStatus s = rs.SetField("Id", id); !s) return s;
  return false;
}

std::vector<std::string> SplitLostLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::string JoinLostLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

DaoResult<bool> RestoreFlag(const DaoRecordset& rs, const char* field) {
  DaoResult<DaoValue> v = rs.Field(field);
  if (!v) return v.status();
  return !v->IsNull() && v->AsBool();
}

std::string CountText(std::int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

DaoResult<FileRestore> ReadFileRestore(DaoDatabase& db) {
  FileRestore f;
  if (!HasRestoreTable(db)) return f;
  DaoResult<DaoRecordset> rs = OpenRestoreTable(db, false);
  if (!rs) return rs.status();
  DaoResult<bool> found = SeekRestoreRow(*rs, kRestoreFileRow, false);
  if (!found) return found.status();
  if (!*found) return f;
  DaoResult<bool> pending = RestoreFlag(*rs, "Pendente"), general = RestoreFlag(*rs, "Configurações gerais perdidas"),
                  readAgain = RestoreFlag(*rs, "Ler novamente");
  if (!pending) return pending.status();
  if (!general) return general.status();
  if (!readAgain) return readAgain.status();
  DaoResult<DaoValue> cause = rs->Field("Motivo"), lost = rs->Field("Perdido");
  if (!cause) return cause.status();
  if (!lost) return lost.status();
  f.Pending = *pending;
  f.Cause = static_cast<RestoreCause>(cause->IsNull() ? 0 : cause->AsInt32());
  f.Lost = SplitLostLines(lost->IsNull() ? std::string() : lost->AsText());
  f.GeneralLost = *general;
  f.ReadAgain = *readAgain;
  return f;
}

bool GeneralSettingsLost(const std::vector<std::string>& lostTables) {
  return std::find(lostTables.begin(), lostTables.end(), "Configurações gerais") != lostTables.end();
}

DaoStatus MarkServerRestore(DaoDatabase& db, RestoreCause cause, const std::vector<std::string>& lostTables,
                            bool generalLost) {
  DaoResult<FileRestore> before = ReadFileRestore(db);
  if (!before) return before.status();
  DaoResult<DaoRecordset> rs = OpenRestoreTable(db, true);
  if (!rs) return rs.status();
  // Every unit restores again: what it restored before did not see this loss.
  while (!rs->Eof()) {
    if (DaoStatus s = rs->Delete(); !s) return s;
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  std::vector<std::string> lost = before->Pending ? before->Lost : std::vector<std::string>{};
  for (const std::string& t : lostTables)
    if (std::find(lost.begin(), lost.end(), t) == lost.end()) lost.push_back(t);
  if (DaoStatus s = rs->AddNew(); !s) return s;
  if (DaoStatus s = rs->SetField("Id", std::string(kRestoreFileRow)); !s) return s;
  if (DaoStatus s = rs->SetField("Pendente", true); !s) return s;
  // Of two losses owed, the box names the graver: a repair stays a repair.
  const auto rank = [](RestoreCause c) {
    return c == RestoreCause::Repair ? 0 : c == RestoreCause::UpgradeLoss ? 1 : c == RestoreCause::NewFile ? 2 : 3;
  };
  const RestoreCause kept = before->Pending && rank(before->Cause) < rank(cause) ? before->Cause : cause;
  if (DaoStatus s = rs->SetField("Motivo", static_cast<std::int32_t>(kept)); !s) return s;
  if (DaoStatus s = rs->SetField("Perdido", JoinLostLines(lost)); !s) return s;
  if (DaoStatus s =
          rs->SetField("Configurações gerais perdidas", generalLost || (before->Pending && before->GeneralLost));
      !s)
    return s;
  if (DaoStatus s = rs->SetField("Ler novamente", before->ReadAgain); !s) return s;
  return rs->Update();
}

DaoStatus MarkServerRestore(const std::string& path, RestoreCause cause, const std::vector<std::string>& lostTables,
                            bool generalLost) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) return db.status();
  return DaoRunInTransaction(*db, [&](DaoDatabase& d) { return MarkServerRestore(d, cause, lostTables, generalLost); });
}

bool KeepsServerCopy(const DatabaseSchema& schema) {
  return std::any_of(schema.begin(), schema.end(),
                     [](const DatabaseTableSchema& t) { return t.SyncGranularity > 0 || t.ResetSyncFields; });
}

DaoStatus CopyServerRestore(const std::string& from, DaoDatabase& to) {
  DaoResult<DaoDatabase> source = DaoDatabase::Open(from, {.readOnly = true});
  if (!source || !HasRestoreTable(*source)) return DaoStatus::Ok();
  DaoResult<DaoRecordset> in = OpenRestoreTable(*source, false);
  if (!in) return DaoStatus::Ok();
  DaoResult<DaoRecordset> out = OpenRestoreTable(to, true);
  if (!out) return out.status();
  const DaoTableDef def = RestoreTableDef();
  for (; !in->Eof(); (void)in->MoveNext()) {
    DaoResult<DaoValue> id = in->Field("Id");
    if (!id) return DaoStatus::Ok();
    DaoResult<bool> found = SeekRestoreRow(*out, id->IsNull() ? std::string() : id->AsText(), true);
    if (!found) return found.status();
    for (const DaoFieldDef& f : def.fields) {
      if (f.name == "Id") continue;
      DaoResult<DaoValue> v = in->Field(f.name);
      if (v && !v->IsNull())
        if (DaoStatus s = out->SetField(f.name, *v); !s) return s;
    }
    if (DaoStatus s = out->Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

DaoResult<bool> ConvertHeldPeriods(const std::string& path) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) return db.status();
  return ConvertHeldPeriods(*db);
}

DaoResult<bool> ConvertHeldPeriods(DaoDatabase& db) {
  if (!db.FindTable(kHeldPeriodsTable)) return false;
  DaoStatus s = DaoRunInTransaction(db, [](DaoDatabase& d) -> DaoStatus {
    bool readAgain = false;
    {
      DaoResult<DaoRecordset> held = d.OpenRecordset(kHeldPeriodsTable);
      if (!held) return held.status();
      // Its read-again request was the row of an empty table name.
      if (DaoStatus s = held->Seek(DaoSeek::Equal, {DaoValue(""), DaoValue(0)}); !s) return s;
      readAgain = !held->NoMatch();
    }
    if (DaoStatus s = MarkServerRestore(d, RestoreCause::Repair); !s) return s;
    if (readAgain)
      if (DaoStatus s = SetReadAgainPending(d, true); !s) return s;
    return d.DeleteTable(kHeldPeriodsTable);
  });
  if (!s) return s;
  return true;
}

DaoResult<bool> ServerRestorePending(DaoDatabase& db, const std::string& unitId) {
  DaoResult<FileRestore> file = ReadFileRestore(db);
  if (!file) return file.status();
  if (!file->Pending) return false;
  DaoResult<UnitRestore> unit = ReadUnitRestore(db, unitId);
  if (!unit) return unit.status();
  return ServerRestoreOwed(*file, *unit);
}

DaoResult<UnitRestore> ReadUnitRestore(DaoDatabase& db, const std::string& unitId) {
  UnitRestore u;
  if (!HasRestoreTable(db) || unitId.empty()) return u;
  DaoResult<DaoRecordset> rs = OpenRestoreTable(db, false);
  if (!rs) return rs.status();
  DaoResult<bool> found = SeekRestoreRow(*rs, unitId, false);
  if (!found) return found.status();
  if (!*found) return u;
  const auto number = [&](const char* field) -> DaoResult<std::int32_t> {
    DaoResult<DaoValue> v = rs->Field(field);
    if (!v) return v.status();
    return v->IsNull() ? 0 : v->AsInt32();
  };
  DaoResult<std::int32_t> days = number("Dias"), months = number("Meses"), dated = number("Configurações datadas"),
                          bills = number("Faturas"), general = number("Configurações gerais");
  for (const auto* r : {&days, &months, &dated, &bills, &general})
    if (!*r) return r->status();
  DaoResult<DaoValue> at = rs->Field("Concluída em"), why = rs->Field("Não executada");
  if (!at) return at.status();
  if (!why) return why.status();
  DaoResult<bool> told = RestoreFlag(*rs, "Informada");
  if (!told) return told.status();
  u.DoneAt = at->IsNull() ? 0 : at->AsDate();
  u.Done = u.DoneAt != 0;
  u.Restored = {*days, *months, *dated, *bills, *general};
  u.NotRun = why->IsNull() ? std::string() : why->AsText();
  u.Told = *told;
  return u;
}

DaoStatus EndServerRestore(DaoDatabase& db, const std::string& unitId, const RestoreCounts& restored, double now) {
  DaoResult<DaoRecordset> rs = OpenRestoreTable(db, true);
  if (!rs) return rs.status();
  DaoResult<bool> found = SeekRestoreRow(*rs, unitId, true);
  if (!found) return found.status();
  const std::pair<const char*, DaoValue> fields[] = {
      {"Concluída em", DaoValue(now)},       {"Dias", DaoValue(restored.Days)},
      {"Meses", DaoValue(restored.Months)},  {"Configurações datadas", DaoValue(restored.DatedSettings)},
      {"Faturas", DaoValue(restored.Bills)}, {"Configurações gerais", DaoValue(restored.GeneralSettings)},
      {"Não executada", DaoValue("")},       {"Informada", DaoValue(false)},
  };
  for (const auto& [name, value] : fields)
    if (DaoStatus s = rs->SetField(name, value); !s) return s;
  return rs->Update();
}

DaoStatus NoteRestoreNotRun(DaoDatabase& db, const std::string& unitId, const std::string& why) {
  DaoResult<DaoRecordset> rs = OpenRestoreTable(db, true);
  if (!rs) return rs.status();
  DaoResult<bool> found = SeekRestoreRow(*rs, unitId, true);
  if (!found) return found.status();
  if (DaoStatus s = rs->SetField("Não executada", why.substr(0, 255)); !s) return s;
  return rs->Update();
}

DaoStatus MarkRestoreTold(DaoDatabase& db, const std::string& unitId) {
  if (!HasRestoreTable(db)) return DaoStatus::Ok();
  DaoResult<DaoRecordset> rs = OpenRestoreTable(db, false);
  if (!rs) return rs.status();
  DaoResult<bool> found = SeekRestoreRow(*rs, unitId, false);
  if (!found) return found.status();
  if (!*found) return DaoStatus::Ok();
  if (DaoStatus s = rs->Edit(); !s) return s;
  if (DaoStatus s = rs->SetField("Informada", true); !s) return s;
  return rs->Update();
}

DaoResult<bool> ReadAgainPending(DaoDatabase& db) {
  DaoResult<FileRestore> f = ReadFileRestore(db);
  if (!f) return f.status();
  return f->ReadAgain;
}

DaoStatus SetReadAgainPending(DaoDatabase& db, bool pending) {
  if (!pending && !HasRestoreTable(db)) return DaoStatus::Ok();
  DaoResult<DaoRecordset> rs = OpenRestoreTable(db, pending);
  if (!rs) return rs.status();
  DaoResult<bool> found = SeekRestoreRow(*rs, kRestoreFileRow, pending);
  if (!found) return found.status();
  if (!*found && !pending) return DaoStatus::Ok();
  if (*found && !pending)
    if (DaoStatus s = rs->Edit(); !s) return s;
  if (DaoStatus s = rs->SetField("Ler novamente", pending); !s) return s;
  return rs->Update();
}

DaoStatus EndReadAgain(const std::string& path) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) return db.status();
  return DaoRunInTransaction(*db, [](DaoDatabase& d) { return SetReadAgainPending(d, false); });
}

std::string RestoredText(const RestoreCounts& r) {
  std::string list;
  const auto add = [&](std::int32_t n, const char* one, const char* many) {
    if (n > 0) list += (list.empty() ? "" : ", ") + CountText(n, one, many);
  };
  add(r.Days, "dia", "dias");
  add(r.Months, "mês", "meses");
  add(r.DatedSettings, "configuração datada", "configurações datadas");
  add(r.Bills, "fatura", "faturas");
  add(r.GeneralSettings, "configuração geral", "configurações gerais");
  return list.empty() ? "nada a recuperar do servidor" : "recuperados do servidor: " + list;
}

std::string RestoredSummary(const RestoreCounts& r) {
  return "Recuperados do servidor: " + CountText(r.Days, "dia", "dias") + ", " + CountText(r.Months, "mês", "meses") +
         ", " + CountText(r.DatedSettings, "configuração datada", "configurações datadas") + ", " +
         CountText(r.Bills, "fatura", "faturas");
}

}  // namespace vexor
