// A facility's share of a bill, stored in a member unit's own database.
#include <functional>
#include <optional>

#include "platform/DaoDatabase.h"
#include "units/framework/IFacilityUnit_.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

// Runs inside the transaction StoreFacilityBilling opened, and never ends it. False means the
// stored bill needs no write, and then the synchronisation dates stay as they are; an error status
// makes the caller roll back.
DaoResult<bool> WriteBilling(DaoDatabase& db, const std::string& id, double BillingDate, const std::string& BillingPars,
                             std::int32_t BillingSync) {
  DaoResult<DaoRecordset> bills = OpenTable(db, "Faturamentos");
  if (!bills.ok()) return bills.status();
  DaoStatus s = bills->Seek(DaoSeek::Equal, {DaoValue(BillingDate)});
  if (!s.ok()) return s;
  std::optional<StoredBilling> stored;
  if (!bills->NoMatch()) {
    const RowReader r(*bills);
    stored = StoredBilling{r.Text("Faturamento"), r.Long("Sincronismo")};
  }
  if (!BillingWriteNeeded(stored, BillingPars, BillingSync)) return false;
  // Edit changes the row the Seek above found, so the recordset must not move in between.
  s = stored ? bills->Edit() : bills->AddNew();
  if (!s.ok()) return s;
  {
    RowWriter w(*bills);
    w.Set("Data", BillingDate);
    w.Set("Faturamento", BillingPars);
    w.Set("Sincronismo", BillingSync);
    s = w.status().ok() ? bills->Update() : w.status();
  }
  if (!s.ok()) return s;

  // Zeroed in the same transaction as the bill, so a failure here also takes back the bill just
  // written.
  s = ResetBillingSync(db, id);
  if (!s.ok()) return s;
  return true;
}

}  // namespace

DaoStatus ResetBillingSync(DaoDatabase& db, const std::string& id) {
  DaoResult<DaoRecordset> general = OpenTable(db, "Configurações gerais");
  if (!general.ok()) return general.status();
  DaoStatus s = general->Seek(DaoSeek::Equal, {DaoValue(id)});
  // A database without a settings row for this id counts as success, and nothing is written.
  if (!s.ok() || general->NoMatch()) return s;
  s = general->Edit();
  if (!s.ok()) return s;
  RowWriter w(*general);
  w.Set("Sincronismo - faturamentos", 0.0);
  w.Set("Início de sincronização - faturamentos", 0.0);
  return w.status().ok() ? general->Update() : w.status();
}

DaoResult<bool> StoreFacilityBilling(DaoDatabase& db, const std::string& id, double BillingDate,
                                     const std::string& BillingPars, std::int32_t BillingSync) {
  DaoStatus s = db.BeginTrans();
  if (!s.ok()) return s;
  DaoResult<bool> written = WriteBilling(db, id, BillingDate, BillingPars, BillingSync);
  // Only an error rolls back; a result of false is still ok and goes on to the commit, which
  // closes the transaction.
  if (!written.ok()) {
    (void)db.Rollback();
    return written;
  }
  s = db.CommitTrans();
  if (!s.ok()) return s;
  return written;
}

DaoStatus DropFacilityBillings(DaoDatabase& db, const std::string& id,
                               const std::function<bool(const std::string& text)>& keep) {
  DaoResult<DaoRecordset> bills = OpenTable(db, "Faturamentos");
  if (!bills.ok()) return bills.status();
  DaoStatus s = db.BeginTrans();
  bool deleted = false;
  // One status drives the loop: a failed BeginTrans skips it, and a failed move ends it with the
  // error kept for the check below. After a Delete the loop still steps on with MoveNext, which
  // leaves the deleted row.
  for (s = s.ok() ? bills->MoveFirst() : s; s.ok() && !bills->Eof(); s = bills->MoveNext()) {
    if (!keep(RowReader(*bills).Text("Faturamento"))) {
      s = bills->Delete();
      deleted = true;
      if (!s.ok()) break;
    }
  }
  // When keep accepted every bill the dates stay untouched, so no needless resend follows.
  if (s.ok() && deleted) s = ResetBillingSync(db, id);
  if (!s.ok()) {
    (void)db.Rollback();
    return s;
  }
  return db.CommitTrans();
}

}  // namespace vexor
