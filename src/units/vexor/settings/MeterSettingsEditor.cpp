// Loading, saving and editing a meter's list of dated settings records.
#include "units/vexor/settings/MeterSettingsEditor.h"

#include <algorithm>
#include <cstdio>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/DaoDatabase.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/layout/VexorDatabaseSchema.h"
#include "units/vexor/settings/MeterSettingsClipboard.h"
#include "units/vexor/settings/record/MeterSettingsText.h"

namespace vexor {
namespace {

constexpr char kLoadFatalText[] =
    "Erro fatal em \"frmSetupUnits_Vexor_Meters.LoadAllSettings\".\r\nO Sistema será encerrado.";

std::string ErrorText(const DaoStatus& s) { return "Erro " + std::to_string(s.number()) + ": " + s.description(); }

// Saved stays false and RecordIndex stays -1, so a database failure shows a message without
// pointing the user at a record.
MeterSettingsSaveResult SaveFailure(const DaoStatus& s) {
  MeterSettingsSaveResult r;
  r.Message =
      "Não foi possível salvar as configurações de medição e faturamento; nada foi alterado.\r\n" + ErrorText(s);
  return r;
}

// The table of this meter, created from the registrar layout when an older
// database lacks it.
DaoStatus EnsureTable(DaoDatabase& db, const std::string& table) {
  if (db.FindTable(table)) return DaoStatus::Ok();
  // Only a table named in the registrar layout can be created; any other name falls through to the
  // "table not found" status.
  for (const DatabaseTableSchema& t : GetVexorDatabaseSchema(false))
    if (t.TableName == table) return db.CreateTable(TableDefOf(t));
  return DaoStatus(kDaoErrTableNotFound, table);
}

// Appends to out as it reads, so after a failure out may hold part of the rows. LoadAllSettings
// therefore passes a local list and discards it on failure.
DaoStatus ReadRows(DaoDatabase& db, const std::string& table, std::vector<MeterSettingsRecord>& out) {
  DaoResult<DaoRecordset> rs = db.OpenRecordset(table);
  if (!rs) return rs.status();
  for (; !rs->Eof();) {
    DaoResult<DaoValue> date = rs->Field("Data");
    DaoResult<DaoValue> text = rs->Field("Configurações");
    if (!date) return date.status();
    if (!text) return text.status();
    MeterSettingsRecord r;
    r.ValidFrom = date->AsDate();
    SettingsRecordFromText(r, text->AsText());
    out.push_back(std::move(r));
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return DaoStatus::Ok();
}

// Every row replaced and both synchronisation dates zeroed; the caller owns the transaction.
DaoStatus WriteRows(DaoDatabase& db, const std::string& table, const std::string& rowId,
                    const std::vector<std::pair<double, std::string>>& rows) {
  {
    // The inner braces end this recordset before the general settings table is opened.
    DaoResult<DaoRecordset> rs = db.OpenRecordset(table);
    if (!rs) return rs.status();
    while (!rs->Eof()) {
      if (DaoStatus s = rs->Delete(); !s) return s;
      // Deleting does not advance the recordset; this move steps off the deleted row to the next
      // one.
      if (DaoStatus s = rs->MoveNext(); !s) return s;
    }
    for (const auto& [date, text] : rows) {
      if (DaoStatus s = rs->AddNew(); !s) return s;
      if (DaoStatus s = rs->SetField("Data", DaoValue(date)); !s) return s;
      if (DaoStatus s = rs->SetField("Configurações", DaoValue(text)); !s) return s;
      // The checksum is computed from the same text that is stored beside it, so the two fields
      // always change together.
      if (DaoStatus s = rs->SetField("Sincronismo", DaoValue(SettingsTextChecksum(text))); !s) return s;
      if (DaoStatus s = rs->Update(); !s) return s;
    }
  }
  DaoResult<DaoRecordset> general = db.OpenRecordset("Configurações gerais");
  if (!general) return general.status();
  if (DaoStatus s = general->Seek(DaoSeek::Equal, {DaoValue(rowId)}); !s) return s;
  // A meter without a row in the general settings has no dates to reset. That counts as success,
  // so the new records are still committed.
  if (general->NoMatch()) return DaoStatus::Ok();
  if (DaoStatus s = general->Edit(); !s) return s;
  for (const char* field : {"Sincronismo - configurações de medição e faturamento",
                            "Início de sincronização - configurações de medição e faturamento"})
    if (DaoStatus s = general->SetField(field, DaoValue(0.0)); !s) return s;
  return general->Update();
}

}  // namespace

std::string ValidityDateText(double date) { return FormatDatePattern(date, LocaleDateFormat() + " - hh:mm"); }

// 999999 is the largest id that fits the six digits of the file name, and negative ids would put a
// sign into it.
bool MeterSettingsEditor::TargetValid() const {
  return UnitId >= 0 && UnitId <= 999999 && Channel >= 1 && Channel <= 4;
}

std::string MeterSettingsEditor::DatabaseName(const std::string& dataFolder) const {
  char id[16];
  // Unit 42 gives "000042". The folder is put in front unchanged, so it must already end in its
  // separator.
  std::snprintf(id, sizeof id, "%06d", static_cast<int>(UnitId));
  return dataFolder + id + ".mdb";
}

std::string MeterSettingsEditor::TableName() const { return "Medidor " + std::to_string(Channel) + " - configurações"; }

// Everything is read into a local list first and the members change only after the last step that
// can fail, so a failed load leaves the earlier list and selection as they were.
bool MeterSettingsEditor::LoadAllSettings(const std::string& dataFolder, const FatalPath& fatal) {
  // The callback may be empty; the failure is then reported by the return value alone.
  const auto fail = [&] {
    if (fatal) fatal(kLoadFatalText);
    return false;
  };
  if (!TargetValid()) return fail();
  const std::string path = DatabaseName(dataFolder);
  // Must come before the open below, since this is the step that creates a missing database.
  if (!DatabaseOpenOrCreate(path, GetVexorDatabaseSchema(false), false).Ok) return fail();
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) return fail();
  std::vector<MeterSettingsRecord> records;
  if (!EnsureTable(*db, TableName()) || !ReadRows(*db, TableName(), records)) return fail();
  SettingsRecords = std::move(records);
  DateEntries.clear();
  // At first entry i stands for record i. The two numberings part once a record is deleted, so
  // later code must go through DateEntries.
  for (std::size_t i = 0; i < SettingsRecords.size(); ++i) DateEntries.push_back(static_cast<std::int32_t>(i));
  CurrentRecordIndex = SettingsRecords.empty() ? -1 : 0;
  return true;
}

MeterSettingsSaveResult MeterSettingsEditor::SaveAllSettings(const std::string& dataFolder) const {
  MeterSettingsSaveResult result;
  if (!TargetValid()) {
    result.Message = "Unidade ou medidor inválido.";
    return result;
  }
  // The whole list is checked and converted before the database is opened, so a refused record or
  // a repeated date leaves the stored rows untouched.
  std::vector<std::pair<double, std::string>> rows;
  std::vector<std::pair<std::int64_t, std::int32_t>> dates;  // whole seconds, record index
  for (std::size_t i = 0; i < SettingsRecords.size(); ++i) {
    const MeterSettingsRecord& r = SettingsRecords[i];
    // A date of -1 marks a record removed by DeleteSettingsRecord. Skipping it means positions in
    // rows can differ from record indexes, which is why the index is stored with each date.
    if (r.ValidFrom == -1) continue;
    const auto index = static_cast<std::int32_t>(i);
    std::string text;
    // The check also fills the text to store, so what is written is exactly what was checked.
    if (auto fault = CheckSettingsRecord(r, false, &text)) {
      result.Message = "A vigência de " + ValidityDateText(r.ValidFrom) +
                       " não pode ser salva: " + (fault->Tag.empty() ? "" : "\"" + fault->Tag + "\", ") +
                       fault->Reason + ".";
      result.RecordIndex = index;
      result.Tag = fault->Tag;
      return result;
    }
    dates.emplace_back(SerialToSeconds(r.ValidFrom), index);
    rows.emplace_back(r.ValidFrom, std::move(text));
  }
  // Of two records with one date the later in the list is the one to change.
  std::sort(dates.begin(), dates.end());
  std::int32_t duplicate = -1;
  // Picks the lowest record index among the later twins. With dates A, B, B, A and A before B, the
  // sorted indexes are 0, 3, 1, 2; record 3 is found first, then replaced by record 2.
  for (std::size_t k = 1; k < dates.size(); ++k)
    if (dates[k].first == dates[k - 1].first && (duplicate < 0 || dates[k].second < duplicate))
      duplicate = dates[k].second;
  if (duplicate >= 0) {
    result.Message = "Há mais de uma vigência a partir de " +
                     ValidityDateText(SettingsRecords[static_cast<std::size_t>(duplicate)].ValidFrom) +
                     ". Altere a data de uma delas antes de salvar.";
    result.RecordIndex = duplicate;
    return result;
  }

  // Saving only opens the database; creating the file and the table is left to LoadAllSettings.
  DaoResult<DaoDatabase> db = DaoDatabase::Open(DatabaseName(dataFolder));
  if (!db) return SaveFailure(db.status());
  char id[24];
  // The key of the meter's row in the general settings: unit 42, channel 2 gives "000042-2".
  std::snprintf(id, sizeof id, "%06d-%d", static_cast<int>(UnitId), static_cast<int>(Channel));
  if (DaoStatus s = db->BeginTrans(); !s) return SaveFailure(s);
  // The old rows are deleted before the new ones are added, so a failure in between must be rolled
  // back to bring them back.
  if (DaoStatus s = WriteRows(*db, TableName(), id, rows); !s) {
    (void)db->Rollback();
    return SaveFailure(s);
  }
  if (DaoStatus s = db->CommitTrans(); !s) {
    (void)db->Rollback();
    return SaveFailure(s);
  }
  result.Saved = true;
  return result;
}

void MeterSettingsEditor::AddSettingsRecord(double now) {
  MeterSettingsRecord r;
  if (SettingsRecords.empty() || CurrentRecordIndex < 0) {
    r = NewMeterSettingsRecord(now);
  } else {
    r = SettingsRecords[static_cast<std::size_t>(CurrentRecordIndex)];
    // Adding twice on one day gives two records with the same date, which SaveAllSettings refuses
    // until one of them is changed.
    r.ValidFrom = DateOnly(now);
  }
  SettingsRecords.push_back(std::move(r));
  CurrentRecordIndex = static_cast<std::int32_t>(SettingsRecords.size() - 1);
  // The new entry goes to the end whatever its date; the list is not sorted again here.
  DateEntries.push_back(CurrentRecordIndex);
}

// Turns the record index back into a list position: with DateEntries {0, 2} and record 2 selected,
// the entry is 1.
std::int32_t MeterSettingsEditor::SelectedEntry() const {
  const auto at = std::find(DateEntries.begin(), DateEntries.end(), CurrentRecordIndex);
  return CurrentRecordIndex < 0 || at == DateEntries.end() ? -1 : static_cast<std::int32_t>(at - DateEntries.begin());
}

void MeterSettingsEditor::SelectEntry(std::int32_t entry) {
  if (entry < 0 || entry >= static_cast<std::int32_t>(DateEntries.size())) return;
  CurrentRecordIndex = DateEntries[static_cast<std::size_t>(entry)];
}

void MeterSettingsEditor::DeleteSettingsRecord() {
  const std::int32_t entry = SelectedEntry();
  if (entry < 0) return;
  // The record is only marked, because erasing it would shift the indexes held in DateEntries.
  // Deleting entry 1 of three leaves {0, 2} and selects record 2; deleting that one leaves {0} and
  // selects record 0.
  SettingsRecords[static_cast<std::size_t>(CurrentRecordIndex)].ValidFrom = -1;
  DateEntries.erase(DateEntries.begin() + entry);
  if (DateEntries.empty()) {
    // With no entry left, nothing refers to the marked records any more, so they can be dropped.
    SettingsRecords.clear();
    CurrentRecordIndex = -1;
    return;
  }
  SelectEntry(std::min(entry, static_cast<std::int32_t>(DateEntries.size()) - 1));
}

MeterSettingsEditor::PasteStep MeterSettingsEditor::PasteSettings(bool applyDirectly) {
  if (!PasteAvailable || CurrentRecordIndex < 0) return PasteStep::Nothing;
  // PasteOptions is -1 until groups have been set, so a direct paste before that falls through to
  // the question.
  if (applyDirectly && PasteOptions > 0) {
    ApplyPasteGroups();
    return PasteStep::Applied;
  }
  // The default replaces only the initial -1; an earlier choice is offered again as it was.
  if (PasteOptions == -1) PasteOptions = kDefaultPasteOptions;
  return PasteStep::AskGroups;
}

void MeterSettingsEditor::PasteGroupsChosen(std::int32_t options) {
  if (options == 0) return;
  PasteOptions = options;
  ApplyPasteGroups();
}

void MeterSettingsEditor::ApplyPasteGroups() {
  if (CurrentRecordIndex < 0) return;
  // The namespace is needed: inside the class the plain name finds the member function, which
  // hides the free one.
  vexor::ApplyPasteGroups(PasteOptions, PasteBuffer, SettingsRecords[static_cast<std::size_t>(CurrentRecordIndex)]);
}

bool MeterSettingsEditor::CopySettingsToClipboard() const {
  if (CurrentRecordIndex < 0) return false;
  return vexor::CopySettingsToClipboard(SettingsRecords[static_cast<std::size_t>(CurrentRecordIndex)]);
}

bool MeterSettingsEditor::LoadSettingsFromClipboard() {
  // Cleared first, so a failed read disables pasting even though PasteBuffer still holds the
  // earlier record.
  PasteAvailable = false;
  std::optional<MeterSettingsRecord> read = ReadSettingsFromClipboard();
  if (!read) return false;
  PasteBuffer = std::move(*read);
  PasteAvailable = true;
  return true;
}

}  // namespace vexor
