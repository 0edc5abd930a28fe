// Reading and writing named columns of a database row, with the first error kept.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/DaoStatus.h"
#include "units/framework/UnitSettingsRead.h"

namespace vexor {

// A row copied out of its recordset, to be read after the recordset (and its
// connection, on another thread) is gone.
struct StoredRow {
  DaoTableDef Def;
  std::vector<DaoValue> Values;
};
StoredRow CopyRow(const DaoRecordset& rs);

// The unit's row of "Configurações gerais", read ahead of the unit on the
// loader's worker, for the types that read nothing else of their file to load.
struct SettingsRowRead : UnitSettingsRead {
  std::optional<StoredRow> Row;  // none: the file has no row for the Id
};
// The row whose key is Id in "Configurações gerais"; none when there is none.
DaoResult<std::optional<StoredRow>> CopySettingsRow(DaoDatabase& db, const std::string& Id);
// The type table's reader for those types.
std::shared_ptr<const UnitSettingsRead> ReadSettingsRowAhead(DaoDatabase& db, const std::string& path,
                                                             const std::string& Id);

// Reads the current row. A column the table lacks reads as empty (older
// files); a Null reads as "", 0 or False.
class RowReader {
 public:
  explicit RowReader(const DaoRecordset& rs) : rs_(&rs) {}
  explicit RowReader(const StoredRow& row) : row_(&row) {}
  DaoValue Get(std::string_view name) const;
  std::string Text(std::string_view name) const { return Get(name).AsText(); }
  std::int32_t Long(std::string_view name) const { return Get(name).AsInt32(); }
  double Double(std::string_view name) const { return Get(name).AsDouble(); }
  double Date(std::string_view name) const { return Get(name).AsDate(); }
  bool Bool(std::string_view name) const { return Get(name).AsBool(); }

 private:
  const DaoRecordset* rs_ = nullptr;
  const StoredRow* row_ = nullptr;
};

// Sets fields of the edit buffer; after the first failure it does nothing and
// keeps that failure, naming the column.
class RowWriter {
 public:
  explicit RowWriter(DaoRecordset& rs) : rs_(rs) {}
  void Set(std::string_view name, const DaoValue& value);
  // A number a device sent: one that is no number, or beyond what the field
  // holds, goes in as the field's empty form (no value where the field
  // allows it, else its default), so that one bad value never refuses the
  // row. False when the value was so replaced.
  bool SetReading(std::string_view name, double value);
  const DaoStatus& status() const { return status_; }

 private:
  DaoRecordset& rs_;
  DaoStatus status_;
};

// The message of a failed database step: what was done, where, and why.
std::string DatabaseErrorText(const std::string& what, const std::string& path, const DaoStatus& status);

// Seeks the row whose key equals key and starts editing it, or starts a new
// row when there is none.
DaoStatus EditOrAdd(DaoRecordset& rs, const DaoValue& key);

// Opens a table on its primary index.
DaoResult<DaoRecordset> OpenTable(DaoDatabase& db, std::string_view table);

}  // namespace vexor
