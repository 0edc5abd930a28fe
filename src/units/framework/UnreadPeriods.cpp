/*
 * Turns a unit's list of unread periods into rows of one table and back, one row for a unit Id and
 * kind. Writing first deletes the unit's rows and then adds those that still hold something back,
 * so a kind without a row is a covered one. Reading and deleting both seek the unit's first row
 * and walk on until the Id changes, which relies on the table's key order. Copying carries the
 * rows of all units into another file. No transaction is opened here, so undoing a half-done write
 * is left to the caller.
 */
#include "units/framework/UnreadPeriods.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/DaoRecordset.h"
#include "platform/DaoTableDef.h"

namespace vexor {

namespace {

DaoTableDef UnreadTableDef() {
  DaoTableDef def;
  def.name = kUnreadPeriodsTable;
  // The two period keys are stored as text because a Long field holds 32 bits, while kNoneRead and
  // kNeverListed are the ends of the 64-bit range. The longest, -9223372036854775808, has 20
  // characters and fits in 24.
  def.fields = {DaoFieldDef("Id", DaoType::Text, 50),         DaoFieldDef("Tipo", DaoType::Long),
                DaoFieldDef("Lido desde", DaoType::Text, 24), DaoFieldDef("Mais recente", DaoType::Text, 24),
                DaoFieldDef("Não lidos", DaoType::Boolean),   DaoFieldDef("Recusados", DaoType::Memo)};
  // Id and Tipo, the first two fields, form the key that the seeks below use, so their place in
  // the list matters.
  def.keyFieldCount = 2;
  return def;
}

// Accepts a number only when it fills the whole text: empty text, blanks around it, trailing
// characters and values beyond 64 bits all give nullopt.
std::optional<std::int64_t> UnreadKeyOf(std::string_view text) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

DaoStatus UnreadRowError(const std::string& what) {
  return DaoStatus(kDaoErrTypeMismatch, std::string("\"") + kUnreadPeriodsTable + "\": " + what + " ilegível.");
}

// One refused key a line: the key, a tab, why.
std::string UnreadRefusedText(const std::vector<UnreadPeriods::Refused>& refused) {
  std::string out;
  for (const auto& r : refused) {
    // Tabs and line ends in the reason become spaces, since they separate the fields and the
    // lines. Key 7 with a reason of two lines, a and b, is stored as 7, a tab, a b and one line
    // end.
    std::string why = r.Why;
    for (char& c : why)
      if (c == '\n' || c == '\t') c = ' ';
    out += std::to_string(r.Key) + "\t" + why + "\n";
  }
  return out;
}

// Reverses UnreadRefusedText. Empty text is an empty list, while one malformed line rejects the
// whole text, so that no refused key is lost unnoticed.
std::optional<std::vector<UnreadPeriods::Refused>> UnreadRefusedOf(std::string_view text) {
  std::vector<UnreadPeriods::Refused> out;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    // Both min calls allow for a last line without a line end: it is taken up to the end of the
    // text, and the removal never goes past it.
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    const auto key = UnreadKeyOf(line.substr(0, tab));
    if (!key) return std::nullopt;
    out.push_back({*key, std::string(line.substr(tab + 1))});
  }
  return out;
}

}  // namespace

DaoResult<std::vector<UnreadPeriods>> ReadUnreadPeriods(DaoDatabase& db, const std::string& unitId) {
  std::vector<UnreadPeriods> out;
  if (!db.FindTable(kUnreadPeriodsTable)) return out;
  DaoResult<DaoRecordset> rs = db.OpenRecordset(kUnreadPeriodsTable);
  if (!rs) return rs.status();
  // Kind -1 as the lower bound puts the cursor on the unit's first row with a kind of -1 or above.
  // When the unit has none, it lands on another Id or at the end, and the loop stops at once.
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {DaoValue(unitId), DaoValue(-1)}); !s) return s;
  for (; !rs->Eof(); (void)rs->MoveNext()) {
    DaoResult<DaoValue> id = rs->Field("Id"), kind = rs->Field("Tipo"), from = rs->Field("Lido desde"),
                        newest = rs->Field("Mais recente"), unread = rs->Field("Não lidos"),
                        refused = rs->Field("Recusados");
    for (const auto* f : {&id, &kind, &from, &newest, &unread, &refused})
      if (!*f) return f->status();
    if (id->IsNull() || id->AsText() != unitId) break;
    // A row that cannot be read holds back as if nothing were read of its kind.
    UnreadPeriods p;
    if (kind->IsNull()) return UnreadRowError("tipo");
    p.Kind = kind->AsInt32();
    // A null key becomes empty text, which UnreadKeyOf refuses, so the row is reported as
    // unreadable. A null list of refused keys is read as an empty one.
    const auto readFrom = UnreadKeyOf(from->IsNull() ? std::string() : from->AsText());
    const auto newestKey = UnreadKeyOf(newest->IsNull() ? std::string() : newest->AsText());
    const auto keys = UnreadRefusedOf(refused->IsNull() ? std::string() : refused->AsText());
    if (!readFrom || !newestKey || !keys) return UnreadRowError("linha do tipo " + std::to_string(p.Kind));
    p.ReadFrom = *readFrom;
    p.Newest = *newestKey;
    p.Unread = !unread->IsNull() && unread->AsBool();
    p.RefusedKeys = std::move(*keys);
    out.push_back(std::move(p));
  }
  return out;
}

DaoStatus WriteUnreadPeriods(DaoDatabase& db, const std::string& unitId, const std::vector<UnreadPeriods>& periods) {
  // The table is created only when some period holds something back. An existing table is still
  // processed when none does, because the unit's old rows have to go.
  const bool any = std::any_of(periods.begin(), periods.end(), [](const UnreadPeriods& p) { return !p.Covered(); });
  if (!db.FindTable(kUnreadPeriodsTable)) {
    if (!any) return DaoStatus::Ok();
    if (DaoStatus s = db.CreateTable(UnreadTableDef()); !s) return s;
  }
  DaoResult<DaoRecordset> rs = db.OpenRecordset(kUnreadPeriodsTable);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {DaoValue(unitId), DaoValue(-1)}); !s) return s;
  while (!rs->Eof()) {
    DaoResult<DaoValue> id = rs->Field("Id");
    if (!id) return id.status();
    if (id->IsNull() || id->AsText() != unitId) break;
    if (DaoStatus s = rs->Delete(); !s) return s;
    // Deleting leaves the cursor on the deleted record, so it must move on before the next Id is
    // read.
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  for (const UnreadPeriods& p : periods) {
    if (p.Covered()) continue;
    if (DaoStatus s = rs->AddNew(); !s) return s;
    const std::pair<const char*, DaoValue> fields[] = {
        {"Id", DaoValue(unitId)},
        {"Tipo", DaoValue(p.Kind)},
        {"Lido desde", DaoValue(std::to_string(p.ReadFrom))},
        {"Mais recente", DaoValue(std::to_string(p.Newest))},
        {"Não lidos", DaoValue(p.Unread)},
        {"Recusados", DaoValue(UnreadRefusedText(p.RefusedKeys))},
    };
    for (const auto& [name, value] : fields)
      if (DaoStatus s = rs->SetField(name, value); !s) return s;
    if (DaoStatus s = rs->Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

// Only adds rows: those already in the target stay, and the target gets the table even when the
// source's has no rows.
DaoStatus CopyUnreadPeriods(DaoDatabase& from, DaoDatabase& to) {
  if (!from.FindTable(kUnreadPeriodsTable)) return DaoStatus::Ok();
  DaoResult<DaoRecordset> in = from.OpenRecordset(kUnreadPeriodsTable);
  if (!in) return in.status();
  if (!to.FindTable(kUnreadPeriodsTable))
    if (DaoStatus s = to.CreateTable(UnreadTableDef()); !s) return s;
  DaoResult<DaoRecordset> out = to.OpenRecordset(kUnreadPeriodsTable);
  if (!out) return out.status();
  const DaoTableDef def = UnreadTableDef();
  for (; !in->Eof(); (void)in->MoveNext()) {
    if (DaoStatus s = out->AddNew(); !s) return s;
    // Fields are matched by name, so the column order of the source does not matter. The values
    // pass through unparsed, and a row that ReadUnreadPeriods would reject is carried over as it
    // stands.
    for (const DaoFieldDef& f : def.fields) {
      DaoResult<DaoValue> v = in->Field(f.name);
      if (!v) return v.status();
      if (DaoStatus s = out->SetField(f.name, *v); !s) return s;
    }
    if (DaoStatus s = out->Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

}  // namespace vexor
