// Synchronisation marks: packing, period numbering and the per-period CRC.
#include "units/framework/modSyncMarks.h"

#include <bit>
#include <cmath>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/moduleCRC16.h"
#include "platform/DaoDatabase.h"
#include "platform/moduleFileIO.h"
#include "units/framework/DatabaseWork.h"

namespace vexor {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// The day window starts half a 15-minute interval after midnight.
constexpr std::int64_t kWindowOffsetSeconds = 7 * 60 + 30;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

void PutLE(ByteString& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::int32_t SyncDayNumber(double stamp) {
  const std::int64_t s = SerialToSeconds(stamp) - kWindowOffsetSeconds;
  return static_cast<std::int32_t>(FloorDiv(s, kSecondsPerDay) - static_cast<std::int64_t>(kSyncEpochSerial));
}

double SyncDayFirst(std::int32_t day) {
  return SecondsToSerial((static_cast<std::int64_t>(kSyncEpochSerial) + day) * kSecondsPerDay +
                         kWindowOffsetSeconds);
}

double SyncDayLast(std::int32_t day) {
  return SecondsToSerial((static_cast<std::int64_t>(kSyncEpochSerial) + day + 1) * kSecondsPerDay +
                         kWindowOffsetSeconds - 1);
}

std::int32_t SyncMonthNumber(double stamp) {
  const DateParts p = SplitDate(stamp);
  return (p.year - 2000) * 12 + p.month - 1;
}

bool IsSyncPackedType(std::int32_t fieldType) {
  switch (fieldType) {
    case SchemaType::Date:
    case SchemaType::Byte:
    case SchemaType::Integer:
    case SchemaType::Long:
    case SchemaType::Single:
      return true;
    default:
      return false;
  }
}

void AppendSyncPacking(ByteString& out, std::int32_t fieldType, double value) {
  switch (fieldType) {
    case SchemaType::Date:
      out += CoerceDateTimeToBytes(value);
      break;
    case SchemaType::Byte:
      PutLE(out, static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(value))), 1);
      break;
    case SchemaType::Integer:
      PutLE(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::llround(value))), 2);
      break;
    case SchemaType::Long:
      PutLE(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(value))), 4);
      break;
    case SchemaType::Single:
      PutLE(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4);
      break;
    default:
      break;
  }
}

std::int32_t SyncMarkOf(std::string_view packed) {
  return Crc16Modbus(packed, 0, -1, 255);
}

SyncMarkBuilder::SyncMarkBuilder(std::int32_t granularity) : granularity_(granularity) {
  buffer_.reserve(kSyncPeriodMaxBytes);
  marks_.reserve(granularity == kSyncMonths ? 120 : 1825);
}

std::int32_t SyncMarkBuilder::PeriodOf(double stamp) const {
  return granularity_ == kSyncMonths ? SyncMonthNumber(stamp) : SyncDayNumber(stamp);
}

bool SyncMarkBuilder::Add(double stamp, std::string_view packedRow) {
  const std::int32_t period = PeriodOf(stamp);
  if (!open_ || period != period_) {
    Finish();
    open_ = true;
    period_ = period;
  }
  if (buffer_.size() + packedRow.size() > kSyncPeriodMaxBytes) return false;
  buffer_.append(packedRow);
  return true;
}

void SyncMarkBuilder::Finish() {
  if (open_ && !buffer_.empty()) marks_.push_back({period_, SyncMarkOf(buffer_)});
  open_ = false;
  buffer_.clear();
}

namespace {

// Packs the current row of a recordset by its stored field kinds.
DaoStatus PackRow(const DaoRecordset& rs, ByteString& out) {
  out.clear();
  for (int i = 0; i < rs.FieldCount(); ++i) {
    const auto type = static_cast<std::int32_t>(rs.Def().fields[i].type);
    if (!IsSyncPackedType(type)) continue;
    DaoResult<DaoValue> v = rs.Field(i);
    if (!v) return v.status();
    if (v->IsNull())
      return DaoStatus(kDaoErrNullInRequired, "Valor ausente no campo " + Quoted(rs.Def().fields[i].name) +
                                                  " da tabela " + Quoted(rs.Name()) + ".");
    AppendSyncPacking(out, type, v->AsDouble());
  }
  return DaoStatus::Ok();
}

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
  SyncMarkBuilder builder(t.SyncGranularity);
  ByteString row;
  row.reserve(256);
  while (!data->Eof()) {
    DaoResult<DaoValue> key = data->Field(0);
    if (!key) return key.status();
    const double stamp = key->AsDate();
    if (CompareSeconds(stamp, kSyncEpochSerial) <= 0) {
      // Rows before the numbering begins are not kept.
      if (DaoStatus s = data->Delete(); !s) return s;
      if (DaoStatus s = data->MoveNext(); !s) return s;
      continue;
    }
    counter.Step();
    if (t.SyncGranularity == kSyncDays || t.SyncGranularity == kSyncMonths) {
      const bool beforeDayZero = t.SyncGranularity == kSyncDays && SyncDayNumber(stamp) < 0;
      if (!beforeDayZero) {
        if (DaoStatus s = PackRow(*data, row); !s) return s;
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
  while (!marks->Eof()) {
    if (DaoStatus s = marks->Delete(); !s) return s;
    if (DaoStatus s = marks->MoveNext(); !s) return s;
  }
  for (const SyncMark& m : builder.Marks()) {
    if (DaoStatus s = marks->AddNew(); !s) return s;
    if (DaoStatus s = marks->SetField(0, DaoValue(m.Period)); !s) return s;
    if (DaoStatus s = marks->SetField(1, DaoValue(m.Mark)); !s) return s;
    if (DaoStatus s = marks->Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

DaoStatus SynchronizeOpen(DaoDatabase& db, const DatabaseSchema& schema, ProgressCounter& counter) {
  for (const auto& t : schema) {
    if (t.ResetSyncFields)
      if (DaoStatus s = ResetSyncFields(db, t); !s) return s;
    if (t.SyncGranularity <= 0) continue;
    if (DaoStatus s = RebuildMarks(db, t, counter); !s) return s;
  }
  return DaoStatus::Ok();
}

}  // namespace

DaoStatus DatabaseSynchronize(const std::string& path, const DatabaseSchema& schema,
                              const DatabaseProgress& progress, const std::string& caption) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) return db.status();
  long long total = 0;
  for (const auto& t : schema) {
    if (t.SyncGranularity <= 0) continue;
    DaoResult<long long> n = db->RecordCount(t.SyncSourceTable);
    if (!n) return n.status();
    total += *n;
  }
  ProgressCounter counter(progress,
                          "Sincronizando o banco de dados " + Quoted(caption.empty() ? GetFileName(path) : caption),
                          total);
  counter.Start();
  if (DaoStatus s = db->BeginTrans(); !s) return s;
  DaoStatus status = SynchronizeOpen(*db, schema, counter);
  if (status)
    status = db->CommitTrans();
  else
    (void)db->Rollback();
  if (status) counter.Finish();
  return status;
}

}  // namespace vexor
