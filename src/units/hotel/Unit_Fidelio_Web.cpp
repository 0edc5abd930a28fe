// The hotel unit's exchange with the central server: its batch record and
// sync block, and its own page driven by the shared session. Replies are
// parsed whole and checked, then written in one transaction; the session in
// memory changes only after the commit, and the events come last.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "comm/WebManager.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitLogName.h"
#include "units/hotel/FidelioStore.h"
#include "units/hotel/FidelioWeb.h"
#include "units/hotel/Unit_Fidelio.h"
#include "units/websync/WebReceived.h"
#include "units/websync/WebRestoreFile.h"
#include "units/websync/WebRows.h"
#include "units/websync/WebSyncClient.h"

namespace vexor {

namespace {

constexpr const char* kSettings = "Configurações gerais";
// The unit exchanges two kinds, its settings and its months, so two slots hold a word and the
// others stay empty. The same table goes to the date writes and to the end of a restore.
constexpr std::array<const char*, 4> kKindWords{"configurações gerais", "", "", "dados"};

// Binds the unit's kind words to the shared writer. The callers run it inside the transaction that
// stores the received rows, so a sync date cannot be committed without the rows it speaks for.
DaoStatus WriteDates(DaoDatabase& db, const std::string& id, const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::WriteDates(db, id, dates, kKindWords);
}

// Deletes the rows of a month from "Dados" and its mark.
DaoStatus DeleteMonth(DaoDatabase& db, std::int32_t month) {
  {
    // The inner block releases this recordset before the marks table is opened.
    auto days = OpenTable(db, kFidelioDays);
    if (!days) return days.status();
    // The seek lands on the first stored day at or after the 1st, so a month whose first days are
    // missing is still found. The walk that follows relies on the rows coming in date order.
    if (DaoStatus s = days->Seek(DaoSeek::GreaterEqual, {FidelioMonthFirst(month)}); !s) return s;
    while (!days->NoMatch() && !days->Eof()) {
      // The time of day is cut off before the comparison. A row dated 45688.75 counts as 45688, so
      // if that is the month's last day the row is deleted too; without the floor it would compare
      // greater and end the walk early.
      if (std::floor(RowReader(*days).Date("Data")) > FidelioMonthLast(month)) break;
      if (DaoStatus s = days->Delete(); !s) return s;
      // In DAO a deleted row stays current until the cursor moves, so the step forward is needed
      // after each delete.
      if (DaoStatus s = days->MoveNext(); !s) return s;
    }
  }
  auto marks = OpenTable(db, kFidelioMarks);
  if (!marks) return marks.status();
  // A month without a mark is no failure: the days may have been removed alone, and the function
  // then reports success.
  if (DaoStatus s = marks->Seek(DaoSeek::Equal, {month}); !s) return s;
  if (!marks->NoMatch()) return marks->Delete();
  return DaoStatus::Ok();
}

// The months from `from` on that hold a day, in order.
DaoResult<std::vector<std::int64_t>> MonthsWithDays(const std::string& path, std::int32_t from) {
  auto db = DaoDatabase::Open(path, DaoOpenOptions{false, true});
  if (!db) return db.status();
  // The largest double leaves the period open at its end, so days dated in the future are counted
  // as well.
  auto days = ReadFidelioDays(*db, FidelioMonthFirst(from), std::numeric_limits<double>::max());
  if (!days) return days.status();
  std::vector<std::int64_t> months;
  // Comparing with the last key is enough to drop repeats because the days come in date order: 30
  // January, 31 January and 1 February give two keys. The result is therefore sorted, which the
  // binary search in WebSyncListProcess depends on.
  for (const FidelioDay& d : *days)
    if (const std::int64_t m = FidelioMonthOf(d.Day); months.empty() || months.back() != m) months.push_back(m);
  return months;
}

}  // namespace

void Unit_Fidelio::ServerRestoreRead(const FileRestore& file, const UnitRestore& unit) {
  webrows::TakeRestore(file, unit, Id(), web_);
}

// Reaching the session through here refreshes its direction first, so a changed connection kind
// counts from the next step. The reply handlers also take their working copies from here.
websync::WebSession& Unit_Fidelio::Session() {
  // The direction follows the stored connection kind.
  web_.WebFed = connType_ == ConnTypeWebServer;
  return web_;
}

void Unit_Fidelio::WebLog(const std::string& line) const {
  websync::LogLine(webContext_.get(), UnitLogLine(*this, line));
}

void Unit_Fidelio::HTTPServerUrl(const std::string& strNewValue) {
  // The address itself may carry what it should not: only the fact is logged.
  if (!websync::TakeServerUrl(webContext_.get(), strNewValue, httpServerUrl_))
    WebLog("endereço do servidor recusado (esquema ou servidor diferente do configurado).");
}

// Gathers the unit's flags and leaves the verdict to the shared rule. Being offline, rebuilding
// the marks or owing a repair each makes the unit unavailable.
bool Unit_Fidelio::AccessLocked() {
  websync::WebAccessState s;
  // A file met damaged takes no part until it is repaired and its marks rebuilt.
  s.Available = onLine_ && !synchronizing_ && !RepairOwed();
  s.Permissions = web_.Permissions;
  s.AutoSync = web_.AutoSync;
  s.FedByServer = WebFed();
  // A unit that holds no record has nothing to offer.
  s.CurrentValuesRead = current_.CurrentDate != 0;
  s.MemoryStored = true;
  return websync::WebAccessLocked(s);
}

// ---- batch ----

void Unit_Fidelio::WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) {
  // RequestPtr counts from 1, so a lower value is no position. The negated comparison turns away a
  // unit with no day yet (date 0) and also a NaN date, which a plain "less or equal" test would
  // let through.
  if (!(current_.CurrentDate > kFidelioFirstDay) || RequestPtr < 1) return;
  const ByteString record =
      webClientId_ + EncodeFidelioDay({current_.CurrentDate, current_.CurrentCapacity, current_.CurrentOccupation});
  if (!websync::PutRecordAt(Request, RequestPtr, record)) return;
}

void Unit_Fidelio::WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) {
  if (Start < 1) return;
  // Start counts from 1 and the parser from 0: a record at position 1 is read from offset 0. The
  // guard above keeps the subtraction from going negative and wrapping in size_t.
  const auto day = ParseFidelioServerRecord(ServerData, static_cast<std::size_t>(Start - 1));
  if (!day) {
    WebLog("registro do servidor ilegível; ignorado.");
    return;
  }
  // A unit read from its file keeps its own readings.
  if (!WebFed()) return;
  // A record equal to the current day costs nothing: the file is not opened and no event is
  // raised, so a server repeating its last record does not stir the listeners.
  if (day->Day == current_.CurrentDate && day->Capacity == current_.CurrentCapacity &&
      day->Occupation == current_.CurrentOccupation)
    return;
  auto db = DaoDatabase::Open(databasePath_);
  if (!db) {
    WebLog("registro do servidor não gravado: " + db.status().description());
    return;
  }
  const auto stored = StoreFidelioDay(*db, *day, true);
  if (!stored) {
    WebLog("registro do servidor não gravado: " + stored.status().description());
    return;
  }
  // The file is closed before the memory is updated and the events raised, so a handler that opens
  // the database does not meet this connection still holding it.
  db->Close();
  current_.CurrentDate = day->Day;
  current_.CurrentCapacity = day->Capacity;
  current_.CurrentOccupation = day->Occupation;
  storedFirst_ = stored->First;
  storedLast_ = stored->Last;
  // One row was stored, so the first and last day concerned are the same.
  MemMassUpdated.Raise(day->Day, day->Day);
  MemMassChanged.Raise();
}

void Unit_Fidelio::WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) {
  if (Start < 1) return;
  constexpr std::array<int, 2> kinds{websync::kKindGeneral, kDataKind};
  const auto block = websync::ParseServerSyncRecord(ServerData, static_cast<std::size_t>(Start - 1), 8, kinds);
  if (!block) {
    WebLog("bloco de sincronismo do servidor ilegível; ignorado.");
    return;
  }
  // The months go through the rule of every family's days.
  WebPage().ApplySyncRecord(*block, databasePath_, id_, nullptr, [this](std::int64_t from) {
    // Passed as a callback, so the marks are read only if the comparison asks for them, and from
    // the month it names.
    return webrows::ReadMarks(databasePath_, kFidelioMarks, kDataKind, from);
  });
}

DaoStatus Unit_Fidelio::WebEndRestore(const RestoreCounts&) {
  return webrows::EndRestore(databasePath_, nullptr, id_, web_, kKindWords);
}

// ---- the unit's page ----

websync::PageLoop Unit_Fidelio::WebPage() {
  // A new loop is built for each call, bound to this object and to the session member. What must
  // last between a request and its reply therefore has to live in web_, not in the loop.
  return websync::PageLoop(*this, Session(),
                           {.Context = webContext_.get(),
                            .ClientId = webClientId_,
                            .Page = kFidelioPage,
                            .Unbuilt = websync::UnbuiltBody::KeepState});
}

// Builds what follows the common head for the step's role. An empty optional means the body could
// not be built, which differs from returning the head alone, a complete request in itself.
std::optional<ByteString> Unit_Fidelio::WebBuildBody(std::int32_t state, const ByteString& head,
                                                     std::string& progressDate) {
  const websync::StepRole role = web_.Row(state).Role;
  // A step of one month shows it.
  const ByteString& list = role == websync::StepRole::Delete ? web_.Lists.Delete : web_.Lists.Get;
  if (role == websync::StepRole::Get || role == websync::StepRole::Send || role == websync::StepRole::Delete)
    if (const auto key = websync::HeadKey(list, kDataKind))
      progressDate = FormatDatePattern(FidelioMonthFirst(static_cast<std::int32_t>(*key)), "mm.yyyy");
  switch (role) {
    case websync::StepRole::SettingsGet: return head;
    case websync::StepRole::SettingsSend: {
      auto db = DaoDatabase::Open(databasePath_, DaoOpenOptions{false, true});
      if (!db) return std::nullopt;
      auto rs = OpenTable(*db, kSettings);
      if (!rs || !rs->Seek(DaoSeek::Equal, {id_}).ok()) return std::nullopt;
      // A unit without a settings row still answers, with the head and no record. A file that
      // cannot be opened or searched gives no body instead.
      if (rs->NoMatch()) return head;
      const RowReader row(*rs);
      FidelioSettingsRecord r;
      r.Enabled = row.Bool("Habilitado");
      r.Identification = row.Text("Identificação");
      r.Flag = row.Long("Bandeira");
      r.Capacity = row.Long("Capacidade");
      r.Company = row.Text("Empresa");
      r.UserName = row.Text("Usuário");
      r.Email = row.Text("Email");
      r.Phone = row.Text("Telefone");
      r.Connection = row.Long("Conexão");
      r.DataSource = row.Text("Fonte de dados");
      r.AutoSyncSettings = row.Bool("Auto-sincronismo - configurações");
      r.AutoSyncData = row.Bool("Auto-sincronismo - dados");
      r.OccupationMin = static_cast<float>(row.Double("Cota mínima - ocupações"));
      r.OccupationMax = static_cast<float>(row.Double("Cota máxima - ocupações"));
      r.OccupationUnit = row.Long("Unidade - ocupações");
      auto body = BuildFidelioSettings(r);
      if (!body) return std::nullopt;
      return head + *body;
    }
    // The server is told the start date of the period to list; WebSyncListProcess later compares
    // its answer with the local marks.
    case websync::StepRole::List: return head + CoerceDateTimeToBytes(web_.StartDates[kDataKind]);
    case websync::StepRole::Get: {
      if (web_.Lists.Get.size() < 2) return std::nullopt;
      // A month key takes two bytes, and the first pair in the list is the month being handled, so
      // it is passed on as it stands.
      return head + web_.Lists.Get.substr(0, 2);
    }
    case websync::StepRole::Send: {
      const auto month = websync::HeadKey(web_.Lists.Get, kDataKind);
      // Marks runs alongside the Get list: its first two bytes belong to the month at the head of
      // that list. Both must be present before anything is read.
      if (!month || web_.Lists.Marks.size() < 2) return std::nullopt;
      const auto m = static_cast<std::int32_t>(*month);
      auto db = DaoDatabase::Open(databasePath_, DaoOpenOptions{false, true});
      if (!db) return std::nullopt;
      auto days = ReadFidelioDays(*db, FidelioMonthFirst(m), FidelioMonthLast(m));
      if (!days) return std::nullopt;
      // The mark sent is the one listed for this month, not one worked out from the days just
      // read.
      auto body = webrows::WithServerCopy(databasePath_, nullptr, kFidelioMarks, m,
                                          BuildFidelioMonthBody(head, m, GetU16BE(web_.Lists.Marks, 0), *days),
                                          {head.size() + 4, kFidelioDayRecordSize, 3});
      if (!body) return std::nullopt;
      return std::move(*body);
    }
    case websync::StepRole::Delete: {
      if (web_.Lists.Delete.size() < 2) return std::nullopt;
      return head + web_.Lists.Delete.substr(0, 2);
    }
    default: return std::nullopt;
  }
}

void Unit_Fidelio::WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                                     std::int32_t& WebOperation) {
  WebPage().NextRequest(Request, Url, httpServerUrl_, StatusBarMessage, WebOperation);
}

void Unit_Fidelio::WebProcessResponse(const ByteString& Response, bool& Error) {
  WebPage().ProcessResponse(Response, Error);
}

// Settings, list and month replies carry content to be checked and stored, so each has its own
// handler. Replies to the other steps settle dates only.
bool Unit_Fidelio::WebDispatch(std::int32_t state, const ByteString& payload) {
  switch (web_.Row(state).Role) {
    case websync::StepRole::SettingsGet: return WebSettingsProcess(payload);
    case websync::StepRole::List: return WebSyncListProcess(payload);
    case websync::StepRole::Get: return WebMonthProcess(payload);
    default:
      return WebPage().DateReply(payload, state, [this](const std::optional<websync::SyncDateWrite>& dates) {
        // No rows come with such a reply, so the dates get a transaction of their own.
        return webrows::InTransaction(databasePath_, [&](DaoDatabase& db) { return WriteDates(db, id_, dates); });
      });
  }
}

bool Unit_Fidelio::WebSettingsProcess(const ByteString& payload) {
  std::optional<FidelioSettingsRecord> record;
  std::vector<std::string> refused;
  // An empty payload is a valid reply: the record stays unset and the unit later takes the
  // unregistered name. Only content that is present but unreadable ends the exchange of this kind.
  if (!payload.empty()) {
    record = ParseFidelioSettings(payload);
    if (!record) {
      WebPage().EndKind(websync::kKindGeneral, "configurações gerais recebidas ilegíveis; recusadas.");
      return false;
    }
    refused = RefusedFidelioSettings(*record, WebFed());
  }
  const std::vector<std::string> kept = Session().Restore.KeptGeneralColumns();
  // The same test decides what is written to the row and, after the commit, whether the name in
  // memory changes, so the two cannot disagree. It weighs the refused columns and those the
  // restore keeps.
  const auto accepted = [&](const std::string& column) { return websync::ReceivedColumnTaken(refused, kept, column); };
  // The reply is applied to a copy. If the transaction fails, the copy is dropped and web_ still
  // describes what the file holds.
  websync::WebSession next = Session();
  const auto dates = next.ApplySettingsReply(next.ServerDates[websync::kKindGeneral], !payload.empty());
  const DaoStatus s = webrows::InTransaction(databasePath_, [&](DaoDatabase& db) -> DaoStatus {
    {
      auto rs = db.OpenRecordset(kSettings);
      if (!rs) return rs.status();
      // An existing row is edited and a missing one added, which is why Id is among the values.
      if (DaoStatus e = EditOrAdd(*rs, id_); !e) return e;
      webrows::ColumnValues values{{"Id", id_}};
      if (!record) {
        webrows::AppendUnregisteredName(*rs, values);
      } else {
        const FidelioSettingsRecord& r = *record;
        // The enabled flag, the connection kind and the two auto-sync flags are sent by
        // SettingsSend but not taken from a reply, so the server cannot switch them here.
        values.emplace_back("Identificação", r.Identification);
        values.emplace_back("Bandeira", r.Flag);
        values.emplace_back("Capacidade", r.Capacity);
        values.emplace_back("Empresa", r.Company);
        values.emplace_back("Usuário", r.UserName);
        values.emplace_back("Email", r.Email);
        values.emplace_back("Telefone", r.Phone);
        values.emplace_back("Fonte de dados", r.DataSource);
        values.emplace_back("Cota mínima - ocupações", static_cast<double>(r.OccupationMin));
        values.emplace_back("Cota máxima - ocupações", static_cast<double>(r.OccupationMax));
        values.emplace_back("Unidade - ocupações", r.OccupationUnit);
      }
      if (DaoStatus e = webrows::WriteAccepted(*rs, values, accepted); !e) return e;
    }
    return WriteDates(db, id_, dates);
  });
  if (!s) {
    WebLog("configurações gerais recebidas não gravadas: " + s.description());
    return false;
  }
  web_ = std::move(next);
  if (!record)
    webrows::NameUnregistered(identification_);
  else if (accepted("Identificação"))
    identification_ = record->Identification;
  // Refused columns do not stop the others: the rest of the record is already committed, and each
  // refusal is logged by name.
  for (const std::string& column : refused) WebLog("campo \"" + column + "\" recebido do servidor recusado.");
  RaiseUnitEvent(ObjectEventCode::SettingsLoaded);
  return true;
}

bool Unit_Fidelio::WebSyncListProcess(const ByteString& payload) {
  const auto server = websync::ParseSyncList(payload, kDataKind);
  if (!server) {
    WebPage().EndKind(kDataKind, "lista de sincronismo ilegível; recusada.");
    return false;
  }
  websync::WebSession next = Session();
  const double startDate = next.StartDates[kDataKind];
  // A start date of 0 means no start was set and becomes month 0, so that the comparison covers
  // everything.
  const std::int64_t start = startDate == 0 ? 0 : FidelioMonthOf(startDate);
  // The comparison begins at the earlier of the two starts and never below 0. With a server list
  // from month 640 and a local start at 652 it begins at 640; beginning at 652 would make months
  // 640 to 651 look absent here.
  const std::int64_t from = std::max<std::int64_t>(0, std::min(server->First, start));
  auto local = webrows::ReadMarks(databasePath_, kFidelioMarks, kDataKind, from);
  if (!local) {
    // The page first gets the chance to treat the failure as one of the unit's own file; the line
    // is logged only when it does not.
    if (!WebPage().OwnFileFailed(local.status())) WebLog("marcas locais ilegíveis: " + local.status().description());
    return false;
  }
  // A month marked here without a day (a month the server sent empty) has
  // nothing to send: sent, it would empty the server's month.
  const auto withDays = MonthsWithDays(databasePath_, static_cast<std::int32_t>(from));
  if (!withDays) {
    WebLog("dias locais ilegíveis: " + withDays.status().description());
    return false;
  }
  for (websync::SyncPair& p : *local)
    if (!std::binary_search(withDays->begin(), withDays->end(), p.Key)) p.Held = websync::kHeldAlone;
  // Read before the calls below work on the copy, since they may change what is pending.
  const std::int32_t direction = next.Pending[kDataKind];
  auto dates = next.ApplySyncList(kDataKind, next.CompareLists(kDataKind, *local, server->Pairs));
  // Holds the months to delete here, copied out before LocalDeletesDone settles the session's
  // list. It stays empty for a unit read from its file, and the loop in the transaction then does
  // nothing.
  ByteString localDeletes;
  if (direction == 1 && !next.Lists.Delete.empty()) {
    // Months the server lacks: a unit fed by the server follows it; one read
    // from its file keeps its own readings.
    if (WebFed())
      localDeletes = next.Lists.Delete;
    else
      WebLog("meses ausentes no servidor mantidos: a unidade é lida de seu arquivo.");
    // Called whether the months are deleted or kept, so the list is settled either way. The dates
    // it returns replace those of ApplySyncList and are the ones written.
    dates = next.LocalDeletesDone(kDataKind);
  }
  const DaoStatus s = webrows::InTransaction(databasePath_, [&](DaoDatabase& db) -> DaoStatus {
    // Each month is a big-endian pair: the bytes 02 80 02 81 give 640 and then 641. The bound at +
    // 2 leaves out an odd last byte, and one failed month undoes the whole transaction.
    for (std::size_t at = 0; at + 2 <= localDeletes.size(); at += 2)
      if (DaoStatus e = DeleteMonth(db, GetU16BE(localDeletes, at)); !e) return e;
    return WriteDates(db, id_, dates);
  });
  if (!s) {
    WebLog("lista de sincronismo não aplicada: " + s.description());
    return false;
  }
  web_ = std::move(next);
  if (!localDeletes.empty()) {
    // Deleting months can move either end of the stored period, so it is read again. The deletion
    // is already committed, so a failed read leaves the old dates and does not fail the reply.
    if (auto db = DaoDatabase::Open(databasePath_, DaoOpenOptions{false, true}))
      if (auto period = ReadFidelioStoredPeriod(*db)) {
        storedFirst_ = period->First;
        storedLast_ = period->Last;
      }
  }
  return true;
}

bool Unit_Fidelio::WebMonthProcess(const ByteString& payload) {
  const auto key = websync::HeadKey(web_.Lists.Get, kDataKind);
  // The answer is matched to the month at the head of the Get list, so without a listed month and
  // its mark there is nothing to store it under.
  if (!key || web_.Lists.Marks.size() < 2) return false;
  const auto month = static_cast<std::int32_t>(*key);
  const auto answer = ParseFidelioMonthAnswer(payload);
  if (!answer) {
    WebPage().EndKind(kDataKind,
                      websync::ReceivedRefusedText("registros recebidos", false, payload, kFidelioDayRecordSize));
    return false;
  }
  const std::int32_t mark = GetU16BE(web_.Lists.Marks, 0);
  websync::WebSession next = Session();
  const double first = FidelioMonthFirst(month), last = FidelioMonthLast(month);
  // Works on the copy and comes before the transaction, because the dates it returns are written
  // together with the rows.
  const auto dates = next.ApplyGet(kDataKind, answer->ServerDate, first);
  const DaoStatus s = webrows::InTransaction(databasePath_, [&](DaoDatabase& db) -> DaoStatus {
    {
      auto days = OpenTable(db, kFidelioDays);
      if (!days) return days.status();
      auto marks = OpenTable(db, kFidelioMarks);
      if (!marks) return marks.status();
      webrows::ReceivedPeriod p;
      p.KeyField = "Mês";
      p.Period = month;
      // The whole of the last day: days are dates.
      p.First = first;
      // 86399/86400 of a day is 23:59:59. If the last day is 45688, the period runs to about
      // 45688.99999, so a row carrying a time on that day still falls inside it.
      p.Last = last + 86399.0 / 86400.0;
      p.ListedMark = mark;
      p.Rows = answer->Days.size();
      p.Stamp = [&](std::size_t r) { return answer->Days[r].Day; };
      p.Wire = [&](std::size_t r) {
        // Gives the bytes of record r as received: they start 6 bytes into the payload and have a
        // fixed size, so record 2 starts at 6 plus two sizes. The view points into the payload,
        // which outlives the transaction.
        return std::string_view(payload).substr(6 + r * kFidelioDayRecordSize, kFidelioDayRecordSize);
      };
      p.Fields = [&](DaoRecordset& rs, std::size_t r) {
        RowWriter w(rs);
        w.Set("Capacidade", answer->Days[r].Capacity);
        w.Set("Ocupação", answer->Days[r].Occupation);
        return w.status();
      };
      // A unit read from its file keeps its days: received ones add or
      // replace, or only add while restoring (as when the month was asked).
      p.KeepHeld = web_.Restore.Active;
      p.PolledMark = [&](DaoRecordset&, double from, double to) -> DaoResult<std::int32_t> {
        // Reads through the connection that holds the open transaction, so the mark covers the
        // held and the newly received days together. The floor turns the 23:59:59 end back into a
        // plain date.
        auto merged = ReadFidelioDays(db, from, std::floor(to));
        if (!merged) return merged.status();
        return FidelioMark(FidelioMonthMarkText(*merged));
      };
      if (DaoStatus e = webrows::StoreReceivedPeriod(db, *days, *marks, p, WebFed()); !e) return e;
    }
    return WriteDates(db, id_, dates);
  });
  if (!s) {
    WebPage().PeriodNotStored(kDataKind, s, "registros de " + webrows::SyncMonthText(month) + " recusados",
                              "registros recebidos não gravados");
    return false;
  }
  web_ = std::move(next);
  WebPage().SayRefused(
      "registros de " + webrows::SyncMonthText(month),
      webrows::RefusedStampsText(answer->Days.size(), [&](std::size_t r) { return answer->Days[r].Day; }));
  // Received days can widen the stored period. As the rows are committed, a failed read keeps the
  // previous dates and the month still counts as processed.
  if (auto db = DaoDatabase::Open(databasePath_, DaoOpenOptions{false, true}))
    if (auto period = ReadFidelioStoredPeriod(*db)) {
      storedFirst_ = period->First;
      storedLast_ = period->Last;
    }
  // The whole month is announced, not just the days received. It comes last so that a handler
  // finds the session and the stored period already updated.
  MemMassUpdated.Raise(first, last);
  return true;
}

}  // namespace vexor
