// The unit files' general rows as the setup window read them, kept with the files' marks.
#include "setup/UnitRowMemo.h"

#include <map>
#include <utility>
#include <vector>

#include "platform/DaoFileMemo.h"
#include "platform/DaoRecordset.h"

namespace vexor {

namespace {

// A file's rows by unit Id.
using FileRows = std::map<std::string, StoredRow, std::less<>>;

// One store shared by the whole process and built at the first call, while the scratch database
// further down belongs to a single thread.
DaoFileMemo<FileRows>& TheKept() {
  static DaoFileMemo<FileRows> kept;
  return kept;
}

// The table's name is not compared, since ScratchRow gives its tables names of its own.
bool SameDef(const DaoTableDef& a, const DaoTableDef& b) {
  return a.fields == b.fields && a.keyFieldCount == b.keyFieldCount;
}

}  // namespace

std::optional<UnitRowRead> ReadUnitRow(const std::string& path, const std::string& id,
                                       const std::optional<DaoFileMark>& before, const DaoRecordset& rs) {
  // A row without a mark could not be tied to a state of its file later.
  if (!before) return std::nullopt;
  UnitRowRead read{path, id, before, StoredRow{rs.Def(), {}}};
  read.Row.Values.reserve(static_cast<std::size_t>(rs.FieldCount()));
  for (int i = 0; i < rs.FieldCount(); ++i) {
    DaoResult<DaoValue> v = rs.Field(i);
    // One unreadable field drops the whole row, so a partial one is never kept.
    if (!v) return std::nullopt;
    read.Row.Values.push_back(std::move(*v));
  }
  return read;
}

void KeepUnitRow(UnitRowRead read) {
  TheKept().Keep(read.Path, read.Before, [&](FileRows& rows) { rows.insert_or_assign(read.Id, std::move(read.Row)); });
}

std::optional<StoredRow> KeptUnitRow(const std::string& path, const std::string& id) {
  std::optional<StoredRow> kept;
  (void)TheKept().Take(path, DaoMarkOf(path), [&](const FileRows& rows) {
    // Copied out, as the map stays with the store; an unknown id leaves `kept` empty.
    if (const auto row = rows.find(id); row != rows.end()) kept = row->second;
    return true;
  });
  return kept;
}

DaoRecordset* ScratchRow(const DaoTableDef& def) {
  // One per thread: a connection is used by the thread that opened it.
  thread_local std::optional<DaoDatabase> scratch;
  // Declared after `scratch`, so at the thread's end the recordsets go before their database.
  thread_local std::vector<std::pair<DaoTableDef, DaoRecordset>> made;
  if (!scratch) {
    DaoResult<DaoDatabase> opened = DaoDatabase::CreateInMemory();
    if (!opened) return nullptr;
    scratch.emplace(std::move(*opened));
  }
  for (auto& [kept, rs] : made)
    if (SameDef(kept, def)) return &rs;
  DaoTableDef table = def;
  // Named by the tables kept so far: "r0" for the first definition, "r1" for the next.
  table.name = "r" + std::to_string(made.size());
  if (!scratch->CreateTable(table)) return nullptr;
  DaoResult<DaoRecordset> rs = scratch->OpenKeyed(table.name);
  if (!rs) return nullptr;
  made.emplace_back(def, std::move(*rs));
  return &made.back().second;
}

}  // namespace vexor
