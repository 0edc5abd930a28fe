/*
 * Stores, reads and carries between files the three tables that qualify the marks of a marks
 * table. Rows are keyed first by the marks table's name and then by period, so one file can serve
 * several marks tables and a keyed seek plus a forward walk finds everything about a period. A
 * missing table reads as nothing held, and the writers create one only when there is something to
 * put in it. Marks are cut to their low 16 bits wherever they are read or compared. No function
 * here opens a transaction, so making several writes stand or fall together rests with the caller.
 */
#include "units/framework/ServerHeldPeriods.h"

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "common/DaySerial.h"

#include "platform/DaoRecordset.h"
#include "platform/DaoTableDef.h"

namespace vexor {

namespace {

// The readers and CopyServerHeld address these fields by number, 0 to 3, so their order is part of
// the contract. The key is the first two, which allows one held row per period of a marks table.
DaoTableDef ServerHeldDef() {
  DaoTableDef def;
  def.name = kServerHeldTable;
  def.fields = {DaoFieldDef("Tabela", DaoType::Text, 64), DaoFieldDef("Período", DaoType::Long),
                DaoFieldDef("Sincronismo", DaoType::Long), DaoFieldDef("Só do servidor", DaoType::Boolean)};
  def.keyFieldCount = 2;
  return def;
}

// The ordinal is the third key field: it lets a period have many records and gives them back in
// the order they were written.
DaoTableDef ServerRecordsDef() {
  DaoTableDef def;
  def.name = kServerRecordsTable;
  def.fields = {DaoFieldDef("Tabela", DaoType::Text, 64), DaoFieldDef("Período", DaoType::Long),
                DaoFieldDef("Ordem", DaoType::Long), DaoFieldDef("Registro", DaoType::LongBinary)};
  def.keyFieldCount = 3;
  return def;
}

// The whole row is the key, so a stamp is noted once per period and the stamps of a period come
// out ascending, as ServerCopy::Elsewhere promises.
DaoTableDef ServerElsewhereDef() {
  DaoTableDef def;
  def.name = kServerElsewhereTable;
  def.fields = {DaoFieldDef("Tabela", DaoType::Text, 64), DaoFieldDef("Período", DaoType::Long),
                DaoFieldDef("Data", DaoType::Date)};
  def.keyFieldCount = 3;
  return def;
}

// Visits the rows of a period in one of the tables keyed by table and
// period; visit says whether to go on.
DaoStatus EachOfPeriod(DaoRecordset& rs, const std::string& marksTable, std::int32_t period,
                       const std::function<DaoResult<bool>(DaoRecordset&)>& visit) {
  // Seeks on the leading two key fields only. In the tables with a third one this lands on the
  // period's first row, whatever its ordinal or date.
  if (DaoStatus s = rs.Seek(DaoSeek::GreaterEqual, {DaoValue(marksTable), DaoValue(period)}); !s) return s;
  while (!rs.Eof()) {
    DaoResult<DaoValue> table = rs.Field(0), at = rs.Field(1);
    if (!table) return table.status();
    if (!at) return at.status();
    // Rows follow in key order, so the first one of another table or period ends the walk. Without
    // this check a period with no rows would visit those of the next one, where the seek for "at
    // or after" lands.
    if (table->IsNull() || at->IsNull() || table->AsText() != marksTable || at->AsInt32() != period) break;
    DaoResult<bool> more = visit(rs);
    if (!more) return more.status();
    // A visitor that answers false ends the walk as a success; only an error status makes it fail.
    if (!*more) break;
    if (DaoStatus s = rs.MoveNext(); !s) return s;
  }
  return DaoStatus::Ok();
}

// Stops at the first row found, so the cost does not grow with the number of records kept and none
// of their bytes are read.
DaoResult<bool> HasServerRecords(DaoDatabase& db, const std::string& marksTable, std::int32_t period) {
  if (!db.FindTable(kServerRecordsTable)) return false;
  DaoResult<DaoRecordset> rs = db.OpenRecordset(kServerRecordsTable);
  if (!rs) return rs.status();
  bool any = false;
  if (DaoStatus s = EachOfPeriod(*rs, marksTable, period,
                                 [&](DaoRecordset&) -> DaoResult<bool> {
                                   any = true;
                                   return false;
                                 });
      !s)
    return s;
  return any;
}

// Adds the source's rows to whatever the target already holds, without looking for equal keys
// there. A table absent from the source is not created in the target.
DaoStatus CopyTable(DaoDatabase& from, DaoDatabase& to, const DaoTableDef& def) {
  if (!from.FindTable(def.name)) return DaoStatus::Ok();
  DaoResult<DaoRecordset> in = from.OpenRecordset(def.name);
  if (!in) return in.status();
  if (!to.FindTable(def.name))
    if (DaoStatus s = to.CreateTable(def); !s) return s;
  DaoResult<DaoRecordset> out = to.OpenRecordset(def.name);
  if (!out) return out.status();
  const int fields = static_cast<int>(def.fields.size());
  for (; !in->Eof(); (void)in->MoveNext()) {
    std::vector<DaoValue> v;
    for (int i = 0; i < fields; ++i) {
      DaoResult<DaoValue> f = in->Field(i);
      if (!f) return f.status();
      v.push_back(*f);
    }
    // A row with any Null field is left behind and the copy goes on: in these tables each field is
    // either part of the key or the record itself.
    if (std::any_of(v.begin(), v.end(), [](const DaoValue& x) { return x.IsNull(); })) continue;
    if (DaoStatus s = out->AddNew(); !s) return s;
    for (int i = 0; i < fields; ++i)
      if (DaoStatus s = out->SetField(i, v[static_cast<std::size_t>(i)]); !s) return s;
    if (DaoStatus s = out->Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

// The mark of a period in a marks table; nothing when it has none.
DaoResult<std::optional<std::int32_t>> MarkOf(DaoDatabase& db, const std::string& table, std::int32_t period) {
  // No marks table, no row for the period and a Null mark all give the same answer, nothing, and
  // are not errors.
  if (!db.FindTable(table)) return std::optional<std::int32_t>();
  DaoResult<DaoRecordset> rs = db.OpenRecordset(table);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {DaoValue(period)}); !s) return s;
  if (rs->NoMatch()) return std::optional<std::int32_t>();
  DaoResult<DaoValue> mark = rs->Field("Sincronismo");
  if (!mark) return mark.status();
  if (mark->IsNull()) return std::optional<std::int32_t>();
  // Only the low 16 bits count, so a mark stored as a negative number equals its unsigned form: -2
  // gives 65534, as 65534 itself does.
  return std::optional<std::int32_t>(mark->AsInt32() & 0xFFFF);
}

}  // namespace

DaoResult<std::vector<ServerHeldPeriod>> ReadServerHeld(DaoDatabase& db, const std::string& marksTable,
                                                        std::int64_t from) {
  std::vector<ServerHeldPeriod> out;
  if (!db.FindTable(kServerHeldTable)) return out;
  DaoResult<DaoRecordset> rs = db.OpenRecordset(kServerHeldTable);
  if (!rs) return rs.status();
  // Starts at the first held period at or after `from`, which itself need not be held. The loop
  // then checks only the table's name, since the later periods of that table are wanted too.
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {DaoValue(marksTable), DaoValue(static_cast<long long>(from))}); !s)
    return s;
  for (; !rs->Eof(); (void)rs->MoveNext()) {
    DaoResult<DaoValue> table = rs->Field(0), period = rs->Field(1), mark = rs->Field(2), alone = rs->Field(3);
    for (const auto* f : {&table, &period, &mark, &alone})
      if (!*f) return f->status();
    if (table->IsNull() || table->AsText() != marksTable) break;
    // A row without a period or mark fails the whole read, so the caller is not handed a list that
    // silently lacks a held period.
    if (period->IsNull() || mark->IsNull())
      return DaoStatus(kDaoErrTypeMismatch, std::string("\"") + kServerHeldTable + "\": linha ilegível.");
    // A Null flag reads as not Alone, the case in which the mark is the one the server listed.
    out.push_back({period->AsInt32(), mark->AsInt32() & 0xFFFF, !alone->IsNull() && alone->AsBool()});
  }
  // CopyKept is not stored but worked out here from the records table, so it follows what
  // WriteServerRecords last left. Periods that are Alone are not looked up and keep it false.
  for (ServerHeldPeriod& h : out) {
    if (h.Alone) continue;
    DaoResult<bool> kept = HasServerRecords(db, marksTable, h.Period);
    if (!kept) return kept.status();
    h.CopyKept = *kept;
  }
  return out;
}

// The two halves are read independently: a missing table or a period without rows leaves just that
// vector empty.
DaoResult<ServerCopy> ReadServerCopy(DaoDatabase& db, const std::string& marksTable, std::int32_t period) {
  ServerCopy copy;
  if (db.FindTable(kServerRecordsTable)) {
    DaoResult<DaoRecordset> rs = db.OpenRecordset(kServerRecordsTable);
    if (!rs) return rs.status();
    if (DaoStatus s = EachOfPeriod(*rs, marksTable, period,
                                   [&](DaoRecordset& r) -> DaoResult<bool> {
                                     DaoResult<DaoValue> record = r.Field(3);
                                     if (!record) return record.status();
                                     // A missing record cannot be skipped as a Null date is below:
                                     // the copy would pass for complete while being one record
                                     // short.
                                     if (record->IsNull())
                                       return DaoStatus(kDaoErrTypeMismatch, std::string("\"") + kServerRecordsTable +
                                                                                 "\": linha ilegível.");
                                     copy.Records.push_back(record->AsBytes());
                                     return true;
                                   });
        !s)
      return s;
  }
  if (db.FindTable(kServerElsewhereTable)) {
    DaoResult<DaoRecordset> rs = db.OpenRecordset(kServerElsewhereTable);
    if (!rs) return rs.status();
    if (DaoStatus s = EachOfPeriod(*rs, marksTable, period,
                                   [&](DaoRecordset& r) -> DaoResult<bool> {
                                     DaoResult<DaoValue> date = r.Field(2);
                                     if (!date) return date.status();
                                     if (!date->IsNull()) copy.Elsewhere.push_back(date->AsDate());
                                     return true;
                                   });
        !s)
      return s;
  }
  return copy;
}

DaoStatus WriteServerRecords(DaoDatabase& db, const std::string& marksTable, std::int32_t period,
                             const std::vector<std::string>& records) {
  if (!db.FindTable(kServerRecordsTable)) {
    // With no table there is nothing to forget, so an empty list does not create one.
    if (records.empty()) return DaoStatus::Ok();
    if (DaoStatus s = db.CreateTable(ServerRecordsDef()); !s) return s;
  }
  DaoResult<DaoRecordset> rs = db.OpenRecordset(kServerRecordsTable);
  if (!rs) return rs.status();
  // The old rows go first, since ordinals start again at 0: replacing five records by two without
  // this would collide on 0 and 1 and leave 2 to 4 of the old copy behind them.
  if (DaoStatus s = EachOfPeriod(*rs, marksTable, period,
                                 [](DaoRecordset& r) -> DaoResult<bool> {
                                   if (DaoStatus d = r.Delete(); !d) return d;
                                   return true;
                                 });
      !s)
    return s;
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (DaoStatus s = rs->AddNew(); !s) return s;
    if (DaoStatus s = rs->SetField(0, DaoValue(marksTable)); !s) return s;
    if (DaoStatus s = rs->SetField(1, DaoValue(period)); !s) return s;
    // The position in the vector becomes the ordinal, so ReadServerCopy returns the records in
    // this same order.
    if (DaoStatus s = rs->SetField(2, DaoValue(static_cast<long long>(k))); !s) return s;
    if (DaoStatus s = rs->SetField(3, DaoValue::FromBytes(records[k])); !s) return s;
    if (DaoStatus s = rs->Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

DaoStatus AddElsewhere(DaoDatabase& db, const std::string& marksTable, std::int32_t period,
                       const std::vector<double>& stamps) {
  if (stamps.empty()) return DaoStatus::Ok();
  if (!db.FindTable(kServerElsewhereTable))
    if (DaoStatus s = db.CreateTable(ServerElsewhereDef()); !s) return s;
  DaoResult<DaoRecordset> rs = db.OpenRecordset(kServerElsewhereTable);
  if (!rs) return rs.status();
  for (double stamp : stamps) {
    // Looks for the exact key before adding. Each row is written before the next seek, so a stamp
    // repeated within `stamps` is also added once.
    if (DaoStatus s = rs->Seek(DaoSeek::Equal, {DaoValue(marksTable), DaoValue(period), DaoValue(stamp)}); !s) return s;
    if (!rs->NoMatch()) continue;
    if (DaoStatus s = rs->AddNew(); !s) return s;
    if (DaoStatus s = rs->SetField(0, DaoValue(marksTable)); !s) return s;
    if (DaoStatus s = rs->SetField(1, DaoValue(period)); !s) return s;
    if (DaoStatus s = rs->SetField(2, DaoValue(stamp)); !s) return s;
    if (DaoStatus s = rs->Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

DaoStatus DropElsewhere(DaoDatabase& db, const std::string& marksTable, std::int32_t period,
                        const std::vector<double>& stamps) {
  if (stamps.empty() || !db.FindTable(kServerElsewhereTable)) return DaoStatus::Ok();
  std::set<std::int64_t> drop;
  // Stamps are matched by the integers SerialToSeconds gives and not as doubles, so two serials
  // that differ only by rounding still count as the same stamp.
  for (double stamp : stamps) drop.insert(SerialToSeconds(stamp));
  DaoResult<DaoRecordset> rs = db.OpenRecordset(kServerElsewhereTable);
  if (!rs) return rs.status();
  // The walk goes on after a deletion, because several stamps of the period may have to go.
  return EachOfPeriod(*rs, marksTable, period, [&](DaoRecordset& r) -> DaoResult<bool> {
    DaoResult<DaoValue> date = r.Field(2);
    if (!date) return date.status();
    if (!date->IsNull() && drop.contains(SerialToSeconds(date->AsDate())))
      if (DaoStatus d = r.Delete(); !d) return d;
    return true;
  });
}

// Updates the period's row or adds it. The key comes from the `period` argument, not from
// held->Period, and CopyKept is not written because ReadServerHeld derives it.
DaoStatus WriteServerHeld(DaoDatabase& db, const std::string& marksTable, std::int32_t period,
                          const std::optional<ServerHeldPeriod>& held) {
  if (!db.FindTable(kServerHeldTable)) {
    if (!held) return DaoStatus::Ok();
    if (DaoStatus s = db.CreateTable(ServerHeldDef()); !s) return s;
  }
  DaoResult<DaoRecordset> rs = db.OpenRecordset(kServerHeldTable);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {DaoValue(marksTable), DaoValue(period)}); !s) return s;
  // Forgetting a period that is not held succeeds, so callers need not check first.
  if (!held) return rs->NoMatch() ? DaoStatus::Ok() : rs->Delete();
  if (DaoStatus s = rs->NoMatch() ? rs->AddNew() : rs->Edit(); !s) return s;
  if (DaoStatus s = rs->SetField(0, DaoValue(marksTable)); !s) return s;
  if (DaoStatus s = rs->SetField(1, DaoValue(period)); !s) return s;
  if (DaoStatus s = rs->SetField(2, DaoValue(held->Mark & 0xFFFF)); !s) return s;
  if (DaoStatus s = rs->SetField(3, DaoValue(held->Alone)); !s) return s;
  return rs->Update();
}

// Reads the period's present mark from the marks table, so it has to run after that mark was
// updated for the row just written. With an older mark, CopyServerHeld would find the two
// different and drop the hold.
DaoStatus HoldFedPeriod(DaoDatabase& db, const std::string& marksTable, std::int32_t period) {
  DaoResult<std::optional<std::int32_t>> mark = MarkOf(db, marksTable, period);
  if (!mark) return mark.status();
  // Leaves an earlier hold of the period as it is; it does not delete it.
  if (!*mark) return DaoStatus::Ok();
  return WriteServerHeld(db, marksTable, period, ServerHeldPeriod{period, **mark, true});
}

// The target's marks must already be rebuilt when this runs, since the holds that are Alone are
// matched to them. The other holds keep the server's listed mark and are copied as they stand.
DaoStatus CopyServerHeld(DaoDatabase& from, DaoDatabase& to) {
  // The server's records as it sent them, and the rows it sent under other
  // periods, are the file's own account of the server's copy.
  if (DaoStatus s = CopyTable(from, to, ServerRecordsDef()); !s) return s;
  if (DaoStatus s = CopyTable(from, to, ServerElsewhereDef()); !s) return s;
  if (!from.FindTable(kServerHeldTable)) return DaoStatus::Ok();
  DaoResult<DaoRecordset> in = from.OpenRecordset(kServerHeldTable);
  if (!in) return in.status();
  if (!to.FindTable(kServerHeldTable))
    if (DaoStatus s = to.CreateTable(ServerHeldDef()); !s) return s;
  DaoResult<DaoRecordset> out = to.OpenRecordset(kServerHeldTable);
  if (!out) return out.status();
  for (; !in->Eof(); (void)in->MoveNext()) {
    std::array<DaoValue, 4> v;
    for (int i = 0; i < 4; ++i) {
      DaoResult<DaoValue> f = in->Field(i);
      if (!f) return f.status();
      v[static_cast<std::size_t>(i)] = *f;
    }
    // The flag may be Null, unlike the key and the mark; such a row is copied as one that is not
    // Alone.
    if (v[0].IsNull() || v[1].IsNull() || v[2].IsNull()) continue;
    // The copy's marks were rebuilt: a period of the server's rows alone,
    // unchanged by the unit's readings, is held under its rebuilt mark.
    if (!v[3].IsNull() && v[3].AsBool()) {
      const std::string table = v[0].AsText();
      const std::int32_t period = v[1].AsInt32();
      DaoResult<std::optional<std::int32_t>> was = MarkOf(from, table, period), now = MarkOf(to, table, period);
      if (!was) return was.status();
      if (!now) return now.status();
      const std::int32_t heldMark = v[2].AsInt32() & 0xFFFF;
      // The hold had already ended in the source: if it was kept under 25 and the period's mark is
      // now 40, other rows changed the period, and carrying the hold would revive it.
      if (*was && **was != heldMark) continue;
      if (!*now) {
        // One the server sent empty keeps its mark in the copy too: without
        // one, a unit made to send would delete the server's period.
        if (!*was || !to.FindTable(table)) continue;
        // Writes the period into the target's marks table under the held mark, so the mark and the
        // hold copied below agree there.
        DaoResult<DaoRecordset> marks = to.OpenRecordset(table);
        if (!marks) return marks.status();
        if (DaoStatus s = marks->AddNew(); !s) return s;
        if (DaoStatus s = marks->SetField(0, DaoValue(period)); !s) return s;
        if (DaoStatus s = marks->SetField("Sincronismo", DaoValue(heldMark)); !s) return s;
        if (DaoStatus s = marks->Update(); !s) return s;
      } else {
        // If the source has 25 both as mark and as held mark and the rebuild gave 31, the hold is
        // written with 31. Left at 25 it would look like one the unit's readings had since
        // changed.
        v[2] = DaoValue(**now);
      }
    }
    if (DaoStatus s = out->AddNew(); !s) return s;
    for (int i = 0; i < 4; ++i)
      if (DaoStatus s = out->SetField(i, v[static_cast<std::size_t>(i)]); !s) return s;
    if (DaoStatus s = out->Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

}  // namespace vexor
