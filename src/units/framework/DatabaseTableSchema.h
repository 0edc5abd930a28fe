// The description of one table of a database layout, and the small builders
// every schema provider fills its tables with.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ByteString.h"

namespace vexor {

class DaoRecordset;

// Field type codes, the numbering of the stored layouts (DAO's).
struct SchemaType {
  static constexpr std::int32_t Boolean = 1;
  static constexpr std::int32_t Byte = 2;
  static constexpr std::int32_t Integer = 3;
  static constexpr std::int32_t Long = 4;
  static constexpr std::int32_t Single = 6;
  static constexpr std::int32_t Double = 7;
  static constexpr std::int32_t Date = 8;
  static constexpr std::int32_t Text = 10;
  static constexpr std::int32_t Memo = 12;
};

// SyncGranularity values.
inline constexpr std::int32_t kSyncNone = 0;
inline constexpr std::int32_t kSyncDays = 1;
inline constexpr std::int32_t kSyncMonths = 2;
// Seconds past midnight at which a day's window starts: half the data's
// interval, so the interval that ends at midnight belongs to the day before.
// 15-minute data (the default) starts at 00:07:30, 5-minute data at 00:02:30.
inline constexpr std::int32_t kSyncDayWindow15Min = 7 * 60 + 30;
inline constexpr std::int32_t kSyncDayWindow5Min = 2 * 60 + 30;

// The marks of a unit type that numbers and marks its periods itself (its
// sends and receipts use them), so that a rebuild gives the marks its own
// store gives: the period of a row's key date (below 0: before the numbering,
// the row is not kept), the row's part of its period's text (false: the row
// cannot be read, why in `why`), and the mark of a period's text.
struct OwnSyncMarks {
  std::function<std::int32_t(double stamp)> PeriodOf;
  std::function<bool(const DaoRecordset& row, ByteString& text, std::string& why)> RowText;
  std::function<std::int32_t(std::string_view text)> MarkOf;
  explicit operator bool() const { return PeriodOf && RowText && MarkOf; }
};

struct DatabaseTableSchema {
  std::string TableName;
  // Leading fields of FieldNames forming the primary index "primarykey".
  std::int32_t KeyFieldCount = 1;
  std::vector<std::string> FieldNames;
  std::vector<std::int32_t> FieldTypes;
  // Maximum characters of a Text field, 0 for every other kind.
  std::vector<std::int16_t> FieldSizes;
  // The one table whose synchronisation dates a rebuild of marks zeroes.
  bool ResetSyncFields = false;
  std::vector<std::string> SyncResetFieldNames;
  // For a mark table: the data table it covers, and kSyncDays/kSyncMonths.
  std::string SyncSourceTable;
  std::int32_t SyncGranularity = kSyncNone;
  // For a day mark table: where its days start (the unit type's day window).
  std::int32_t SyncDayWindowSeconds = kSyncDayWindow15Min;
  // For a mark table: unset, the shared windows and packing.
  OwnSyncMarks OwnMarks;

  std::size_t FieldCount() const { return FieldNames.size(); }

  // Position of a field by exact name, or -1.
  int FieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < FieldNames.size(); ++i)
      if (FieldNames[i] == name) return static_cast<int>(i);
    return -1;
  }
};

// A schema: its tables in creation and comparison order.
using DatabaseSchema = std::vector<DatabaseTableSchema>;

struct SchemaField {
  std::string name;
  std::int32_t type;
  std::int16_t size = 0;
};

inline void AddField(DatabaseTableSchema& table, std::string name, std::int32_t type, std::int16_t size = 0) {
  table.FieldNames.push_back(std::move(name));
  table.FieldTypes.push_back(type);
  table.FieldSizes.push_back(type == SchemaType::Text ? size : std::int16_t{0});
}

inline void AddFields(DatabaseTableSchema& table, std::initializer_list<SchemaField> fields) {
  for (const auto& f : fields) AddField(table, f.name, f.type, f.size);
}

// Several fields of one kind, as the tables list them ("Cota mínima - ..." x 5).
inline void AddFields(DatabaseTableSchema& table, std::initializer_list<const char*> names, std::int32_t type,
                      std::int16_t size = 0) {
  for (const char* n : names) AddField(table, n, type, size);
}

inline DatabaseTableSchema MakeTable(std::string name, std::initializer_list<SchemaField> fields) {
  DatabaseTableSchema t;
  t.TableName = std::move(name);
  AddFields(t, fields);
  return t;
}

// A table of one mark per day ("Dia") or per month ("Mês") over a data table.
inline DatabaseTableSchema MakeMarkTable(std::string name, std::string source, std::int32_t granularity,
                                         std::int32_t dayWindowSeconds = kSyncDayWindow15Min) {
  DatabaseTableSchema t = MakeTable(std::move(name), {{granularity == kSyncMonths ? "Mês" : "Dia", SchemaType::Long},
                                                      {"Sincronismo", SchemaType::Long}});
  t.SyncSourceTable = std::move(source);
  t.SyncGranularity = granularity;
  t.SyncDayWindowSeconds = dayWindowSeconds;
  return t;
}

// "Log de conexão" of a unit database (the settings database's has an "Id").
inline DatabaseTableSchema MakeUnitConnectionLogTable() {
  return MakeTable("Log de conexão", {{"Data", SchemaType::Date},
                                      {"Duração - discagem", SchemaType::Date},
                                      {"Duração - total", SchemaType::Date},
                                      {"Número de telefone", SchemaType::Text, 20},
                                      {"Modo de acesso", SchemaType::Long},
                                      {"Horário de acesso", SchemaType::Date},
                                      {"Resultado", SchemaType::Text, 20}});
}

inline void SetSyncReset(DatabaseTableSchema& table, std::initializer_list<const char*> fields) {
  table.ResetSyncFields = true;
  table.SyncResetFieldNames.assign(fields.begin(), fields.end());
}

}  // namespace vexor
