#include "units/framework/ServerHeldPeriods.h"

#include <array>

#include "platform/DaoRecordset.h"
#include "platform/DaoTableDef.h"

namespace vexor {

namespace {

DaoTableDef ServerHeldDef() {
  DaoTableDef def;
  def.name = kServerHeldTable;
  def.fields = {DaoFieldDef("Tabela", DaoType::Text, 64), DaoFieldDef("Período", DaoType::Long),
                DaoFieldDef("Sincronismo", DaoType::Long), DaoFieldDef("Só do servidor", DaoType::Boolean)};
  def.keyFieldCount = 2;
  return def;
}

// The mark of a period in a marks table; nothing when it has none.
DaoResult<std::optional<std::int32_t>> MarkOf(DaoDatabase& db, const std::string& table, std::int32_t period) {
  if (!db.FindTable(table)) return std::optional<std::int32_t>();
  DaoResult<DaoRecordset> rs = db.OpenRecordset(table);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {DaoValue(period)}); !s) return s;
  if (rs->NoMatch()) return std::optional<std::int32_t>();
  DaoResult<DaoValue> mark = rs->Field("Sincronismo");
  if (!mark) return mark.status();
  if (mark->IsNull()) return std::optional<std::int32_t>();
  return std::optional<std::int32_t>(mark->AsInt32() & 0xFFFF);
}

}  // namespace

DaoResult<std::vector<ServerHeldPeriod>> ReadServerHeld(DaoDatabase& db, const std::string& marksTable,
                                                        std::int64_t from) {
  std::vector<ServerHeldPeriod> out;
  if (!db.FindTable(kServerHeldTable)) return out;
  DaoResult<DaoRecordset> rs = db.OpenRecordset(kServerHeldTable);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {DaoValue(marksTable), DaoValue(static_cast<long long>(from))}); !s)
    return s;
  for (; !rs->Eof(); (void)rs->MoveNext()) {
    DaoResult<DaoValue> table = rs->Field(0), period = rs->Field(1), mark = rs->Field(2), alone = rs->Field(3);
    for (const auto* f : {&table, &period, &mark, &alone})
      if (!*f) return f->status();
    if (table->IsNull() || table->AsText() != marksTable) break;
    if (period->IsNull() || mark->IsNull())
      return DaoStatus(kDaoErrTypeMismatch, std::string("\"") + kServerHeldTable + "\": linha ilegível.");
    out.push_back({period->AsInt32(), mark->AsInt32() & 0xFFFF, !alone->IsNull() && alone->AsBool()});
  }
  return out;
}

DaoStatus WriteServerHeld(DaoDatabase& db, const std::string& marksTable, std::int32_t period,
                          const std::optional<ServerHeldPeriod>& held) {
  if (!db.FindTable(kServerHeldTable)) {
    if (!held) return DaoStatus::Ok();
    if (DaoStatus s = db.CreateTable(ServerHeldDef()); !s) return s;
  }
  DaoResult<DaoRecordset> rs = db.OpenRecordset(kServerHeldTable);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {DaoValue(marksTable), DaoValue(period)}); !s) return s;
  if (!held) return rs->NoMatch() ? DaoStatus::Ok() : rs->Delete();
  if (DaoStatus s = rs->NoMatch() ? rs->AddNew() : rs->Edit(); !s) return s;
  if (DaoStatus s = rs->SetField(0, DaoValue(marksTable)); !s) return s;
  if (DaoStatus s = rs->SetField(1, DaoValue(period)); !s) return s;
  if (DaoStatus s = rs->SetField(2, DaoValue(held->Mark & 0xFFFF)); !s) return s;
  if (DaoStatus s = rs->SetField(3, DaoValue(held->Alone)); !s) return s;
  return rs->Update();
}

DaoStatus CopyServerHeld(DaoDatabase& from, DaoDatabase& to) {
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
    if (v[0].IsNull() || v[1].IsNull() || v[2].IsNull()) continue;
    // The copy's marks were rebuilt: a period of the server's rows alone,
    // unchanged by the unit's readings, is held under its rebuilt mark.
    if (!v[3].IsNull() && v[3].AsBool()) {
      const std::string table = v[0].AsText();
      const std::int32_t period = v[1].AsInt32();
      DaoResult<std::optional<std::int32_t>> was = MarkOf(from, table, period), now = MarkOf(to, table, period);
      if (!was) return was.status();
      if (!now) return now.status();
      if (!*now || (*was && **was != (v[2].AsInt32() & 0xFFFF))) continue;
      v[2] = DaoValue(**now);
    }
    if (DaoStatus s = out->AddNew(); !s) return s;
    for (int i = 0; i < 4; ++i)
      if (DaoStatus s = out->SetField(i, v[static_cast<std::size_t>(i)]); !s) return s;
    if (DaoStatus s = out->Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

}  // namespace vexor
