// The rebuild of every synchronisation mark of a database from its stored rows.
#include "units/framework/DatabaseSynchronize.h"

#include <map>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/moduleFileIO.h"
#include "units/framework/DatabaseWork.h"
#include "units/framework/ServerHeldPeriods.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

namespace {

DaoStatus ResetSyncFields(DaoDatabase& db, const DatabaseTableSchema& t) {
  DaoResult<DaoRecordset> rs = db.OpenRecordset(t.TableName);
  if (!rs) return rs.status();
  while (!rs->Eof()) {
    if (DaoStatus s = rs->Edit(); !s) return s;
    for (const auto& f : t.SyncResetFieldNames)
      if (DaoStatus s = rs->SetField(f, DaoValue(0.0)); !s) return s;
    if (DaoStatus s = rs->Update(); !s) return s;
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return DaoStatus::Ok();
}

DaoStatus RebuildMarks(DaoDatabase& db, const DatabaseTableSchema& t, ProgressCounter& counter) {
  DaoResult<DaoRecordset> data = db.OpenRecordset(t.SyncSourceTable);
  if (!data) return data.status();
  // A unit type that marks its periods itself gets the marks its own store
  // gives: under the shared windows its periods would differ from the ones
  // it sends, and a send would carry other rows than its mark covers.
  const OwnSyncMarks& own = t.OwnMarks;
  SyncMarkBuilder builder =
      own ? SyncMarkBuilder(own.PeriodOf, own.MarkOf) : SyncMarkBuilder(t.SyncGranularity, t.SyncDayWindowSeconds);
  ByteString row;
  row.reserve(256);
  while (!data->Eof()) {
    DaoResult<DaoValue> key = data->Field(0);
    if (!key) return key.status();
    const double stamp = key->AsDate();
    if (own ? own.PeriodOf(stamp) < 0 : CompareSeconds(stamp, kSyncEpochSerial) <= 0) {
      // Rows before the numbering begins are not kept.
      if (DaoStatus s = data->Delete(); !s) return s;
      if (DaoStatus s = data->MoveNext(); !s) return s;
      continue;
    }
    counter.Step();
    if (own) {
      row.clear();
      std::string why;
      if (!own.RowText(*data, row, why))
        return DaoStatus(kDaoErrNullInRequired, why + " (tabela " + Quoted(t.SyncSourceTable) + ").");
      if (!builder.Add(stamp, row))
        return DaoStatus(kDaoErrEngine, "Os registros de um período da tabela " + Quoted(t.SyncSourceTable) +
                                            " excedem " + std::to_string(kSyncPeriodMaxBytes) + " bytes.");
    } else if (t.SyncGranularity == kSyncDays || t.SyncGranularity == kSyncMonths) {
      const bool beforeDayZero = t.SyncGranularity == kSyncDays && SyncDayNumber(stamp, t.SyncDayWindowSeconds) < 0;
      if (!beforeDayZero) {
        if (DaoStatus s = PackSyncRow(*data, row); !s) return s;
        if (!builder.Add(stamp, row))
          return DaoStatus(kDaoErrEngine, "Os registros de um período da tabela " + Quoted(t.SyncSourceTable) +
                                              " excedem " + std::to_string(kSyncPeriodMaxBytes) + " bytes.");
      }
    }
    if (DaoStatus s = data->MoveNext(); !s) return s;
  }
  builder.Finish();
  data->Close();

  DaoResult<DaoRecordset> marks = db.OpenRecordset(t.TableName);
  if (!marks) return marks.status();
  std::map<std::int32_t, std::int32_t> before;
  while (!marks->Eof()) {
    const DaoValue period = marks->FieldOrNull(0), mark = marks->FieldOrNull(1);
    if (!period.IsNull() && !mark.IsNull()) before[period.AsInt32()] = mark.AsInt32() & 0xFFFF;
    if (DaoStatus s = marks->Delete(); !s) return s;
    if (DaoStatus s = marks->MoveNext(); !s) return s;
  }
  std::map<std::int32_t, std::int32_t> after;
  for (const SyncMark& m : builder.Marks()) {
    if (DaoStatus s = marks->AddNew(); !s) return s;
    if (DaoStatus s = marks->SetField(0, DaoValue(m.Period)); !s) return s;
    if (DaoStatus s = marks->SetField(1, DaoValue(m.Mark)); !s) return s;
    if (DaoStatus s = marks->Update(); !s) return s;
    after[m.Period] = m.Mark & 0xFFFF;
  }
  // A period that held only the server's rows of another period still holds
  // only them when the unit's readings had not changed its mark: the rebuilt
  // mark is the one that keeps it from going up as a period of its own.
  DaoResult<std::vector<ServerHeldPeriod>> held = ReadServerHeld(db, t.TableName, 0);
  if (!held) return held.status();
  for (const ServerHeldPeriod& h : *held) {
    if (!h.Alone) continue;
    const auto was = before.find(h.Period);
    const auto now = after.find(h.Period);
    if (was != before.end() && was->second != h.Mark) continue;
    if (now == after.end()) {
      // One the server sent empty and that holds no row still keeps its
      // mark: without one, a unit made to send would delete the server's
      // period, which may hold rows by then.
      if (was == before.end()) continue;
      if (DaoStatus s = marks->AddNew(); !s) return s;
      if (DaoStatus s = marks->SetField(0, DaoValue(h.Period)); !s) return s;
      if (DaoStatus s = marks->SetField(1, DaoValue(h.Mark)); !s) return s;
      if (DaoStatus s = marks->Update(); !s) return s;
      continue;
    }
    if (DaoStatus s = WriteServerHeld(db, t.TableName, h.Period, ServerHeldPeriod{h.Period, now->second, true}); !s)
      return s;
  }
  return DaoStatus::Ok();
}

struct AfterRepair {
  bool Is = false;
  const std::vector<std::string>* LostTables = nullptr;
  bool GeneralLost = false;
};

// What a repair that lost rows owes: the server's copy back before anything
// is sent, and the device's memory read again.
DaoStatus MarkRepairLoss(DaoDatabase& db, const AfterRepair& afterRepair) {
  if (DaoStatus s = MarkServerRestore(db, RestoreCause::Repair,
                                      afterRepair.LostTables ? *afterRepair.LostTables : std::vector<std::string>{},
                                      afterRepair.GeneralLost);
      !s)
    return s;
  return SetReadAgainPending(db, true);
}

DaoStatus SynchronizeOpen(DaoDatabase& db, const DatabaseSchema& schema, ProgressCounter& counter,
                          const AfterRepair& afterRepair) {
  for (const auto& t : schema) {
    if (t.ResetSyncFields)
      if (DaoStatus s = ResetSyncFields(db, t); !s) return s;
    if (t.SyncGranularity <= 0) continue;
    if (DaoStatus s = RebuildMarks(db, t, counter); !s) return s;
  }
  if (!afterRepair.Is) return DaoStatus::Ok();
  return MarkRepairLoss(db, afterRepair);
}

DaoStatus SynchronizeFile(const std::string& path, const DatabaseSchema& schema, const DatabaseProgress& progress,
                          const std::string& caption, const AfterRepair& afterRepair) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) return db.status();
  long long total = 0;
  for (const auto& t : schema) {
    if (t.SyncGranularity <= 0) continue;
    DaoResult<long long> n = db->RecordCount(t.SyncSourceTable);
    if (!n) return n.status();
    total += *n;
  }
  ProgressCounter counter(
      progress, "Sincronizando o banco de dados " + Quoted(caption.empty() ? GetFileName(path) : caption), total);
  counter.Start();
  if (DaoStatus s = db->BeginTrans(); !s) return s;
  DaoStatus status = SynchronizeOpen(*db, schema, counter, afterRepair);
  if (status)
    status = db->CommitTrans();
  else
    (void)db->Rollback();
  if (status) counter.Finish();
  return status;
}

}  // namespace

DaoStatus PackSyncRow(const DaoRecordset& rs, ByteString& out) {
  out.clear();
  for (int i = 0; i < rs.FieldCount(); ++i) {
    const auto type = static_cast<std::int32_t>(rs.Def().fields[i].type);
    if (!IsSyncPackedType(type)) continue;
    // Rebuilding a file's marks packs every row of it: the number straight
    // from the engine where it holds one, the checked value otherwise.
    if (const std::optional<double> n = rs.FieldNumber(i)) {
      AppendSyncPacking(out, type, *n);
      continue;
    }
    DaoResult<DaoValue> v = rs.Field(i);
    if (!v) return v.status();
    if (v->IsNull())
      return DaoStatus(kDaoErrNullInRequired, "Valor ausente no campo " + Quoted(rs.Def().fields[i].name) +
                                                  " da tabela " + Quoted(rs.Name()) + ".");
    AppendSyncPacking(out, type, v->AsDouble());
  }
  return DaoStatus::Ok();
}

DaoResult<ByteString> PackedRowsBetween(DaoRecordset& rs, double first, double last) {
  ByteString all, row;
  if (DaoStatus s = rs.Seek(DaoSeek::GreaterEqual, {first}); !s) return s;
  while (!rs.Eof()) {
    DaoResult<DaoValue> key = rs.Field(0);
    if (!key) return key.status();
    if (CompareSeconds(key->AsDate(), last) > 0) break;
    if (DaoStatus s = PackSyncRow(rs, row); !s) return s;
    all += row;
    if (DaoStatus s = rs.MoveNext(); !s) return s;
  }
  return all;
}

DaoStatus WriteSyncMark(DaoRecordset& marks, const char* keyField, std::int32_t period, std::int32_t mark) {
  if (DaoStatus s = EditOrAdd(marks, period); !s) return s;
  if (DaoStatus s = marks.SetField(keyField, period); !s) return s;
  if (DaoStatus s = marks.SetField("Sincronismo", mark & 0xFFFF); !s) return s;
  return marks.Update();
}

DaoStatus DatabaseSynchronize(const std::string& path, const DatabaseSchema& schema, const DatabaseProgress& progress,
                              const std::string& caption) {
  return SynchronizeFile(path, schema, progress, caption, {});
}

DaoStatus DatabaseSynchronizeAfterRepair(const std::string& path, const DatabaseSchema& schema,
                                         const DatabaseProgress& progress, const std::vector<std::string>& lostTables,
                                         bool generalLost) {
  const AfterRepair afterRepair{true, &lostTables, generalLost};
  const DaoStatus s = SynchronizeFile(path, schema, progress, {}, afterRepair);
  if (s) return s;
  // The rebuild rolled back, but the loss is there: the file owes the restore
  // all the same, or it would send what is left over the server's copy.
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  const DaoStatus marked =
      db ? DaoRunInTransaction(*db, [&](DaoDatabase& d) { return MarkRepairLoss(d, afterRepair); }) : db.status();
  if (marked) return s;
  return DaoStatus(s.number(),
                   s.description() + " A restauração do servidor também não foi marcada: " + marked.description());
}

}  // namespace vexor
