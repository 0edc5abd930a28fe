/*
 * Compares a file's sync marks from before and after a repair and stores each difference as a row
 * keyed by mark table and period. Marks are read from a file by table, merged by period, and
 * written in a transaction; readers later walk one table's rows and test each against its current
 * mark. A reserved period number in the same table records that the repair touched that mark table
 * at all, so readers of held periods skip it.
 */
#include "units/framework/RepairHeldPeriods.h"

#include <limits>
#include <map>

namespace vexor {

namespace {

// -1 stands for "no mark": the fields are required, as every created field.
constexpr std::int32_t kNoMark = -1;
// The row of a mark table that keeps every period the server holds and the
// file lacks: a period lost whole with its mark row leaves nothing to hold.
constexpr std::int32_t kServerOnlyRow = std::numeric_limits<std::int32_t>::min();

DaoTableDef HeldTableDef() {
  DaoTableDef def;
  def.name = kRepairHeldTable;
  def.fields = {DaoFieldDef("Tabela", DaoType::Text, 64), DaoFieldDef("Período", DaoType::Long),
                DaoFieldDef("Antes", DaoType::Long), DaoFieldDef("Depois", DaoType::Long)};
  // The first two fields form the key, so rows sort by table name and then period; the seeks and
  // the walk in ReadRepairHeld rely on that order.
  def.keyFieldCount = 2;
  return def;
}

DaoResult<DaoRecordset> OpenHeldTable(DaoDatabase& db, bool create) {
  if (!db.FindTable(kRepairHeldTable)) {
    if (!create) return DaoStatus(kDaoErrTableNotFound, std::string("Tabela ausente: ") + kRepairHeldTable);
    if (DaoStatus s = db.CreateTable(HeldTableDef()); !s) return s;
  }
  return db.OpenRecordset(kRepairHeldTable);
}

// Turns the stored -1 back into none. Real marks are masked to 0 to 65535 when read by
// ReadMarkTables, so they never collide with it.
std::optional<std::int32_t> MarkOrNone(std::int64_t v) {
  if (v < 0) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

}  // namespace

bool StillHeld(const RepairHeldPeriod& p, std::optional<std::int32_t> current) {
  // A period with no current mark differs from any earlier mark, so one lost whole stays held.
  // With Before 200 and After 150, a current 150 or none holds it and 200 lets it go.
  if (p.Before) return current != p.Before;
  return current == p.After;
}

DaoStatus HoldRepairedPeriods(DaoDatabase& db, const std::string& markTable, const std::vector<SyncMark>& before,
                              const std::vector<SyncMark>& after) {
  // With before {5: 100, 6: 200, 8: 40} and after {5: 100, 6: 150, 7: 30}, this ends as 6: (200,
  // 150), 7: (-1, 30) and 8: (40, -1), once the unchanged 5 is erased.
  std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> changed;  // period: before, after
  for (const SyncMark& m : before) changed[m.Period] = {m.Mark, kNoMark};
  for (const SyncMark& m : after) {
    const auto [at, added] = changed.try_emplace(m.Period, kNoMark, m.Mark);
    if (!added) at->second.second = m.Mark;
  }
  std::erase_if(changed, [](const auto& e) { return e.second.first == e.second.second; });
  DaoResult<DaoRecordset> rs = OpenHeldTable(db, true);
  if (!rs) return rs.status();
  // Written even when no mark changed, since a period that lost its mark row along with its data
  // shows no difference here.
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {DaoValue(markTable), DaoValue(kServerOnlyRow)}); !s) return s;
  if (rs->NoMatch()) {
    if (DaoStatus s = rs->AddNew(); !s) return s;
    if (DaoStatus s = rs->SetField("Tabela", markTable); !s) return s;
    if (DaoStatus s = rs->SetField("Período", kServerOnlyRow); !s) return s;
    if (DaoStatus s = rs->Update(); !s) return s;
  }
  for (const auto& [period, marks] : changed) {
    if (DaoStatus s = rs->Seek(DaoSeek::Equal, {DaoValue(markTable), DaoValue(period)}); !s) return s;
    if (rs->NoMatch()) {
      if (DaoStatus s = rs->AddNew(); !s) return s;
      if (DaoStatus s = rs->SetField("Tabela", markTable); !s) return s;
      if (DaoStatus s = rs->SetField("Período", period); !s) return s;
      // Set only on a new row. An existing row goes through Edit and gets just a new "Depois",
      // which keeps the mark from before the first repair.
      if (DaoStatus s = rs->SetField("Antes", marks.first); !s) return s;
    } else if (DaoStatus s = rs->Edit(); !s) {
      return s;
    }
    if (DaoStatus s = rs->SetField("Depois", marks.second); !s) return s;
    if (DaoStatus s = rs->Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

std::map<std::string, std::vector<SyncMark>> ReadMarkTables(const std::string& path, const DatabaseSchema& schema) {
  std::map<std::string, std::vector<SyncMark>> out;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  if (!db) return out;
  for (const DatabaseTableSchema& t : schema) {
    if (t.SyncGranularity <= 0) continue;
    DaoResult<DaoRecordset> rs = db->OpenRecordset(t.TableName);
    if (!rs) continue;
    // A table that opens but has no rows still gets an empty entry, while one that cannot be
    // opened gets none; HoldRepairedPeriodsSince treats both as no marks.
    std::vector<SyncMark>& marks = out[t.TableName];
    for (; !rs->Eof(); (void)rs->MoveNext()) {
      DaoResult<DaoValue> period = rs->Field(0), mark = rs->Field(1);
      if (!period || !mark) break;
      // The mask makes a mark stored as a negative 16-bit number positive: -2 becomes 65534.
      marks.push_back({period->AsInt32(), mark->AsInt32() & 0xFFFF});
    }
  }
  return out;
}

DaoStatus HoldRepairedPeriodsSince(const std::string& path, const DatabaseSchema& schema,
                                   const std::map<std::string, std::vector<SyncMark>>& before) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) return db.status();
  const std::map<std::string, std::vector<SyncMark>> after = ReadMarkTables(path, schema);
  return DaoRunInTransaction(*db, [&](DaoDatabase& d) {
    for (const DatabaseTableSchema& t : schema) {
      if (t.SyncGranularity <= 0) continue;
      const auto b = before.find(t.TableName);
      const auto a = after.find(t.TableName);
      if (DaoStatus s = HoldRepairedPeriods(d, t.TableName, b == before.end() ? std::vector<SyncMark>{} : b->second,
                                            a == after.end() ? std::vector<SyncMark>{} : a->second);
          !s)
        return s;
    }
    // Shares the transaction with the held rows, so a failure here undoes them as well and the
    // file never keeps one without the other.
    return SetReadAgainPending(d, true);
  });
}

DaoResult<std::vector<RepairHeldPeriod>> ReadRepairHeld(DaoDatabase& db, const std::string& markTable) {
  std::vector<RepairHeldPeriod> held;
  if (!db.FindTable(kRepairHeldTable)) return held;
  DaoResult<DaoRecordset> rs = OpenHeldTable(db, false);
  if (!rs) return rs.status();
  // Seeks on the table name alone, the first key field, to land on that table's first row; the
  // walk stops at the next table's name.
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {DaoValue(markTable)}); !s) return s;
  for (; !rs->Eof(); (void)rs->MoveNext()) {
    DaoResult<DaoValue> table = rs->Field(0);
    if (!table) return table.status();
    if (table->AsText() != markTable) break;
    DaoResult<DaoValue> period = rs->Field(1), before = rs->Field(2), after = rs->Field(3);
    if (!period) return period.status();
    if (!before) return before.status();
    if (!after) return after.status();
    // The reserved row has the lowest 32-bit number and so comes first among its table's rows; it
    // is no period.
    if (period->AsInt64() == kServerOnlyRow) continue;
    held.push_back({period->AsInt64(), MarkOrNone(before->AsInt64()), MarkOrNone(after->AsInt64())});
  }
  return held;
}

DaoResult<bool> KeepsServerOnlyPeriods(DaoDatabase& db, const std::string& markTable) {
  if (!db.FindTable(kRepairHeldTable)) return false;
  DaoResult<DaoRecordset> rs = OpenHeldTable(db, false);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {DaoValue(markTable), DaoValue(kServerOnlyRow)}); !s) return s;
  return !rs->NoMatch();
}

}  // namespace vexor
