// The rows every unit's exchange with the central server reads and writes on
// its own database.
#include "units/websync/WebRows.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "common/DaySerial.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modSyncMarks.h"

namespace vexor {

namespace {

constexpr const char* kSettings = "Configurações gerais";
constexpr const char* kSyncKindText[4] = {"configurações gerais", "configurações de medição e faturamento", "medições",
                                          "interrupções"};

}  // namespace

namespace webrows {

DaoStatus InTransaction(const std::string& path, SessionDatabase* session,
                        const std::function<DaoStatus(DaoDatabase&)>& work) {
  if (!session) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    if (!db) return db.status();
    return DaoRunInTransaction(*db, work);
  }
  return session->InTransaction(path, work);
}

DaoStatus WriteDates(DaoDatabase& db, const std::string& unitId, const std::optional<websync::SyncDateWrite>& dates) {
  return WriteDates(db, unitId, dates, kSyncKindText);
}

DaoStatus WriteDates(DaoDatabase& db, const std::string& unitId, const std::optional<websync::SyncDateWrite>& dates,
                     std::span<const char* const> kindWords) {
  if (!dates || (!dates->SyncDate && !dates->StartDate)) return DaoStatus::Ok();
  if (dates->Kind < 0 || static_cast<std::size_t>(dates->Kind) >= kindWords.size())
    return DaoStatus(kDaoErrInvalidArgument, "Tipo de sincronismo inválido.");
  DaoResult<DaoRecordset> rs = db.OpenRecordset(kSettings);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {unitId}); !s) return s;
  // A unit without its row keeps its dates in memory only.
  if (rs->NoMatch()) return DaoStatus::Ok();
  if (DaoStatus s = rs->Edit(); !s) return s;
  const std::string text = kindWords[static_cast<std::size_t>(dates->Kind)];
  if (dates->SyncDate)
    if (DaoStatus s = rs->SetField("Sincronismo - " + text, *dates->SyncDate); !s) return s;
  if (dates->StartDate && dates->Kind > 0)
    if (DaoStatus s = rs->SetField("Início de sincronização - " + text, *dates->StartDate); !s) return s;
  return rs->Update();
}

DaoStatus DeleteWindow(DaoRecordset& rs, double first, double last, const std::unordered_set<std::int64_t>& keep) {
  if (DaoStatus s = rs.Seek(DaoSeek::GreaterEqual, {first}); !s) return s;
  const std::int64_t lastSecond = SerialToSeconds(last);
  while (!rs.Eof()) {
    DaoResult<DaoValue> key = rs.Field(0);
    if (!key) return key.status();
    const std::int64_t seconds = SerialToSeconds(key->AsDate());
    if (seconds > lastSecond) break;
    if (!keep.contains(seconds))
      if (DaoStatus s = rs.Delete(); !s) return s;
    if (DaoStatus s = rs.MoveNext(); !s) return s;
  }
  return DaoStatus::Ok();
}

std::function<DaoResult<std::int32_t>(DaoRecordset&, double, double)> PackedMark(
    std::function<std::int32_t(std::string_view packed)> markOf) {
  return [markOf = std::move(markOf)](DaoRecordset& data, double first, double last) -> DaoResult<std::int32_t> {
    DaoResult<ByteString> packed = PackedRowsBetween(data, first, last);
    if (!packed) return packed.status();
    return markOf(*packed);
  };
}

ReceivedPeriod ReceivedSyncPeriod(int kind, std::int32_t period, std::int32_t listedMark) {
  const bool day = kind == websync::kKindMeasurements;
  ReceivedPeriod p;
  p.KeyField = day ? "Dia" : "Mês";
  p.Period = period;
  p.First = day ? SyncDayFirst(period) : SyncMonthFirst(period);
  p.Last = day ? SyncDayLast(period) : SyncMonthLast(period);
  p.ListedMark = listedMark;
  p.PolledMark = PackedMark(SyncMarkOf);
  return p;
}

std::string CheckReceivedPeriod(const ReceivedPeriod& period) {
  // Two-digit years read as 2000 + yy: a period that begins past them cannot
  // be one of the wire. Its window may end in 2100 (the last day's midnight).
  const int year = SplitDate(period.First).year;
  if (year < 2000 || year > 2099 || period.Last < period.First)
    return "período fora dos anos que a unidade guarda (2000 a 2099)";
  return {};
}

std::string RefusedStampsText(std::size_t rows, const std::function<double(std::size_t row)>& stamp) {
  std::size_t refused = 0;
  std::string first;
  for (std::size_t r = 0; r < rows; ++r) {
    const double at = stamp(r);
    if (websync::PossibleReceivedDate(at)) continue;
    if (refused++ == 0) first = std::isnan(at) ? "data impossível" : "data de " + FormatYmdHms(at);
  }
  if (refused == 0) return {};
  return std::to_string(refused) + (refused == 1 ? " registro recusado (" : " registros recusados (primeiro: ") + first +
         ", que não pode ser de uma leitura); " +
         (refused == 1 ? "não é gravado nem enviado." : "não são gravados nem enviados.");
}

std::string SyncDayText(std::int32_t day) { return FormatYmd(kSyncEpochSerial + day); }

std::string SyncMonthText(std::int32_t month) { return FormatYmd(SyncMonthFirst(month)).substr(0, 7); }

DaoStatus StoreReceivedPeriod(DaoRecordset& data, DaoRecordset& marks, const ReceivedPeriod& period, bool webFed) {
  period.Added = 0;
  if (std::string why = CheckReceivedPeriod(period); !why.empty())
    return DaoStatus(kReceivedPeriodRefused, std::move(why));
  // A row whose date cannot be a reading is left out alone; rows outside the
  // window, a stamp that comes again (the same row edited) and more rows than
  // intervals are stored as they come.
  const auto possible = [&](std::size_t r) { return websync::PossibleReceivedDate(period.Stamp(r)); };
  if (period.KeepHeld) {
    for (std::size_t r = 0; r < period.Rows; ++r) {
      if (!possible(r)) continue;
      const double stamp = period.Stamp(r);
      if (DaoStatus s = data.Seek(DaoSeek::Equal, {stamp}); !s) return s;
      if (!data.NoMatch()) continue;
      if (DaoStatus s = data.AddNew(); !s) return s;
      if (DaoStatus s = data.SetField(0, stamp); !s) return s;
      if (DaoStatus s = period.Fields(data, r); !s) return s;
      if (DaoStatus s = data.Update(); !s) return s;
      ++period.Added;
    }
    DaoResult<std::int32_t> own = period.PolledMark(data, period.First, period.Last);
    if (!own) return own.status();
    // A period the server answers empty under its own mark (a day sent
    // without rows) comes back as that period: its mark stays the server's,
    // so nothing of the file goes over a copy it could not read.
    bool received = false;
    for (std::size_t r = 0; r < period.Rows && !received; ++r) received = possible(r);
    return WriteSyncMark(marks, period.KeyField, period.Period, received ? *own : period.ListedMark);
  }
  if (webFed) {
    std::unordered_set<std::int64_t> keep;
    for (std::size_t r = 0; r < period.Rows; ++r)
      if (possible(r)) keep.insert(SerialToSeconds(period.Stamp(r)));
    if (DaoStatus s = DeleteWindow(data, period.First, period.Last, keep); !s) return s;
  }
  for (std::size_t r = 0; r < period.Rows; ++r) {
    if (!possible(r)) continue;
    const double stamp = period.Stamp(r);
    if (DaoStatus s = EditOrAdd(data, stamp); !s) return s;
    if (DaoStatus s = data.SetField(0, stamp); !s) return s;
    if (DaoStatus s = period.Fields(data, r); !s) return s;
    if (DaoStatus s = data.Update(); !s) return s;
  }
  std::int32_t mark = period.ListedMark;
  if (!webFed) {
    DaoResult<std::int32_t> own = period.PolledMark(data, period.First, period.Last);
    if (!own) return own.status();
    mark = *own;
  }
  return WriteSyncMark(marks, period.KeyField, period.Period, mark);
}

void ReadSettingsHead(FieldReader& f, websync::SettingsHead& head, bool fullReading) {
  head.Enabled = f.Flag("Habilitado");
  head.Identification = f.Text("Identificação");
  head.Company = f.Text("Empresa");
  head.UserName = f.Text("Usuário");
  head.Email = f.Text("Email");
  head.Phone = f.Text("Telefone");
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
  if (fullReading) head.FullReading = f.Flag("Leitura completa");
}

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

DaoStatus WriteAccepted(DaoRecordset& rs, const ColumnValues& values,
                        const std::function<bool(const std::string& column)>& accepted) {
  for (const auto& [field, value] : values) {
    if (accepted && !accepted(field)) continue;
    if (DaoStatus s = rs.SetField(field, value); !s) return s;
  }
  return rs.Update();
}

namespace {

// The session's connection, or a read-only one held in own.
DaoResult<DaoDatabase*> ReadConnection(const std::string& path, SessionDatabase* session,
                                       std::optional<DaoDatabase>& own) {
  if (session) return session->Get(path);
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  if (!db) return db.status();
  own.emplace(std::move(*db));
  return &*own;
}

}  // namespace

DaoResult<std::array<double, 2>> ReadStoredPeriod(const std::string& path, const std::string& table,
                                                  SessionDatabase* session) {
  std::optional<DaoDatabase> own;
  DaoResult<DaoDatabase*> db = ReadConnection(path, session, own);
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = (*db)->OpenRecordset(table);
  if (!rs) return rs.status();
  std::array<double, 2> period{0, 0};
  if (DaoStatus s = rs->MoveFirst(); !s) return s;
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
  if (intervalSeconds <= 0) return false;
  std::optional<DaoDatabase> own;
  DaoResult<DaoDatabase*> db = ReadConnection(path, session, own);
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = (*db)->OpenRecordset(table);
  if (!rs) return rs.status();
  const std::int64_t start = SerialToSeconds(first);
  const std::int64_t end = SerialToSeconds(last);
  if (end < start) return false;
  const std::int64_t slots = (end - start) / intervalSeconds + 1;
  std::int64_t next = 0;  // the first interval not yet seen held
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {first}); !s) return s;
  while (!rs->Eof() && next < slots) {
    DaoResult<DaoValue> key = rs->Field(0);
    if (!key) return key.status();
    const std::int64_t at = SerialToSeconds(key->AsDate());
    if (at > end) break;
    const std::int64_t slot = (at - start) / intervalSeconds;
    if (slot > next) return false;
    next = std::max(next, slot + 1);
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return next >= slots;
}

DaoResult<std::vector<websync::SyncPair>> ReadMarks(const std::string& path, const std::string& table, int kind,
                                                    std::int64_t fromKey, SessionDatabase* session) {
  std::optional<DaoDatabase> own;
  DaoResult<DaoDatabase*> db = ReadConnection(path, session, own);
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = (*db)->OpenRecordset(table);
  if (!rs) return rs.status();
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
    pairs.push_back({k, mark->IsNull() ? 0 : (mark->AsInt32() & 0xFFFF)});
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return pairs;
}

void TakeRestore(bool owed, const FileRestore& file, const std::string& unitId, websync::WebSession& session) {
  session.RestoreKnown = true;
  if (!owed) {
    session.Restore = false;
    return;
  }
  session.BeginRestore(file.GeneralLost);
  session.RestoreNewFile = file.Cause == RestoreCause::NewFile;
  session.RestoreKeptGeneral = GeneralStatedColumns(file, unitId);
}

void TakeRestore(const FileRestore& file, const UnitRestore& unit, const std::string& unitId,
                 websync::WebSession& session) {
  TakeRestore(ServerRestoreOwed(file, unit), file, unitId, session);
  if (!unit.UnreadRead || session.UnreadLoaded) return;
  for (const UnreadPeriods& p : unit.Unread)
    if (p.Kind >= 0 && p.Kind < websync::kSyncKinds) session.Unread[static_cast<std::size_t>(p.Kind)] = p;
  session.UnreadLoaded = true;
}

namespace {

// What an earlier restore held back, once a run: afterwards the session
// keeps it, and writes it at each restore's end.
DaoStatus LoadUnread(DaoDatabase& db, const std::string& unitId, websync::WebSession& session) {
  if (session.UnreadLoaded) return DaoStatus::Ok();
  DaoResult<std::vector<UnreadPeriods>> unread = ReadUnreadPeriods(db, unitId);
  if (!unread) return unread.status();
  for (UnreadPeriods& p : *unread)
    if (p.Kind >= 0 && p.Kind < websync::kSyncKinds) session.Unread[static_cast<std::size_t>(p.Kind)] = std::move(p);
  session.UnreadLoaded = true;
  return DaoStatus::Ok();
}

}  // namespace

DaoStatus LoadRestore(const std::string& path, const std::string& unitId, websync::WebSession& session,
                      SessionDatabase* sessionDb) {
  std::optional<DaoDatabase> own;
  DaoResult<DaoDatabase*> db = ReadConnection(path, sessionDb, own);
  if (!db) return db.status();
  DaoResult<bool> pending = ServerRestorePending(**db, unitId);
  if (!pending) return pending.status();
  DaoResult<FileRestore> file = ReadFileRestore(**db);
  if (!file) return file.status();
  if (DaoStatus s = LoadUnread(**db, unitId, session); !s) return s;
  TakeRestore(*pending, *file, unitId, session);
  return DaoStatus::Ok();
}

bool RestoreStateReady(const std::string& path, const std::string& unitId, websync::WebSession& session,
                       SessionDatabase* sessionDb, const std::function<void(const std::string&)>& log) {
  if (session.RestoreKnown && session.UnreadLoaded) return true;
  const auto read = [&]() -> DaoStatus {
    if (!session.RestoreKnown) return LoadRestore(path, unitId, session, sessionDb);
    std::optional<DaoDatabase> own;
    DaoResult<DaoDatabase*> db = ReadConnection(path, sessionDb, own);
    if (!db) return db.status();
    return LoadUnread(**db, unitId, session);
  };
  if (DaoStatus s = read(); !s) {
    // A sound file held for a moment: neither a whole restore nor a send
    // that could shorten what the server alone still holds.
    if (session.RestoreReadFailures++ == 0 && log)
      log("restauração do servidor ilegível (" + s.description() +
          "); registro de sincronismo ignorado até que possa ser lida.");
    return false;
  }
  if (session.RestoreReadFailures > 0 && log)
    log("restauração do servidor lida após " + std::to_string(session.RestoreReadFailures) +
        (session.RestoreReadFailures == 1 ? " registro de sincronismo ignorado."
                                          : " registros de sincronismo ignorados."));
  session.RestoreReadFailures = 0;
  return true;
}

DaoStatus EndRestore(DaoDatabase& db, const std::string& unitId, const websync::WebSession& session,
                     std::span<const char* const> kindWords) {
  if (kindWords.empty()) kindWords = kSyncKindText;
  for (std::size_t kind = 1; kind < kindWords.size(); ++kind) {
    // A retry read its own kinds alone: the others keep their dates.
    if (session.StateOf(static_cast<int>(kind), websync::StepRole::List) == 0 ||
        (kind < session.RestoreZeroed.size() && !session.RestoreZeroed[kind]))
      continue;
    if (DaoStatus s = WriteDates(db, unitId, websync::SyncDateWrite{static_cast<int>(kind), 0.0, 0.0}, kindWords); !s)
      return s;
  }
  std::vector<UnreadPeriods> unread;
  for (const auto& p : session.Unread)
    if (p) unread.push_back(*p);
  if (DaoStatus s = WriteUnreadPeriods(db, unitId, unread); !s) return s;
  if (DaoStatus s = EndServerRestore(db, unitId, session.RestoredCounts(), Now()); !s) return s;
  // What it could not read back, for the start-up box.
  const std::string unreadText = session.UnreadText();
  if (unreadText.empty()) return DaoStatus::Ok();
  return vexor::NoteRestoreNotRun(db, unitId, "não lidos do servidor: " + unreadText);
}

DaoStatus EndRestore(const std::string& path, SessionDatabase* sessionDb, const std::string& unitId,
                     const websync::WebSession& session, std::span<const char* const> kindWords) {
  return InTransaction(path, sessionDb, [&](DaoDatabase& db) { return EndRestore(db, unitId, session, kindWords); });
}

}  // namespace webrows

}  // namespace vexor
