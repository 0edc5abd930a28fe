// Named-column access to database rows for the settings loaders and savers.
#include "units/framework/SettingsRows.h"

#include <cmath>
#include <utility>

#include "common/CoerceBytes.h"

namespace vexor {

// Values follow the field order of Def, so an index found in Def picks the matching value;
// RowReader::Get relies on this.
StoredRow CopyRow(const DaoRecordset& rs) {
  StoredRow row{rs.Def(), {}};
  row.Values.reserve(static_cast<std::size_t>(rs.FieldCount()));
  for (int i = 0; i < rs.FieldCount(); ++i) row.Values.push_back(rs.FieldOrNull(i));
  return row;
}

DaoResult<std::optional<StoredRow>> CopySettingsRow(DaoDatabase& db, const std::string& Id) {
  auto rs = OpenTable(db, "Configurações gerais");
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {Id}); !s) return s;
  // A missing row is a success holding an empty optional, kept apart from a failed read, which
  // returns a status.
  if (rs->NoMatch()) return std::optional<StoredRow>();
  return std::optional<StoredRow>(CopyRow(*rs));
}

std::shared_ptr<const UnitSettingsRead> ReadSettingsRowAhead(DaoDatabase& db, const std::string& path,
                                                             const std::string& Id) {
  auto row = CopySettingsRow(db, Id);
  // Null stands only for a failed read; a file without the row still gives an object, with Row
  // empty.
  if (!row) return nullptr;
  SettingsRowRead read;
  read.DatabasePath = path;
  read.Id = Id;
  read.Row = std::move(*row);
  return std::make_shared<const SettingsRowRead>(std::move(read));
}

DaoValue RowReader::Get(std::string_view name) const {
  // Exactly one of row_ and rs_ is set, by whichever constructor ran. Both paths give an empty
  // value for an unknown column.
  if (row_ != nullptr) {
    const int i = row_->Def.FieldIndex(name);
    return i < 0 ? DaoValue() : row_->Values[static_cast<std::size_t>(i)];
  }
  if (rs_->FieldIndex(name) < 0) return DaoValue();
  DaoResult<DaoValue> v = rs_->Field(name);
  return v.ok() ? *v : DaoValue();
}

void RowWriter::Set(std::string_view name, const DaoValue& value) {
  if (!status_.ok()) return;
  DaoStatus s = rs_.SetField(name, value);
  if (!s.ok()) {
    // The error number is kept and only the text gains the column name, so callers can still tell
    // causes apart by number.
    status_ = DaoStatus(s.number(), "\"" + std::string(name) + "\": " + s.description());
  }
}

bool RowWriter::SetReading(std::string_view name, double value) {
  const int at = rs_.FieldIndex(name);
  const DaoFieldDef* f = at >= 0 ? &rs_.Def().fields[static_cast<std::size_t>(at)] : nullptr;
  // A Single column has a narrower range than the double passed in, so it needs its own check; for
  // other columns, or an unknown one, being finite is enough.
  const bool fits = f && f->type == DaoType::Single ? FiniteSingle(value).has_value() : std::isfinite(value);
  // An unknown column still goes through Set, so that an error from SetField is recorded in
  // status_ and not lost.
  if (fits || !f) {
    Set(name, DaoValue(value));
    return fits;
  }
  // For a Double column, 1e300 is stored as it is, while NaN becomes Null if the field is
  // optional, or its default if required, or 0.0 when that default is Null.
  Set(name, f->required ? (f->defaultValue.IsNull() ? DaoValue(0.0) : f->defaultValue) : DaoValue());
  return false;
}

std::string DatabaseErrorText(const std::string& what, const std::string& path, const DaoStatus& status) {
  return what + " \"" + path + "\". Erro " + std::to_string(status.number()) + ": " + status.description();
}

// Needs a recordset with its index chosen, as OpenTable leaves it. A new row does not get the key
// here: the caller sets it with the other fields.
DaoStatus EditOrAdd(DaoRecordset& rs, const DaoValue& key) {
  DaoStatus s = rs.Seek(DaoSeek::Equal, {key});
  if (!s.ok()) return s;
  return rs.NoMatch() ? rs.AddNew() : rs.Edit();
}

DaoResult<DaoRecordset> OpenTable(DaoDatabase& db, std::string_view table) {
  DaoResult<DaoRecordset> rs = db.OpenRecordset(table);
  if (!rs.ok()) return rs;
  // Seek looks keys up through the current index, so the primary key is selected before the
  // recordset is handed out.
  DaoStatus s = rs->SetIndex(kDaoPrimaryKey);
  if (!s.ok()) return s;
  return rs;
}

}  // namespace vexor
