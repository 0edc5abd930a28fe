// The connection log: one row per modem call in the settings and unit databases.
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/Unit_.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

constexpr const char* kLogTable = "Log de conexão";
// How far a call start is moved to find a second no other unit's row holds.
constexpr int kMaxShiftSeconds = 3600;

// Both log rows take these columns from here, so they cannot drift apart. The date is a separate
// argument because the settings row may be stored at a later second than the call began. Failures
// gather in w.status(), which the callers test before Update.
void WriteLogFields(RowWriter& w, const cConnPars& p, double date) {
  w.Set("Data", date);
  w.Set("Duração - total", p.LastAccessTotalDuration);
  w.Set("Duração - discagem", p.LastAccessSetupDuration);
  w.Set("Número de telefone", p.PhoneNumber);
  w.Set("Modo de acesso", p.LastAccessMode);
  w.Set("Horário de acesso", p.AccessTime);
  w.Set("Resultado", p.LastAccessResult);
}

// Seeks the call's start and steps one second at a time until a second is free or holds a row with
// this unit's Id, which is then edited. With other units at 10:00:00 and 10:00:01, the row lands
// on 10:00:02.
DaoStatus WriteSettingsRow(const std::string& path, const cConnPars& p, const std::string& idText) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db.ok()) return db.status();
  DaoResult<DaoRecordset> rs = OpenTable(*db, kLogTable);
  if (!rs.ok()) return rs.status();
  double date = p.LastAccessDate;
  for (int shift = 0;; ++shift) {
    DaoStatus s = rs->Seek(DaoSeek::Equal, {DaoValue(date)});
    if (!s.ok()) return s;
    if (rs->NoMatch() || RowReader(*rs).Text("Id") == idText) {
      s = rs->NoMatch() ? rs->AddNew() : rs->Edit();
      if (!s.ok()) return s;
      break;
    }
    // Shift 0 is the unmoved start, so 3601 seconds are tried before giving up.
    if (shift == kMaxShiftSeconds) {
      return DaoStatus(kDaoErrDuplicateKey, "no free second for the connection log row");
    }
    date = AddSeconds(date, 1);
  }
  RowWriter w(*rs);
  WriteLogFields(w, p, date);
  w.Set("Id", idText);
  if (!w.status().ok()) return w.status();
  return rs->Update();
}

// Here the date is never moved: a row already at that second is overwritten, and no Id is written.
DaoStatus WriteUnitRow(const std::string& path, const cConnPars& p) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db.ok()) return db.status();
  DaoResult<DaoRecordset> rs = OpenTable(*db, kLogTable);
  if (!rs.ok()) return rs.status();
  DaoStatus s = EditOrAdd(*rs, DaoValue(p.LastAccessDate));
  if (!s.ok()) return s;
  RowWriter w(*rs);
  WriteLogFields(w, p, p.LastAccessDate);
  if (!w.status().ok()) return w.status();
  return rs->Update();
}

}  // namespace

// The settings row goes first, and its failure leaves the unit database untouched. Without a log
// Id nothing is written; without a unit database name only the settings row is.
DaoStatus ConnLogWrite(Unit_& unit, const std::string& DataFolder) {
  const std::optional<std::string> idText = UnitLogId(unit.UnitType(), unit.Id(false));
  if (!idText) return DaoStatus::Ok();
  const cConnPars& p = unit.ConnPars();
  DaoStatus s = WriteSettingsRow(DataFolder + kSettingsDatabaseFileName, p, *idText);
  if (!s.ok()) return s;
  const std::string memMass = unit.MemMassName();
  if (memMass.empty()) return DaoStatus::Ok();
  return WriteUnitRow(memMass, p);
}

}  // namespace vexor
