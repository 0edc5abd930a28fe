// The rows every unit's exchange with the central server reads and writes on
// its own database.
#include "units/websync/WebRows.h"

#include "units/framework/ServerHeldPeriods.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/DaySerial.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

namespace {

// The table WriteDates works on, found by the unit's id; each kind's sync and start dates are
// columns of that unit's row.
constexpr const char* kSettings = "Configurações gerais";

}  // namespace

namespace webrows {

DaoStatus InTransaction(const std::string& path, SessionDatabase* session,
                        const std::function<DaoStatus(DaoDatabase&)>& work) {
  // Without a session the work gets a connection opened for this call alone and closed on return;
  // with one it runs on the session's connection to the file, so the caller must not open a second
  // one for the same work.
  if (!session) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    if (!db) return db.status();
    return DaoRunInTransaction(*db, work);
  }
  return session->InTransaction(path, work);
}

DaoStatus WriteDates(DaoDatabase& db, const std::string& unitId, const std::optional<websync::SyncDateWrite>& dates) {
  return WriteDates(db, unitId, dates, kSyncKindWords);
}

DaoStatus WriteDates(DaoDatabase& db, const std::string& unitId, const std::optional<websync::SyncDateWrite>& dates,
                     std::span<const char* const> kindWords) {
  // An absent date means leave the column alone, while 0.0 is a value that gets written:
  // EndRestoreIn passes 0.0 for both to make the kind start over.
  if (!dates || (!dates->SyncDate && !dates->StartDate)) return DaoStatus::Ok();
  // Kind indexes the caller's words, so it is checked against their count before the table is
  // opened or a row edited.
  if (dates->Kind < 0 || static_cast<std::size_t>(dates->Kind) >= kindWords.size())
    return DaoStatus(kDaoErrInvalidArgument, "Tipo de sincronismo inválido.");
  DaoResult<DaoRecordset> rs = db.OpenRecordset(kSettings);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {unitId}); !s) return s;
  // A unit without its row keeps its dates in memory only.
  if (rs->NoMatch()) return DaoStatus::Ok();
  if (DaoStatus s = rs->Edit(); !s) return s;
  // The word completes both column names, so a unit's words must match the columns its table
  // really has; a differing word reaches SetField as another column.
  const std::string text = kindWords[static_cast<std::size_t>(dates->Kind)];
  if (dates->SyncDate)
    if (DaoStatus s = rs->SetField("Sincronismo - " + text, *dates->SyncDate); !s) return s;
  // Kind 0 has its sync date written but no start date; one passed for it is dropped without an
  // error.
  if (dates->StartDate && dates->Kind > 0)
    if (DaoStatus s = rs->SetField("Início de sincronização - " + text, *dates->StartDate); !s) return s;
  return rs->Update();
}

// Deletes the rows keyed from first to last, both included, save those whose second is in keep.
// The caller must fill keep through SerialToSeconds, since keys are matched as whole seconds and
// not as serials. The recordset must be in ascending order of field 0. An error returns at once
// with the earlier deletions already made, so undoing them is up to the caller's transaction.
DaoStatus DeleteWindow(DaoRecordset& rs, double first, double last, const std::unordered_set<std::int64_t>& keep) {
  if (DaoStatus s = rs.Seek(DaoSeek::GreaterEqual, {first}); !s) return s;
  const std::int64_t lastSecond = SerialToSeconds(last);
  while (!rs.Eof()) {
    DaoResult<DaoValue> key = rs.Field(0);
    if (!key) return key.status();
    const std::int64_t seconds = SerialToSeconds(key->AsDate());
    // Leaving at the first later key is right only because the rows come in key order; the end is
    // compared in seconds so that a serial's rounding cannot drop the last row of the window.
    if (seconds > lastSecond) break;
    if (!keep.contains(seconds))
      if (DaoStatus s = rs.Delete(); !s) return s;
    // The move is needed after a deletion too, because in DAO a deleted row stays current until
    // the recordset moves.
    if (DaoStatus s = rs.MoveNext(); !s) return s;
  }
  return DaoStatus::Ok();
}

void ReadSettingsHead(FieldReader& f, websync::SettingsHead& head, bool fullReading) {
  head.Enabled = f.Flag("Habilitado");
  head.Identification = f.Text("Identificação");
  head.Company = f.Text("Empresa");
  head.UserName = f.Text("Usuário");
  head.Email = f.Text("Email");
  head.Phone = f.Text("Telefone");
  // Seal is input as well as output: the caller gives it a value beforehand to say that the unit
  // has this column. Left empty, the column is not read, and AppendSettingsHead does not write it
  // either.
  if (head.Seal) head.Seal = f.Text("Lacre");
  head.Connection = f.Number("Conexão").AsInt32();
  head.Protocol = f.Number("Protocolo").AsInt32();
  head.IpAddress = f.Text("Endereço IP");
  head.Port = f.Number("Porta").AsInt32();
  head.PhoneNumber = f.Text("Número de telefone");
  head.AccessMode = f.Number("Modo de acesso").AsInt32();
  head.AccessTime = f.Number("Horário de acesso").AsDouble();
  head.ModbusAddress = f.Number("Endereço Modbus").AsInt32();
  head.Baud = f.Number("Baud").AsInt32();
  head.Delay = f.Number("Delay").AsInt32();
  head.Timeout = f.Number("Timeout").AsInt32();
  // When not asked for, the column is not touched and FullReading keeps the value the caller gave
  // it.
  if (fullReading) head.FullReading = f.Flag("Leitura completa");
}

// Adds to what values already holds, under the same column names ReadSettingsHead reads; a column
// added to one of the two usually belongs in the other.
void AppendSettingsHead(const websync::SettingsHead& head, ColumnValues& values, bool fullReading) {
  // "Habilitado" and "Conexão" stay the unit's own.
  values.insert(values.end(), {{"Identificação", head.Identification},
                               {"Empresa", head.Company},
                               {"Usuário", head.UserName},
                               {"Email", head.Email},
                               {"Telefone", head.Phone}});
  if (head.Seal) values.emplace_back("Lacre", *head.Seal);
  values.insert(values.end(), {{"Protocolo", head.Protocol},
                               {"Endereço IP", head.IpAddress},
                               {"Porta", head.Port},
                               {"Número de telefone", head.PhoneNumber},
                               {"Modo de acesso", head.AccessMode},
                               {"Horário de acesso", head.AccessTime},
                               {"Endereço Modbus", head.ModbusAddress},
                               {"Baud", head.Baud},
                               {"Delay", head.Delay},
                               {"Timeout", head.Timeout}});
  if (fullReading) values.emplace_back("Leitura completa", head.FullReading);
}

void AppendUnregisteredName(const DaoRecordset& rs, ColumnValues& values) {
  const DaoValue name = rs.FieldOrNull(rs.FieldIndex("Identificação"));
  if (name.IsNull() || name.AsText().empty()) values.emplace_back("Identificação", kUnregisteredName);
}

// The caller must have put the row in edit or add mode, as only the Update is done here. A failed
// SetField returns before that Update, so the row is not saved half changed.
DaoStatus WriteAccepted(DaoRecordset& rs, const ColumnValues& values,
                        const std::function<bool(const std::string& column)>& accepted) {
  for (const auto& [field, value] : values) {
    // An empty function accepts every column; a refused column is skipped and keeps the value the
    // row has.
    if (accepted && !accepted(field)) continue;
    if (DaoStatus s = rs.SetField(field, value); !s) return s;
  }
  return rs.Update();
}

// The pointer returned belongs to the session or points into own, so own must outlive every use of
// it. Callers declare it beside the pointer and never close the connection themselves.
DaoResult<DaoDatabase*> ReadConnection(const std::string& path, SessionDatabase* session,
                                       std::optional<DaoDatabase>& own) {
  if (session) return session->Get(path);
  // Opened read-only: writers must go through InTransaction instead.
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  if (!db) return db.status();
  own.emplace(std::move(*db));
  return &*own;
}

DaoResult<std::array<double, 2>> ReadStoredPeriod(const std::string& path, const std::string& table,
                                                  SessionDatabase* session) {
  std::optional<DaoDatabase> own;
  DaoResult<DaoDatabase*> db = ReadConnection(path, session, own);
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = (*db)->OpenRecordset(table);
  if (!rs) return rs.status();
  std::array<double, 2> period{0, 0};
  if (DaoStatus s = rs->MoveFirst(); !s) return s;
  // An empty table gives {0, 0} as a success, so callers must take zeros as no period stored.
  if (rs->Eof()) return period;
  DaoResult<DaoValue> first = rs->Field(0);
  if (!first) return first.status();
  if (DaoStatus s = rs->MoveLast(); !s) return s;
  DaoResult<DaoValue> last = rs->Field(0);
  if (!last) return last.status();
  period = {first->AsDate(), last->AsDate()};
  return period;
}

DaoResult<bool> HoldsWhole(const std::string& path, const std::string& table, double first, double last,
                           std::int32_t intervalSeconds, SessionDatabase* session) {
  // Without a positive interval there are no slots to count, and the division below would fail on
  // zero; the answer is then not whole.
  if (intervalSeconds <= 0) return false;
  std::optional<DaoDatabase> own;
  DaoResult<DaoDatabase*> db = ReadConnection(path, session, own);
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = (*db)->OpenRecordset(table);
  if (!rs) return rs.status();
  const std::int64_t start = SerialToSeconds(first);
  const std::int64_t end = SerialToSeconds(last);
  if (end < start) return false;
  // Both ends count: from 00:00 to 23:45 at 900 seconds, 85500 / 900 + 1 gives 96 slots.
  const std::int64_t slots = (end - start) / intervalSeconds + 1;
  std::int64_t next = 0;  // the first interval not yet seen held
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {first}); !s) return s;
  while (!rs->Eof() && next < slots) {
    DaoResult<DaoValue> key = rs->Field(0);
    if (!key) return key.status();
    const std::int64_t at = SerialToSeconds(key->AsDate());
    if (at > end) break;
    const std::int64_t slot = (at - start) / intervalSeconds;
    // Keys ascend, so a slot beyond the next one expected means that one has no reading. After
    // 00:00 at 900 seconds next is 1; a reading at 00:30 falls in slot 2, and the period is not
    // whole.
    if (slot > next) return false;
    // A second reading in a slot already counted must not move next: at 00:07 the slot is 0 again
    // and next stays 1.
    next = std::max(next, slot + 1);
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  // Rows that end early leave next below slots, which catches a gap at the end of the period.
  return next >= slots;
}

DaoResult<std::vector<websync::SyncPair>> ReadMarks(const std::string& path, const std::string& table, int kind,
                                                    std::int64_t fromKey, SessionDatabase* session) {
  std::optional<DaoDatabase> own;
  DaoResult<DaoDatabase*> db = ReadConnection(path, session, own);
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = (*db)->OpenRecordset(table);
  if (!rs) return rs.status();
  // Dated kinds are sought half a second before fromKey, so that a stored serial rounded just
  // below it is still found; other kinds are sought by the whole number itself.
  const bool dates = websync::KeyFormOf(kind) == websync::KeyForm::Date;
  // The key is built in place in the list: a copy of it makes GCC 12's optimiser
  // see the variant's text alternative as uninitialised (-Wmaybe-uninitialized).
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {dates ? DaoValue(websync::DateTimeOfKey(fromKey) - 0.5 / 86400.0)
                                                           : DaoValue(static_cast<long long>(fromKey))});
      !s)
    return s;
  std::vector<websync::SyncPair> pairs;
  while (!rs->Eof()) {
    DaoResult<DaoValue> key = rs->Field(0);
    if (!key) return key.status();
    DaoResult<DaoValue> mark = rs->Field("Sincronismo");
    if (!mark) return mark.status();
    const std::int64_t k = dates ? websync::DateTimeKey(key->AsDate()) : static_cast<std::int64_t>(key->AsInt32());
    // A null mark reads as 0, and only the low 16 bits are kept, so a stored -1 becomes 65535.
    pairs.push_back({k, mark->IsNull() ? 0 : (mark->AsInt32() & 0xFFFF)});
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  if (dates) return pairs;
  // Periods stored from the server's answer that must not go back over it.
  DaoResult<std::vector<ServerHeldPeriod>> held = ReadServerHeld(**db, table, fromKey);
  if (!held) return held.status();
  // Pairs and held periods are walked together in ascending order and h never goes back, so both
  // lists must be sorted by period.
  auto h = held->begin();
  for (websync::SyncPair& p : pairs) {
    while (h != held->end() && h->Period < p.Key) ++h;
    if (h == held->end()) break;
    if (h->Period != p.Key) continue;
    // A period of the server's rows alone stays held only until the unit's own
    // readings change it.
    // A copy the file keeps as the server sent it goes back whole
    // (WithServerCopy), so it need not wait.
    if (!h->Alone) {
      // Held carries the mark noted for the server's answer, unless the kept copy lets the period
      // go back whole.
      if (!h->CopyKept) p.Held = h->Mark;
    } else if (h->Mark == p.Mark) {
      // With a noted mark of 500 the period is held while its row still says 500; once the row's
      // mark becomes 731 it is sent as usual.
      p.Held = websync::kHeldAlone;
    }
  }
  return pairs;
}

namespace {

// A record's date as whole seconds; nothing when it cannot be a reading.
std::optional<std::int64_t> RecordSecond(std::string_view record, std::size_t stampSize) {
  // A three-byte stamp is a date without a time; other sizes are read as date and time. The stamp
  // must open the record.
  const std::optional<double> at = stampSize == 3 ? websync::WireDateAt(record, 0) : websync::WireDateTimeAt(record, 0);
  if (!at || !websync::PossibleReceivedDate(*at)) return std::nullopt;
  return SerialToSeconds(*at);
}

}  // namespace

// Merges the unit's records into the server's kept ones for the period, in date order. With 10:00
// and 10:15 from the server and 10:05 and 10:15 in the file, the result is the server's 10:00,
// then the file's 10:05 and 10:15.
DaoResult<ByteString> WithServerCopy(const std::string& path, SessionDatabase* session, const std::string& marksTable,
                                     std::int32_t period, ByteString body, const SendRecords& layout) {
  // A record size of zero would keep the loop over the body from advancing, and a body shorter
  // than At has no records to cut; both go back unchanged.
  if (layout.Size == 0 || body.size() < layout.At) return body;
  std::optional<DaoDatabase> own;
  DaoResult<DaoDatabase*> db = ReadConnection(path, session, own);
  if (!db) return db.status();
  DaoResult<ServerCopy> copy = ReadServerCopy(**db, marksTable, period);
  if (!copy) return copy.status();
  if (copy->Records.empty() && copy->Elsewhere.empty()) return body;
  // The last of the server's records of each stamp: the one the file's row
  // of that stamp stands for (a stamp that comes again is the same row
  // changed); the earlier ones go as the server sent them.
  std::unordered_map<std::int64_t, std::size_t> last;
  // Later records overwrite the index: a stamp at positions 0 and 3 leaves 3, so only that one
  // gives way to the file's row.
  for (std::size_t k = 0; k < copy->Records.size(); ++k)
    if (const auto at = RecordSecond(copy->Records[k], layout.StampSize)) last[*at] = k;
  std::unordered_set<std::int64_t> elsewhere;
  for (double at : copy->Elsewhere) elsewhere.insert(SerialToSeconds(at));
  // The file's rows: those of the server's stamps by stamp, the others (and
  // never one the server sent under another period) in date order.
  std::unordered_map<std::int64_t, std::string_view> file;
  std::vector<std::pair<std::int64_t, std::string_view>> extra;
  const std::string_view records = std::string_view(body).substr(layout.At);
  for (std::size_t at = 0; at + layout.Size <= records.size(); at += layout.Size) {
    const std::string_view record = records.substr(at, layout.Size);
    const auto second = RecordSecond(record, layout.StampSize);
    // Tested before elsewhere, so a stamp the server sent under this period and another still
    // counts here.
    if (second && last.contains(*second)) {
      file[*second] = record;
      continue;
    }
    if (second && elsewhere.contains(*second)) continue;
    // A record without a usable stamp gets 0 and so sorts ahead of the dated ones instead of being
    // lost. The views point into body, which must stay unchanged until out is built.
    extra.emplace_back(second.value_or(0), record);
  }
  std::stable_sort(extra.begin(), extra.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ByteString out = body.substr(0, layout.At);
  out.reserve(layout.At + (copy->Records.size() + extra.size()) * layout.Size);
  auto next = extra.begin();
  for (std::size_t k = 0; k < copy->Records.size(); ++k) {
    const std::string& r = copy->Records[k];
    const auto at = RecordSecond(r, layout.StampSize);
    // A server record with no usable stamp keeps its place and has no file row to give way to.
    if (!at) {
      out += r;
      continue;
    }
    // Strictly earlier is enough, since a file row with a server stamp went into file and not into
    // extra.
    for (; next != extra.end() && next->first < *at; ++next) out += next->second;
    const auto held = file.find(*at);
    out += held != file.end() && last.at(*at) == k ? ByteString(held->second) : r;
  }
  // What remains is later than the server's last dated record, or there was none.
  for (; next != extra.end(); ++next) out += next->second;
  return out;
}

}  // namespace webrows

}  // namespace vexor
