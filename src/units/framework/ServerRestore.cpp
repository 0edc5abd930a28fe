#include "units/framework/ServerRestore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "common/DaySerial.h"
#include "units/framework/UnreadPeriods.h"

namespace vexor {

namespace {

// The file's row: no unit has an empty Id.
constexpr const char* kRestoreFileRow = "";
// A second copy of the file's row in a table of its own: a damage that takes
// one table's page leaves what the earlier losses took in the other.
constexpr const char* kRestoreCopyTable = "Restauração do servidor - cópia";
constexpr const char* kRestoreTables[] = {kServerRestoreTable, kRestoreCopyTable};
constexpr const char* kUnreadableRestoreText = "o registro da restauração no arquivo está ilegível";
// The table of the layout before this mechanism, converted at load.
constexpr const char* kHeldPeriodsTable = "Sincronismos retidos";
// Fields added after the table's first layout, at its end: a table made
// before them reads them as empty and takes them before it is written.
// What a repair lost, kept in the file's row until the loader has told it.
constexpr const char* kRepairUntoldField = "Reparo não informado";
// Why a unit's restore waits, as last said to the user.
constexpr const char* kToldWhyField = "Motivo informado";
// General settings the user stated at a Salvar: one line per column, the
// unit's Id, a tab, the column.
constexpr const char* kStatedField = "Configurações gerais digitadas";
// The readings the losses took: one period a line, its start, end, when it
// was lost and by what cause, tab apart, as date serials and the cause's number.
constexpr const char* kLostDaysField = "Dias perdidos";
constexpr double kNoEndDate = 2958465;  // 31/12/9999
// The days a unit's restores brought back: a date serial a line.
constexpr const char* kDaysBackField = "Dias recuperados";
// When a session of the unit last reached the server while its restore was owed.
constexpr const char* kReachedField = "Servidor alcançado em";
// The server's last permissions for the unit refused reading; empty where no
// session has learned them (it may read).
constexpr const char* kReadDeniedField = "Sem permissão de leitura";
constexpr std::size_t kFirstLayoutFields = 14;

DaoTableDef RestoreTableDef(const char* name = kServerRestoreTable) {
  DaoTableDef def;
  def.name = name;
  def.fields = {DaoFieldDef("Id", DaoType::Text, 50),
                DaoFieldDef("Pendente", DaoType::Boolean),
                DaoFieldDef("Motivo", DaoType::Long),
                DaoFieldDef("Perdido", DaoType::Memo),
                DaoFieldDef("Configurações gerais perdidas", DaoType::Boolean),
                DaoFieldDef("Ler novamente", DaoType::Boolean),
                DaoFieldDef("Concluída em", DaoType::Date),
                DaoFieldDef("Dias", DaoType::Long),
                DaoFieldDef("Meses", DaoType::Long),
                DaoFieldDef("Configurações datadas", DaoType::Long),
                DaoFieldDef("Faturas", DaoType::Long),
                DaoFieldDef("Configurações gerais", DaoType::Long),
                DaoFieldDef("Não executada", DaoType::Text, 255),
                DaoFieldDef("Informada", DaoType::Boolean),
                DaoFieldDef(kRepairUntoldField, DaoType::Memo),
                DaoFieldDef(kToldWhyField, DaoType::Text, 255),
                DaoFieldDef(kStatedField, DaoType::Memo),
                DaoFieldDef(kLostDaysField, DaoType::Memo),
                DaoFieldDef(kDaysBackField, DaoType::Memo),
                DaoFieldDef(kReachedField, DaoType::Date),
                DaoFieldDef(kReadDeniedField, DaoType::Boolean)};
  def.keyFieldCount = 1;
  return def;
}

bool HasRestoreTable(DaoDatabase& db, const char* name = kServerRestoreTable) { return db.FindTable(name).ok(); }

DaoResult<DaoRecordset> OpenRestoreTable(DaoDatabase& db, bool create, const char* name = kServerRestoreTable) {
  if (!HasRestoreTable(db, name)) {
    if (!create) return DaoStatus(kDaoErrTableNotFound, std::string("Tabela ausente: ") + name);
    DaoResult<std::string> other = db.FindOther(name);
    if (!other) return other.status();
    // Something else under the record's name reads as a record lost: the
    // file is marked owing anew, which makes the tables, before one field
    // is written into a row that would otherwise say nothing is owed.
    if (!other->empty()) {
      if (DaoStatus s = MarkServerRestore(db, RestoreCause::Repair); !s) return s;
      return db.OpenRecordset(name);
    }
    if (DaoStatus s = db.CreateTable(RestoreTableDef(name)); !s) return s;
  } else if (create) {
    DaoResult<DaoTableDef> def = db.TableDef(name);
    if (!def) return def.status();
    const DaoTableDef ours = RestoreTableDef(name);
    for (std::size_t i = kFirstLayoutFields; i < ours.fields.size(); ++i)
      if (def->FieldIndex(ours.fields[i].name) < 0)
        if (DaoStatus s = db.AppendField(name, ours.fields[i]); !s) return s;
  }
  return db.OpenRecordset(name);
}

// Failures that pass (another program holds the file, the disk): the caller
// tries again, rather than take the state for unreadable.
bool Passing(const DaoStatus& s) {
  return s.number() == kDaoErrLocked || s.number() == kDaoErrCannotOpen || s.number() == kDaoErrDiskIo;
}

// The table's values as this file writes them, nothing else: a flag 0 or 1,
// a count that fits its field, a known cause, a text; Null where the field
// was never written.
bool ReadFlag(const DaoValue& v, bool& out) {
  const std::int64_t* i = v.IfInteger();
  if (!v.IsNull() && (!i || (*i != 0 && *i != 1))) return false;
  out = i && *i == 1;
  return true;
}
bool ReadCount(const DaoValue& v, std::int32_t& out) {
  const std::int64_t* i = v.IfInteger();
  if (!v.IsNull() && (!i || *i < 0 || *i > 2147483647)) return false;
  out = i ? static_cast<std::int32_t>(*i) : 0;
  return true;
}
bool ReadText(const DaoValue& v, std::string& out) {
  if (!v.IsNull() && v.kind() != DaoValue::Kind::Text) return false;
  out = v.IsNull() ? std::string() : v.AsText();
  return true;
}
bool ReadDate(const DaoValue& v, double& out) {
  const double* d = v.IfReal();
  const std::int64_t* i = v.IfInteger();
  if (v.IsNull()) {
    out = 0;
    return true;
  }
  if (!d && !i) return false;
  out = d ? *d : static_cast<double>(*i);
  return std::isfinite(out) && out >= 0 && out < 2958466;  // before the year 10000
}

// A field's value, or nothing when it cannot be read.
std::optional<DaoValue> FieldOf(const DaoRecordset& rs, const char* field) {
  DaoResult<DaoValue> v = rs.Field(field);
  if (!v) return std::nullopt;
  return *v;
}

// Seeks a row; when it is missing and `add`, stands on a new one with its Id.
DaoResult<bool> SeekRestoreRow(DaoRecordset& rs, const std::string& id, bool add) {
  if (DaoStatus s = rs.Seek(DaoSeek::Equal, {DaoValue(id)}); !s) return s;
  if (!rs.NoMatch()) {
    if (add)
      if (DaoStatus s = rs.Edit(); !s) return s;
    return true;
  }
  if (!add) return false;
  if (DaoStatus s = rs.AddNew(); !s) return s;
  if (DaoStatus s = rs.SetField("Id", id); !s) return s;
  return false;
}

std::vector<std::string> SplitLostLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::string JoinLostLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

std::string StatedText(const std::vector<FileRestore::Stated>& stated) {
  std::vector<std::string> lines;
  for (const FileRestore::Stated& s : stated) lines.push_back(s.UnitId + "\t" + s.Column);
  return JoinLostLines(lines);
}

std::vector<FileRestore::Stated> StatedOf(const std::string& text) {
  std::vector<FileRestore::Stated> out;
  for (const std::string& line : SplitLostLines(text)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos && tab + 1 < line.size()) out.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return out;
}

std::string SerialText(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

std::string LostDaysText(const std::vector<LostSpan>& spans) {
  std::vector<std::string> lines;
  for (const LostSpan& l : spans)
    lines.push_back(SerialText(l.Start) + "\t" + SerialText(l.End) + "\t" + SerialText(l.At) + "\t" +
                    std::to_string(static_cast<std::int32_t>(l.Cause)));
  return JoinLostLines(lines);
}

// False when a line is not one this file writes.
bool LostDaysOf(const std::string& text, std::vector<LostSpan>& out) {
  out.clear();
  for (const std::string& line : SplitLostLines(text)) {
    double start = 0, end = 0, at = 0;
    int cause = 0, used = 0;
    if (std::sscanf(line.c_str(), "%lf\t%lf\t%lf\t%d%n", &start, &end, &at, &cause, &used) != 4 ||
        static_cast<std::size_t>(used) != line.size() || !std::isfinite(start) || !std::isfinite(end) ||
        !std::isfinite(at) || end < start || cause < 1 || cause > static_cast<int>(RestoreCause::SettingsLost))
      return false;
    out.push_back({start, end, at, static_cast<RestoreCause>(cause)});
  }
  return true;
}

std::string DaysText(const std::vector<double>& days) {
  std::vector<std::string> lines;
  for (double d : days) lines.push_back(SerialText(d));
  return JoinLostLines(lines);
}

bool DaysOf(const std::string& text, std::vector<double>& out) {
  out.clear();
  for (const std::string& line : SplitLostLines(text)) {
    double d = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%lf%n", &d, &used) != 1 || static_cast<std::size_t>(used) != line.size() ||
        !std::isfinite(d))
      return false;
    out.push_back(d);
  }
  return true;
}

// The spans without the whole days given.
std::vector<LostSpan> WithoutDays(const std::vector<LostSpan>& spans, std::vector<double> days) {
  std::sort(days.begin(), days.end());
  std::vector<LostSpan> out;
  for (const LostSpan& l : spans) {
    LostSpan rest = l;
    for (double day : days) {
      if (day + 1 <= rest.Start || day >= rest.End) continue;
      if (day > rest.Start) out.push_back({rest.Start, day, l.At, l.Cause});
      rest.Start = day + 1;
      if (rest.Start >= rest.End) break;
    }
    if (rest.Start < rest.End) out.push_back(rest);
  }
  return out;
}

void AddLostDays(std::vector<LostSpan>& into, const std::vector<LostSpan>& spans) {
  for (const LostSpan& l : spans)
    if (std::find(into.begin(), into.end(), l) == into.end()) into.push_back(l);
}

std::string CountText(std::int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

namespace {

// A table of the record, every row by its key, values as the engine holds
// them (a text in a flag stays a text) in the order of RestoreTableDef.
struct RestoreRows {
  bool Table = false;    // the table is there
  bool Readable = true;  // it is ours: our fields and kinds, every key a text
  std::map<std::string, std::vector<DaoValue>> Rows;
};

DaoResult<RestoreRows> ReadRestoreRows(DaoDatabase& db, const char* table) {
  RestoreRows out;
  const auto unreadable = [&](const DaoStatus& s) -> DaoResult<RestoreRows> {
    if (Passing(s)) return s;
    out.Table = true;
    out.Readable = false;
    out.Rows.clear();
    return out;
  };
  if (!HasRestoreTable(db, table)) {
    // A view or the like in its place is no record of nothing owed.
    DaoResult<std::string> other = db.FindOther(table);
    if (!other) return unreadable(other.status());
    if (!other->empty()) return unreadable(DaoStatus(kDaoErrTypeMismatch, *other));
    return out;
  }
  out.Table = true;
  DaoResult<DaoTableDef> def = db.TableDef(table);
  if (!def) return unreadable(def.status());
  const DaoTableDef ours = RestoreTableDef(table);
  // Ours, of this layout or of an earlier one (fewer fields at the end).
  bool same =
      def->keyFieldCount == 1 && def->fields.size() >= kFirstLayoutFields && def->fields.size() <= ours.fields.size();
  for (std::size_t i = 0; same && i < def->fields.size(); ++i)
    same = def->fields[i].name == ours.fields[i].name && def->fields[i].type == ours.fields[i].type;
  if (!same) return unreadable(DaoStatus(kDaoErrTypeMismatch, "layout"));
  DaoTableDef raw = *def;
  for (DaoFieldDef& f : raw.fields) f.required = false;
  std::vector<int> fields(raw.fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = static_cast<int>(i);
  // Every row, whatever its key: one keyed otherwise (a number, Null) makes
  // the record unreadable.
  bool keysText = true;
  std::size_t seen = 0;
  if (DaoStatus s = db.ReadAllRows(raw, fields,
                                   [&](const DaoRowView& row) {
                                     std::vector<DaoValue> values;
                                     for (int f : fields) values.push_back(row.Value(f));
                                     if (values[0].kind() != DaoValue::Kind::Text) return keysText = false;
                                     ++seen;
                                     out.Rows[values[0].AsText()] = std::move(values);
                                     return true;
                                   });
      !s)
    return unreadable(s);
  if (!keysText || seen != out.Rows.size()) return unreadable(DaoStatus(kDaoErrTypeMismatch, "key"));
  return out;
}

// A field of a row read by RestoreRows, by name.
const DaoValue& ValueOf(const std::vector<DaoValue>& row, const char* field) {
  static const DaoTableDef def = RestoreTableDef();
  for (std::size_t i = 0; i < def.fields.size() && i < row.size(); ++i)
    if (def.fields[i].name == field) return row[i];
  static const DaoValue null;
  return null;
}

// The file's row as one of the two tables holds it.
struct FileRow {
  bool Table = false;    // the table is there
  bool Readable = true;  // every row of it reads as this file writes it
  bool Found = false;    // it holds the file's row
  FileRestore Restore;
};

// `kept`, when given, takes the table's rows as read.
DaoResult<FileRow> ReadFileRow(DaoDatabase& db, const char* table, RestoreRows* kept = nullptr) {
  FileRow row;
  DaoResult<RestoreRows> read = ReadRestoreRows(db, table);
  if (!read) return read.status();
  RestoreRows own;
  RestoreRows& rows = kept ? *kept : own;
  rows = std::move(*read);
  row.Table = rows.Table;
  row.Readable = rows.Readable;
  const auto it = rows.Rows.find(kRestoreFileRow);
  if (!row.Readable || it == rows.Rows.end()) return row;
  const std::vector<DaoValue>& v = it->second;
  FileRestore& f = row.Restore;
  std::string lost, stated, lostDays;
  std::int32_t cause = 0;
  if (!ReadFlag(ValueOf(v, "Pendente"), f.Pending) || !ReadCount(ValueOf(v, "Motivo"), cause) ||
      cause > static_cast<std::int32_t>(RestoreCause::SettingsLost) || !ReadText(ValueOf(v, "Perdido"), lost) ||
      !ReadFlag(ValueOf(v, "Configurações gerais perdidas"), f.GeneralLost) ||
      !ReadFlag(ValueOf(v, "Ler novamente"), f.ReadAgain) ||
      !ReadText(ValueOf(v, kRepairUntoldField), f.RepairUntold) || !ReadText(ValueOf(v, kStatedField), stated) ||
      !ReadText(ValueOf(v, kLostDaysField), lostDays) || !LostDaysOf(lostDays, f.LostDays)) {
    row.Readable = false;
    return row;
  }
  f.Cause = static_cast<RestoreCause>(cause);
  // A record written before the readings lost were kept: a loss of its
  // time took what it may have, when is not known.
  if (ValueOf(v, kLostDaysField).IsNull() && f.Pending &&
      (f.Cause == RestoreCause::Repair || f.Cause == RestoreCause::UpgradeLoss))
    f.LostDays.push_back({0, kNoEndDate, 0, f.Cause});
  f.Lost = SplitLostLines(lost);
  f.GeneralStated = StatedOf(stated);
  row.Found = true;
  return row;
}

int CauseRank(RestoreCause c) {
  switch (c) {
    case RestoreCause::Repair: return 0;
    case RestoreCause::UpgradeLoss: return 1;
    case RestoreCause::SettingsLost: return 2;
    case RestoreCause::NewFile: return 3;
    case RestoreCause::None: break;
  }
  return 4;
}

// Linear in both: a record may name a hundred thousand tables.
void AddLost(std::vector<std::string>& into, const std::vector<std::string>& tables) {
  into.reserve(into.size() + tables.size());  // the views below stay valid
  std::unordered_set<std::string_view> named(into.begin(), into.end());
  for (const std::string& t : tables)
    if (named.insert(t).second) into.push_back(t);
}

void AddStated(std::vector<FileRestore::Stated>& into, const std::vector<FileRestore::Stated>& stated) {
  std::unordered_set<std::string> named;
  for (const FileRestore::Stated& one : into) named.insert(one.UnitId + '\t' + one.Column);
  for (const FileRestore::Stated& one : stated)
    if (named.insert(one.UnitId + '\t' + one.Column).second) into.push_back(one);
}

// What both tables say together: owed when either owes it or cannot be read.
// `named`: an unreadable record is named among what was lost. `units`, when
// given, takes the rows of the record itself.
DaoResult<FileRestore> ReadBothRows(DaoDatabase& db, bool& anyReadable, bool& unreadable, bool named = true,
                                    RestoreRows* units = nullptr) {
  FileRestore f;
  anyReadable = false;
  unreadable = false;
  for (const char* table : kRestoreTables) {
    DaoResult<FileRow> row = ReadFileRow(db, table, std::string_view(table) == kServerRestoreTable ? units : nullptr);
    if (!row) return row.status();
    if (!row->Table) continue;
    if (!row->Readable) {
      unreadable = true;
      continue;
    }
    if (!row->Found) continue;
    anyReadable = true;
    const FileRestore& r = row->Restore;
    if (r.Pending) {
      if (!f.Pending || CauseRank(r.Cause) < CauseRank(f.Cause)) f.Cause = r.Cause;
      f.Pending = true;
      AddLost(f.Lost, r.Lost);
      f.GeneralLost = f.GeneralLost || r.GeneralLost;
    }
    f.ReadAgain = f.ReadAgain || r.ReadAgain;
    if (f.RepairUntold.empty()) f.RepairUntold = r.RepairUntold;
    AddStated(f.GeneralStated, r.GeneralStated);
    AddLostDays(f.LostDays, r.LostDays);
  }
  if (unreadable) {
    // Said so: the box names the record itself among what was lost.
    if (!f.Pending) f.Cause = RestoreCause::Repair;
    f.Pending = true;
    if (named) AddLost(f.Lost, {kServerRestoreTable});
    // What the record said of the readings is gone with it: every reading
    // up to now may have been lost, unless the other copy still tells.
    if (!anyReadable) f.LostDays.push_back({0, Now(), Now(), RestoreCause::Repair});
  }
  return f;
}

}  // namespace

DaoResult<FileRestore> ReadFileRestore(DaoDatabase& db) {
  bool anyReadable = false, unreadable = false;
  return ReadBothRows(db, anyReadable, unreadable);
}

namespace {

UnitRestore UnitRestoreOf(const RestoreRows& rows, const std::string& unitId) {
  UnitRestore u;
  if (unitId.empty()) return u;
  // A record that does not read as written holds no restore done.
  if (!rows.Readable) {
    u.NotRun = kUnreadableRestoreText;
    return u;
  }
  const auto it = rows.Rows.find(unitId);
  if (it == rows.Rows.end()) return u;
  const std::vector<DaoValue>& v = it->second;
  std::string daysBack;
  if (!ReadCount(ValueOf(v, "Dias"), u.Restored.Days) || !ReadCount(ValueOf(v, "Meses"), u.Restored.Months) ||
      !ReadCount(ValueOf(v, "Configurações datadas"), u.Restored.DatedSettings) ||
      !ReadCount(ValueOf(v, "Faturas"), u.Restored.Bills) ||
      !ReadCount(ValueOf(v, "Configurações gerais"), u.Restored.GeneralSettings) ||
      !ReadDate(ValueOf(v, "Concluída em"), u.DoneAt) || !ReadText(ValueOf(v, "Não executada"), u.NotRun) ||
      !ReadFlag(ValueOf(v, "Informada"), u.Told) || !ReadText(ValueOf(v, kToldWhyField), u.ToldWhy) ||
      !ReadText(ValueOf(v, kDaysBackField), daysBack) || !DaysOf(daysBack, u.DaysBack) ||
      !ReadDate(ValueOf(v, kReachedField), u.ReachedAt) || !ReadFlag(ValueOf(v, kReadDeniedField), u.ReadDenied)) {
    UnitRestore owed;
    owed.NotRun = kUnreadableRestoreText;
    return owed;
  }
  u.Done = u.DoneAt != 0;
  return u;
}

}  // namespace

DaoResult<FileRestore> ReadFileRestore(DaoDatabase& db, const std::vector<std::string>& unitIds,
                                       std::vector<UnitRestore>& units) {
  bool anyReadable = false, unreadable = false;
  RestoreRows rows;
  DaoResult<FileRestore> file = ReadBothRows(db, anyReadable, unreadable, true, &rows);
  if (!file) return file;
  units.clear();
  for (const std::string& id : unitIds) units.push_back(UnitRestoreOf(rows, id));
  return file;
}

bool GeneralSettingsLost(const std::vector<std::string>& lostTables) {
  return std::find(lostTables.begin(), lostTables.end(), "Configurações gerais") != lostTables.end();
}

namespace {

bool IsRestoreTable(const std::string& name) { return name == kServerRestoreTable || name == kRestoreCopyTable; }

// Writes the file's row, alone, into a new table of the right layout.
DaoStatus WriteFileRow(DaoDatabase& db, const char* table, const FileRestore& f) {
  if (HasRestoreTable(db, table)) {
    if (DaoStatus s = db.DeleteTable(table); !s) return s;
  } else if (DaoResult<std::string> other = db.FindOther(table); !other) {
    return other.status();
  } else if (!other->empty()) {
    if (DaoStatus s = db.DeleteOther(table); !s) return s;
  }
  DaoResult<DaoRecordset> rs = OpenRestoreTable(db, true, table);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->AddNew(); !s) return s;
  const std::pair<const char*, DaoValue> fields[] = {
      {"Id", DaoValue(kRestoreFileRow)},
      {"Pendente", DaoValue(f.Pending)},
      {"Motivo", DaoValue(static_cast<std::int32_t>(f.Cause))},
      {"Perdido", DaoValue(JoinLostLines(f.Lost))},
      {"Configurações gerais perdidas", DaoValue(f.GeneralLost)},
      {"Ler novamente", DaoValue(f.ReadAgain)},
      {kRepairUntoldField, DaoValue(f.RepairUntold)},
      {kStatedField, DaoValue(StatedText(f.GeneralStated))},
      {kLostDaysField, DaoValue(LostDaysText(f.LostDays))},
  };
  for (const auto& [name, value] : fields)
    if (DaoStatus s = rs->SetField(name, value); !s) return s;
  return rs->Update();
}

}  // namespace

DaoStatus MarkServerRestore(DaoDatabase& db, RestoreCause cause, const std::vector<std::string>& lostTables,
                            bool generalLost, std::optional<LostReadings> readings) {
  bool anyReadable = false, unreadable = false;
  DaoResult<FileRestore> before = ReadBothRows(db, anyReadable, unreadable, false);
  if (!before) return before.status();
  FileRestore f;
  f.Pending = true;
  // Of two losses owed, the box names the graver: a repair stays a repair.
  f.Cause = before->Pending && CauseRank(before->Cause) < CauseRank(cause) ? before->Cause : cause;
  // The record of the restore is the file's bookkeeping, not the unit's: it
  // is named only when neither copy kept what the earlier losses took.
  if (before->Pending) f.Lost = before->Lost;
  bool recordTaken = unreadable;
  std::vector<std::string> unitTables;
  for (const std::string& t : lostTables) {
    if (IsRestoreTable(t))
      recordTaken = true;
    else
      unitTables.push_back(t);
  }
  AddLost(f.Lost, unitTables);
  if (recordTaken && !anyReadable) AddLost(f.Lost, {kServerRestoreTable});
  f.GeneralLost = generalLost || (before->Pending && before->GeneralLost);
  f.ReadAgain = before->ReadAgain;
  f.RepairUntold = before->RepairUntold;
  // What the user typed is gone only when the loss took the row that held it.
  if (before->Pending && !generalLost) f.GeneralStated = before->GeneralStated;
  // What earlier losses took and has not come back stays lost, whatever
  // their restores did; a reading taken after the loss is the unit's own.
  f.LostDays = before->LostDays;
  const LostReadings taken = readings.value_or(
      cause == RestoreCause::Repair || cause == RestoreCause::UpgradeLoss ? LostReadings::All() : LostReadings::None());
  const double now = Now();
  if (taken.Everything) {
    // A loss again of everything of the same cause extends the one kept.
    const auto same = std::find_if(f.LostDays.begin(), f.LostDays.end(),
                                   [&](const LostSpan& l) { return l.Start == 0 && l.Cause == cause; });
    if (same == f.LostDays.end())
      f.LostDays.push_back({0, now, now, cause});
    else
      *same = {0, std::max(same->End, now), now, cause};
  }
  for (const auto& [start, end] : taken.Periods)
    if (std::isfinite(start) && std::isfinite(end) && end > start)
      AddLostDays(f.LostDays, {{start, std::min(end, now), now, cause}});
  // Every unit restores again (what it restored before did not see this
  // loss): the tables are made anew with the file's row alone, whatever an
  // earlier table held (rows without a key, fields of another kind).
  for (const char* table : kRestoreTables)
    if (DaoStatus s = WriteFileRow(db, table, f); !s) return s;
  return DaoStatus::Ok();
}

DaoStatus MarkServerRestore(const std::string& path, RestoreCause cause, const std::vector<std::string>& lostTables,
                            bool generalLost, std::optional<LostReadings> readings) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) return db.status();
  return DaoRunInTransaction(
      *db, [&](DaoDatabase& d) { return MarkServerRestore(d, cause, lostTables, generalLost, readings); });
}

bool KeepsServerCopy(const DatabaseSchema& schema) {
  return std::any_of(schema.begin(), schema.end(),
                     [](const DatabaseTableSchema& t) { return t.SyncGranularity > 0 || t.ResetSyncFields; });
}

DaoStatus CopyServerRestore(const std::string& from, DaoDatabase& to) {
  DaoResult<DaoDatabase> source = DaoDatabase::Open(from, {.readOnly = true});
  if (!source) return DaoStatus::Ok();
  bool anyReadable = false, unreadable = false;
  DaoResult<FileRestore> file = ReadBothRows(*source, anyReadable, unreadable);
  if (!file) return DaoStatus::Ok();
  // A record that cannot be read whole is carried as what it means: owed.
  if (unreadable) {
    LostReadings readings;
    for (const LostSpan& l : file->LostDays) readings.Periods.emplace_back(l.Start, l.End);
    if (DaoStatus s = MarkServerRestore(to, file->Cause, file->Lost, file->GeneralLost, readings); !s) return s;
    return file->ReadAgain ? SetReadAgainPending(to, true) : DaoStatus::Ok();
  }
  const DaoTableDef def = RestoreTableDef();
  for (const char* table : kRestoreTables) {
    if (!HasRestoreTable(*source, table)) continue;
    DaoResult<DaoRecordset> in = OpenRestoreTable(*source, false, table);
    if (!in) return DaoStatus::Ok();
    DaoResult<DaoRecordset> out = OpenRestoreTable(to, true, table);
    if (!out) return out.status();
    for (; !in->Eof(); (void)in->MoveNext()) {
      const std::optional<DaoValue> id = FieldOf(*in, "Id");
      std::string key;
      // A row without a key is nobody's: it would pass for the file's row.
      if (!id || id->IsNull() || !ReadText(*id, key)) continue;
      DaoResult<bool> found = SeekRestoreRow(*out, key, true);
      if (!found) return found.status();
      for (const DaoFieldDef& f : def.fields) {
        if (f.name == "Id") continue;
        DaoResult<DaoValue> v = in->Field(f.name);
        if (v && !v->IsNull())
          if (DaoStatus s = out->SetField(f.name, *v); !s) return s;
      }
      if (DaoStatus s = out->Update(); !s) return s;
    }
  }
  // What the unit's restore could not read back goes along.
  return CopyUnreadPeriods(*source, to);
}

DaoResult<bool> ConvertHeldPeriods(DaoDatabase& db) {
  if (!db.FindTable(kHeldPeriodsTable)) return false;
  DaoStatus s = DaoRunInTransaction(db, [](DaoDatabase& d) -> DaoStatus {
    bool readAgain = false;
    {
      DaoResult<DaoRecordset> held = d.OpenRecordset(kHeldPeriodsTable);
      if (!held) return held.status();
      // Its read-again request was the row of an empty table name.
      if (DaoStatus s = held->Seek(DaoSeek::Equal, {DaoValue(""), DaoValue(0)}); !s) return s;
      readAgain = !held->NoMatch();
    }
    if (DaoStatus s = MarkServerRestore(d, RestoreCause::Repair); !s) return s;
    if (readAgain)
      if (DaoStatus s = SetReadAgainPending(d, true); !s) return s;
    return d.DeleteTable(kHeldPeriodsTable);
  });
  if (!s) return s;
  return true;
}

DaoResult<bool> ServerRestorePending(DaoDatabase& db, const std::string& unitId) {
  bool anyReadable = false, unreadable = false;
  DaoResult<FileRestore> file = ReadBothRows(db, anyReadable, unreadable);
  if (!file) return file.status();
  if (!file->Pending) return false;
  // What the units did is not known when the record cannot be read.
  if (unreadable) return true;
  DaoResult<UnitRestore> unit = ReadUnitRestore(db, unitId);
  if (!unit) return unit.status();
  return ServerRestoreOwed(*file, *unit);
}

DaoResult<UnitRestore> ReadUnitRestore(DaoDatabase& db, const std::string& unitId) {
  if (unitId.empty()) return UnitRestore{};
  DaoResult<RestoreRows> rows = ReadRestoreRows(db, kServerRestoreTable);
  if (!rows) return rows.status();
  return UnitRestoreOf(*rows, unitId);
}

DaoStatus EndServerRestore(DaoDatabase& db, const std::string& unitId, const RestoreCounts& restored, double now,
                           const std::vector<double>& daysBack) {
  std::vector<double> back;
  if (!daysBack.empty()) {
    DaoResult<UnitRestore> before = ReadUnitRestore(db, unitId);
    if (!before) return before.status();
    back = before->DaysBack;
    for (double d : daysBack)
      if (std::find(back.begin(), back.end(), d) == back.end()) back.push_back(d);
  }
  DaoResult<DaoRecordset> rs = OpenRestoreTable(db, true);
  if (!rs) return rs.status();
  DaoResult<bool> found = SeekRestoreRow(*rs, unitId, true);
  if (!found) return found.status();
  if (!daysBack.empty())
    if (DaoStatus s = rs->SetField(kDaysBackField, DaoValue(DaysText(back))); !s) return s;
  const std::pair<const char*, DaoValue> fields[] = {
      {"Concluída em", DaoValue(now)},       {"Dias", DaoValue(restored.Days)},
      {"Meses", DaoValue(restored.Months)},  {"Configurações datadas", DaoValue(restored.DatedSettings)},
      {"Faturas", DaoValue(restored.Bills)}, {"Configurações gerais", DaoValue(restored.GeneralSettings)},
      {"Não executada", DaoValue("")},       {"Informada", DaoValue(false)},
  };
  for (const auto& [name, value] : fields)
    if (DaoStatus s = rs->SetField(name, value); !s) return s;
  return rs->Update();
}

namespace {

// Writes one field of the unit's row of the restore table, the table and
// the row made where the file has none yet.
DaoStatus WriteRestoreField(DaoDatabase& db, const std::string& unitId, const char* field, const DaoValue& value) {
  DaoResult<DaoRecordset> rs = OpenRestoreTable(db, true);
  if (!rs) return rs.status();
  DaoResult<bool> found = SeekRestoreRow(*rs, unitId, true);
  if (!found) return found.status();
  if (DaoStatus s = rs->SetField(field, value); !s) return s;
  return rs->Update();
}

}  // namespace

DaoStatus NoteRestoreNotRun(DaoDatabase& db, const std::string& unitId, const std::string& why) {
  return WriteRestoreField(db, unitId, "Não executada", DaoValue(why.substr(0, 255)));
}

DaoStatus NoteServerReached(DaoDatabase& db, const std::string& unitId, double now) {
  return WriteRestoreField(db, unitId, kReachedField, DaoValue(now));
}

DaoStatus NoteReadDenied(DaoDatabase& db, const std::string& unitId, bool denied) {
  // A file without the record owes nothing a reader could wait for.
  if (!HasRestoreTable(db)) return DaoStatus::Ok();
  DaoResult<UnitRestore> kept = ReadUnitRestore(db, unitId);
  if (!kept) return kept.status();
  if (kept->ReadDenied == denied) return DaoStatus::Ok();
  return WriteRestoreField(db, unitId, kReadDeniedField, DaoValue(denied));
}

DaoStatus MarkRestoreTold(DaoDatabase& db, const std::string& unitId) {
  if (!HasRestoreTable(db)) return DaoStatus::Ok();
  DaoResult<DaoRecordset> rs = OpenRestoreTable(db, false);
  if (!rs) return rs.status();
  DaoResult<bool> found = SeekRestoreRow(*rs, unitId, false);
  if (!found) return found.status();
  if (!*found) return DaoStatus::Ok();
  if (DaoStatus s = rs->Edit(); !s) return s;
  if (DaoStatus s = rs->SetField("Informada", true); !s) return s;
  return rs->Update();
}

namespace {

// Sets a field of the file's row in both copies (either alone would keep
// the old value); the row must be there.
DaoStatus SetFileRowField(DaoDatabase& db, const char* field, const DaoValue& value) {
  for (const char* table : kRestoreTables) {
    DaoResult<DaoRecordset> rs = OpenRestoreTable(db, true, table);
    if (!rs) return rs.status();
    DaoResult<bool> found = SeekRestoreRow(*rs, kRestoreFileRow, true);
    if (!found) return found.status();
    if (DaoStatus s = rs->SetField(field, value); !s) return s;
    if (DaoStatus s = rs->Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

}  // namespace

DaoStatus NoteRepairUntold(DaoDatabase& db, const std::string& logLine) {
  return SetFileRowField(db, kRepairUntoldField, DaoValue(logLine));
}

DaoStatus EndRepairUntold(DaoDatabase& db, std::string_view told) {
  DaoResult<FileRestore> file = ReadFileRestore(db);
  if (!file) return file.status();
  if (file->RepairUntold.empty() || (!told.empty() && file->RepairUntold != told)) return DaoStatus::Ok();
  return SetFileRowField(db, kRepairUntoldField, DaoValue(std::string()));
}

DaoStatus MarkRestoreWhyTold(DaoDatabase& db, const std::string& unitId, const std::string& why) {
  DaoResult<DaoRecordset> rs = OpenRestoreTable(db, true);
  if (!rs) return rs.status();
  DaoResult<bool> found = SeekRestoreRow(*rs, unitId, true);
  if (!found) return found.status();
  if (DaoStatus s = rs->SetField(kToldWhyField, why.substr(0, 255)); !s) return s;
  return rs->Update();
}

DaoStatus StateGeneralSettings(DaoDatabase& db, const std::string& unitId, const std::vector<std::string>& columns) {
  DaoResult<FileRestore> file = ReadFileRestore(db);
  if (!file) return file.status();
  if (!file->Pending || columns.empty()) return DaoStatus::Ok();
  std::vector<FileRestore::Stated> stated = file->GeneralStated;
  for (const std::string& c : columns) {
    const FileRestore::Stated one{unitId, c};
    if (!c.empty() && c.find_first_of("\t\n") == std::string::npos &&
        std::find(stated.begin(), stated.end(), one) == stated.end())
      stated.push_back(one);
  }
  return SetFileRowField(db, kStatedField, DaoValue(StatedText(stated)));
}

const std::vector<std::string>& UnitListColumns() {
  static const std::vector<std::string> columns{"Identificação",
                                                "Conexão",
                                                "Protocolo",
                                                "Fonte de dados",
                                                "Endereço IP",
                                                "Porta",
                                                "Número de telefone",
                                                "Modo de acesso",
                                                "Horário de acesso",
                                                "Endereço Modbus",
                                                "Baud",
                                                "Delay",
                                                "Timeout"};
  return columns;
}

std::vector<std::string> GeneralStatedColumns(const FileRestore& file, const std::string& unitId) {
  std::vector<std::string> out;
  for (const FileRestore::Stated& s : file.GeneralStated)
    if (s.UnitId == unitId) out.push_back(s.Column);
  return out;
}

DaoStatus SetReadAgainPending(DaoDatabase& db, bool pending) {
  // Both copies of the file's row: either one alone would keep the request.
  for (const char* table : kRestoreTables) {
    if (!pending && !HasRestoreTable(db, table)) continue;
    DaoResult<DaoRecordset> rs = OpenRestoreTable(db, pending, table);
    if (!rs) return rs.status();
    DaoResult<bool> found = SeekRestoreRow(*rs, kRestoreFileRow, pending);
    if (!found) return found.status();
    if (!*found && !pending) continue;
    if (*found && !pending)
      if (DaoStatus s = rs->Edit(); !s) return s;
    if (DaoStatus s = rs->SetField("Ler novamente", pending); !s) return s;
    if (DaoStatus s = rs->Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

DaoStatus EndReadAgain(const std::string& path) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) return db.status();
  return DaoRunInTransaction(*db, [](DaoDatabase& d) { return SetReadAgainPending(d, false); });
}

std::string RestoreCannotRunText(const RestoreRunSettings& run) {
  if (!run.ServerEnabled) return "o servidor está desabilitado";
  if (!run.SyncsData) return "a unidade não sincroniza";
  if (run.ReadDenied) return "sem permissão de leitura";
  return {};
}

DaoResult<ReadingsLoss> ReadReadingsLoss(DaoDatabase& db, const std::string& unitId, const RestoreRunSettings& run) {
  std::vector<UnitRestore> units;
  DaoResult<FileRestore> file = ReadFileRestore(db, {unitId}, units);
  if (!file) return file.status();
  ReadingsLoss loss;
  // What the unit's restores brought back is its own again.
  loss.Lost = units.empty() ? std::move(file->LostDays) : WithoutDays(file->LostDays, units.front().DaysBack);
  if (loss.Lost.empty() || units.empty() || !ServerRestoreOwed(*file, units.front())) return loss;
  RestoreRunSettings now = run;
  now.ReadDenied = run.ReadDenied || units.front().ReadDenied;
  loss.WhyNot = RestoreCannotRunText(now);
  loss.Awaited = loss.WhyNot.empty();
  // Reached before the newest loss it still waits for: not since.
  double newest = 0;
  for (const LostSpan& l : loss.Lost) newest = std::max(newest, l.At);
  loss.Unreached = loss.Awaited && units.front().ReachedAt < newest;
  return loss;
}

DaoResult<ReadingsLoss> ReadReadingsLoss(const std::string& path, const std::string& unitId,
                                         const RestoreRunSettings& run) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  if (!db) return db.status();
  return ReadReadingsLoss(*db, unitId, run);
}

std::string RestoredText(const RestoreCounts& r) {
  std::string list;
  const auto add = [&](std::int32_t n, const char* one, const char* many) {
    if (n > 0) list += (list.empty() ? "" : ", ") + CountText(n, one, many);
  };
  add(r.Days, "dia", "dias");
  add(r.Months, "mês", "meses");
  add(r.DatedSettings, "configuração datada", "configurações datadas");
  add(r.Bills, "fatura", "faturas");
  add(r.GeneralSettings, "configuração geral", "configurações gerais");
  return list.empty() ? "nada a recuperar do servidor" : "recuperados do servidor: " + list;
}

}  // namespace vexor
