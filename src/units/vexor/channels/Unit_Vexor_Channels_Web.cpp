// The flow and quantities registrars' exchange with the central server: the
// batch records, and the unit's own page driven by the shared session.
// Requests are built from the unit database; replies are parsed whole,
// checked, then written in one transaction; the session state, lists and
// dates in memory change only after the commit, and the events come last.
#include <cmath>
#include <limits>

#include "comm/WebManager.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/moduleFileIO.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/channels/Unit_Vexor_Channels.h"
#include "units/websync/WebReceived.h"
#include "units/websync/WebRestoreFile.h"
#include "units/websync/WebRows.h"
#include "units/websync/WebSyncClient.h"

namespace vexor {

// Gathers what the storage functions need to reach this unit: its file, row id, model, web-fed
// flag and kept connection. A target is built for each use and points at webDb_, the connection
// that WebSessionIdle() and ReleaseFile() close, so it belongs to the call that made it.
ChannelsWebTarget Unit_Vexor_Channels::WebTarget() {
  return ChannelsWebTarget{memMassName_, id_, WebModel(), WebFed(), &webDb_};
}

// ---- batch records ----

void Unit_Vexor_Channels::WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) {
  // The stamp identifies the reading: while it equals the last one appended, nothing is added.
  // RequestPtr is one-based, so a value below 1 is no position.
  const double stamp = WebLocalStamp();
  if (stamp == lastAppendedStamp_ || RequestPtr < 1) return;
  const auto record = WebLocalRecord();
  if (!record || !websync::PutRecordAt(Request, RequestPtr, *record)) return;
  // Kept only once the record is in the request; a reading that gave no record or was not put in
  // is tried again on the next call.
  lastAppendedStamp_ = stamp;
}

// Start is one-based: 1 means offset 0 in ServerData. Anything lower must leave first, because
// Start - 1 would wrap to a huge unsigned offset. An unreadable record is logged and changes
// nothing.
void Unit_Vexor_Channels::WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) {
  if (Start < 1) return;
  const auto record = ParseChannelsSyncRecord(ServerData, static_cast<std::size_t>(Start - 1));
  if (!record) {
    WebLog("registro de sincronismo do servidor ilegível; ignorado.");
    return;
  }
  // The lambda lets the page read the local measurement marks itself, from whichever day number it
  // asks for.
  WebPage().ApplySyncRecord(*record, memMassName_, id_, &webDb_, [this](std::int64_t from) {
    return ReadChannelsSyncMarks(WebTarget(), websync::kKindMeasurements, from);
  });
}

DaoStatus Unit_Vexor_Channels::WebEndRestore(const RestoreCounts&) {
  return webrows::EndRestore(memMassName_, &webDb_, id_, web_);
}

// Applies one server record to the current values. The order matters: the held date decides
// whether the record is taken at all, the class then applies it, the date is remembered, and the
// events follow.
void Unit_Vexor_Channels::WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) {
  if (Start < 1) return;
  const auto held = CoerceBytesToDateTime(ServerData, Start);
  if (!websync::ServerValuesTaken(held, WebFed(), serverHeldDate_, [this](const std::string& line) { WebLog(line); }))
    return;
  // Without a context, or without its offset function, the server's time is used unshifted.
  const double offset = webContext_ && webContext_->ServerTimeOffset ? webContext_->ServerTimeOffset() : 0;
  std::optional<double> clock;
  // The held date, in days, becomes milliseconds before the offset is taken off: a date of 1.5
  // gives 129,600,000, and an offset of 3,600,000 leaves 126,000,000. The dereference relies on
  // ServerValuesTaken having turned down a missing date.
  const auto window =
      WebTakeServerRecord(ServerData, static_cast<std::size_t>(Start - 1), *held * 86400000.0 - offset, clock);
  // Updated even when no interval was stored, since the next record is judged against the last one
  // taken.
  serverHeldDate_ = *held;
  if (window) {
    // The cached sets are dropped before the event, so that a listener reading them in response
    // does not get the old period.
    VarsPeriodsInvalidate(*window);
    RaiseUnitEvent(ObjectEventCode::RecordsStored, DatePair{(*window)[0], (*window)[1]});
  }
  if (clock) RaiseUnitEvent(ObjectEventCode::CurrentValuesUpdated, *clock);
}

// ---- the unit's page ----

websync::PageLoop Unit_Vexor_Channels::WebPage() {
  // Installed once and then kept in the session, although the loop below is made anew for each
  // use. It answers true only for a measurement day that was read successfully and found whole;
  // another kind or a failed read counts as not held.
  if (!web_.Restore.HeldWhole)
    web_.Restore.HeldWhole = [this](int kind, std::int64_t key) {
      if (kind != websync::kKindMeasurements) return false;
      const auto whole = ChannelsDayHeldWhole(WebTarget(), static_cast<std::int32_t>(key));
      return whole && *whole;
    };
  // The loop is returned by value and used as a temporary, so whatever must last from one request
  // to the next has to live in the session.
  return websync::PageLoop(*this, Session(),
                           {.Context = webContext_.get(), .ClientId = webId_, .Page = ChannelsPage(WebModel())});
}

// Appends to head what the step's role calls for. No value means that no body could be built: the
// key or mark is missing, a read failed, or the role has no body here. A body equal to head is a
// valid result.
std::optional<ByteString> Unit_Vexor_Channels::WebBuildBody(std::int32_t state, const ByteString& head,
                                                            std::string& progressDate) {
  const websync::StateRow& row = web_.Row(state);
  const int kind = row.Kind;
  // The period in hand is the first entry of the Get list, for sending as well as for fetching.
  const auto key = websync::HeadKey(web_.Lists.Get, kind);
  // Only the steps of one key show its date.
  if (key && (row.Role == websync::StepRole::Get || row.Role == websync::StepRole::Send)) {
    const std::string dayFormat =
        webContext_ && !webContext_->DayFormat.empty() ? webContext_->DayFormat : LocaleDateFormat();
    const double item = websync::ItemDateOfKey(kind, *key);
    progressDate = FormatDatePattern(item, kind == websync::kKindMeasurements ? dayFormat : "mm.yyyy");
  }
  const ChannelsWebTarget target = WebTarget();
  switch (row.Role) {
    case websync::StepRole::SettingsGet: return head;
    case websync::StepRole::SettingsSend: {
      auto record = ReadChannelsSettingsRecord(target);
      // Two different cases: a failed read gives no body, while a successful read that yields no
      // record sends the head alone.
      if (!record) return std::nullopt;
      if (!*record) return head;
      return BuildChannelsSettingsBody(head, **record, target.Model);
    }
    case websync::StepRole::List: return head + CoerceDateTimeToBytes(web_.StartDates[static_cast<std::size_t>(kind)]);
    case websync::StepRole::Get:
      if (!key) return std::nullopt;
      // An entry of the list takes two bytes, and they go out as they are stored, without being
      // decoded and encoded again.
      return head + web_.Lists.Get.substr(0, 2);
    case websync::StepRole::Send: {
      // The mark is a two-byte big-endian number, so fewer than two bytes cannot be read. Bytes 01
      // 02 give 258.
      if (!key || web_.Lists.Marks.size() < 2) return std::nullopt;
      const std::int32_t mark = GetU16BE(web_.Lists.Marks, 0);
      const auto period = static_cast<std::int32_t>(*key);
      if (kind == websync::kKindMeasurements) {
        auto rows = ReadChannelsDayRows(target, period);
        if (!rows) return std::nullopt;
        auto body = BuildChannelsDayBody(head, period, mark, *rows, target.Model);
        // The day builder can decline to give a body, which the month builder below does not, so
        // only this branch tests it before passing it on.
        if (!body) return std::nullopt;
        auto whole = ChannelsWholeSendBody(target, kind, period, std::move(*body), head.size());
        if (!whole) return std::nullopt;
        return std::move(*whole);
      }
      auto rows = ReadChannelsMonthRows(target, period);
      if (!rows) return std::nullopt;
      auto whole =
          ChannelsWholeSendBody(target, kind, period, BuildChannelsMonthBody(head, period, mark, *rows), head.size());
      if (!whole) return std::nullopt;
      return std::move(*whole);
    }
    default: return std::nullopt;
  }
}

void Unit_Vexor_Channels::WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                                            std::int32_t& WebOperation) {
  WebPage().NextRequest(Request, Url, httpServerUrl_, StatusBarMessage, WebOperation);
}

void Unit_Vexor_Channels::WebProcessResponse(const ByteString& Response, bool& Error) {
  WebPage().ProcessResponse(Response, Error);
}

// Picks the handler by the role of the step that was sent, not by anything in the payload.
// SettingsSend and Send both reach the default branch, where the reply is handled as dates and
// stored through the lambda.
bool Unit_Vexor_Channels::WebDispatch(std::int32_t state, const ByteString& payload) {
  const websync::StateRow& row = web_.Row(state);
  switch (row.Role) {
    case websync::StepRole::SettingsGet: return WebSettingsProcess(payload);
    case websync::StepRole::List: return WebSyncListProcess(payload, row.Kind);
    case websync::StepRole::Get:
      return row.Kind == websync::kKindMeasurements ? WebDayProcess(payload) : WebMonthProcess(payload);
    default:
      return WebPage().DateReply(payload, state, [this](const std::optional<websync::SyncDateWrite>& dates) {
        return StoreChannelsSyncDates(WebTarget(), dates);
      });
  }
}

// An empty payload is a valid reply: check stays empty, only the dates are written, and the values
// in memory are left as they are. A payload that cannot be parsed ends the kind instead.
bool Unit_Vexor_Channels::WebSettingsProcess(const ByteString& payload) {
  const ChannelsWebTarget target = WebTarget();
  std::optional<ChannelsSettingsCheck> check;
  if (!payload.empty()) {
    const auto record = ParseChannelsSettings(payload, target.Model);
    if (!record) {
      WebPage().EndKind(websync::kKindGeneral, "configurações gerais recebidas ilegíveis; recusadas.");
      return false;
    }
    check = CheckReceivedChannelsSettings(*record, target.Model);
    check->Kept = Session().Restore.KeptGeneralColumns();
  }
  // The reply is applied to a copy. If the store fails, the return drops the copy and web_ still
  // describes what the file holds.
  websync::WebSession next = Session();
  const auto dates = next.ApplySettingsReply(next.ServerDates[websync::kKindGeneral], !payload.empty());
  if (DaoStatus s = StoreChannelsSettings(target, check, dates); !s) {
    WebLog("configurações gerais recebidas não gravadas: " + s.description());
    return false;
  }
  web_ = std::move(next);
  // Needs the store above to have succeeded, because WebTakeSettings() reads the channels back
  // from the row. Refused columns are only logged; they do not make the reply fail.
  if (check) {
    WebTakeSettings(*check);
    for (const std::string& column : check->Refused) WebLog("campo \"" + column + "\" recebido do servidor recusado.");
  }
  // The current values and every cached set follow the new factors.
  currentStale_ = true;
  // The window runs over every finite double. Its lower end is -max() because min() is the
  // smallest positive normal value, not the most negative one.
  VarsPeriodsInvalidate({-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()});
  RaiseUnitEvent(ObjectEventCode::SettingsLoaded);
  return true;
}

// Copies only the accepted columns, so a refused one keeps its value in memory. If the row cannot
// be read afterwards, these fields stay updated and only the channels keep their earlier factors
// and graph parameters.
void Unit_Vexor_Channels::WebTakeSettings(const ChannelsSettingsCheck& check) {
  const ChannelsSettingsRecord& r = check.Values;
  const auto take = [&](const char* column) { return check.Accepted(column); };
  if (take("Identificação")) identification_ = r.Identification;
  websync::TakeUserSettings(r, take, UserCompany, UserName, UserEmail, UserPhone);
  websync::TakeConnSettings(r, take, connPars_);
  if (take("Leitura completa")) polling_.MemMassFullReading = r.FullReading;
  // Factors and graph parameters as the row now holds them (refused ones
  // kept), through the same rules as a load.
  auto db = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
  if (!db) {
    WebLog("canais não recarregados (" + db.status().description() + ").");
    return;
  }
  auto rs = OpenTable(*db, "Configurações gerais");
  // A seek can succeed without finding the row, hence the separate NoMatch() test. LoadChannels()
  // then reads whichever row the table stands on.
  if (!rs || !rs->Seek(DaoSeek::Equal, {id_}).ok() || rs->NoMatch()) {
    WebLog("canais não recarregados.");
    return;
  }
  LoadChannels(RowReader(*rs));
}

// Compares the server's list of one kind with the local marks and keeps the outcome in the
// session. An unreadable list ends the kind; a failed read or store leaves web_ unchanged.
bool Unit_Vexor_Channels::WebSyncListProcess(const ByteString& payload, int kind) {
  const auto server = websync::ParseSyncList(payload, kind);
  if (!server) {
    WebPage().EndKind(kind, webrows::SyncListText(kind, webrows::kSyncKindWords) + " ilegível; recusada.");
    return false;
  }
  websync::WebSession next = Session();
  // Measurements count in days from the epoch and interruptions in months, so each kind converts
  // this date its own way. A zero start maps straight to month 0; otherwise the half day puts the
  // date at midday, clear of both day boundaries.
  const double startDate = next.StartDates[static_cast<std::size_t>(kind)];
  // The local list starts at the earlier of the server's start and ours.
  const std::int64_t start =
      kind == websync::kKindMeasurements
          ? static_cast<std::int64_t>(std::floor(startDate)) - static_cast<std::int64_t>(kSyncEpochSerial)
          : (startDate == 0 ? 0 : SyncMonthNumber(std::floor(startDate) + 0.5));
  // For measurements starting 10.75 days after the epoch, start is 10: a server list from 7 gives
  // 7, one from 12 gives 10. A negative result becomes 0.
  const std::int64_t from = std::max<std::int64_t>(0, std::min(server->First, start));
  const ChannelsWebTarget target = WebTarget();
  auto local = ReadChannelsSyncMarks(target, kind, from);
  if (!local) {
    // OwnFileFailed() is asked first, and the plain log line is written only when it returns
    // false.
    if (!WebPage().OwnFileFailed(local.status())) WebLog("marcas locais ilegíveis: " + local.status().description());
    return false;
  }
  const auto dates = next.ApplySyncList(kind, next.CompareLists(kind, *local, server->Pairs));
  if (DaoStatus s = StoreChannelsSyncDates(target, dates); !s) {
    WebLog(webrows::SyncListText(kind, webrows::kSyncKindWords) + " não aplicada: " + s.description());
    return false;
  }
  web_ = std::move(next);
  return true;
}

// Stores the answer for one day. The day is the head of the Get list, not something read from the
// payload, so the list must still be as it was when the request went out.
bool Unit_Vexor_Channels::WebDayProcess(const ByteString& payload) {
  const auto key = websync::HeadKey(web_.Lists.Get, websync::kKindMeasurements);
  if (!key || web_.Lists.Marks.size() < 2) return false;
  const auto day = static_cast<std::int32_t>(*key);
  const ChannelsWebTarget target = WebTarget();
  const auto answer = ParseChannelsDayAnswer(payload, target.Model);
  if (!answer) {
    WebPage().EndKind(websync::kKindMeasurements, websync::ReceivedRefusedText("medições recebidas", true, payload,
                                                                               ChannelsDayRecordSize(target.Model)));
    return false;
  }
  websync::WebSession next = Session();
  // Read from web_, which stays untouched until the store succeeds, whatever ApplyGet() does to
  // the lists in the copy.
  const std::int32_t mark = GetU16BE(web_.Lists.Marks, 0);
  const std::array<double, 2> window{SyncDayFirst(day), SyncDayLast(day)};
  const auto dates = next.ApplyGet(websync::kKindMeasurements, answer->ServerDate, window[0]);
  ChannelsWebTarget store = target;
  // Set on a separate copy and only during a restore; target itself stays as built for the period
  // read further down.
  store.KeepHeld = web_.Restore.Active;
  if (DaoStatus s = StoreChannelsDayAnswer(store, day, mark, answer->Rows, payload, dates); !s) {
    WebPage().PeriodNotStored(websync::kKindMeasurements, s, "medições de " + webrows::SyncDayText(day) + " recusadas",
                              "medições recebidas não gravadas");
    return false;
  }
  web_ = std::move(next);
  WebPage().SayRefused(
      "medições de " + webrows::SyncDayText(day),
      webrows::RefusedStampsText(answer->Rows.size(), [&](std::size_t r) { return answer->Rows[r].Stamp; }));
  // The day is already stored here, so failing to read the period is no failure of the reply:
  // DayStored() still gets the window, with no period.
  const auto period = ReadChannelsStoredPeriod(target);
  DayStored(window, period ? std::optional<DatePair>(*period) : std::nullopt);
  return true;
}

// Follows the same steps as WebDayProcess(), with the month at the head of the Get list as its
// key. It differs at the end: the cached sets are invalidated and the event raised here, without
// DayStored().
bool Unit_Vexor_Channels::WebMonthProcess(const ByteString& payload) {
  const auto key = websync::HeadKey(web_.Lists.Get, websync::kKindInterruptions);
  if (!key || web_.Lists.Marks.size() < 2) return false;
  const auto month = static_cast<std::int32_t>(*key);
  const auto answer = ParseChannelsMonthAnswer(payload);
  if (!answer) {
    WebPage().EndKind(websync::kKindInterruptions,
                      websync::ReceivedRefusedText("interrupções recebidas", true, payload, kChannelsMonthRecordSize));
    return false;
  }
  websync::WebSession next = Session();
  const std::int32_t mark = GetU16BE(web_.Lists.Marks, 0);
  const auto dates = next.ApplyGet(websync::kKindInterruptions, answer->ServerDate,
                                   websync::ItemDateOfKey(websync::kKindInterruptions, month));
  ChannelsWebTarget store = WebTarget();
  store.KeepHeld = web_.Restore.Active;
  if (DaoStatus s = StoreChannelsMonthAnswer(store, month, mark, answer->Rows, payload, dates); !s) {
    WebPage().PeriodNotStored(websync::kKindInterruptions, s,
                              "interrupções de " + webrows::SyncMonthText(month) + " recusadas",
                              "interrupções recebidas não gravadas");
    return false;
  }
  web_ = std::move(next);
  WebPage().SayRefused(
      "interrupções de " + webrows::SyncMonthText(month),
      webrows::RefusedStampsText(answer->Rows.size(), [&](std::size_t r) { return answer->Rows[r].Start; }));
  // The whole month is invalidated and announced, whatever rows the answer held, even none.
  const std::array<double, 2> window{SyncMonthFirst(month), SyncMonthLast(month)};
  VarsPeriodsInvalidate(window);
  RaiseUnitEvent(ObjectEventCode::RecordsStored, DatePair{window[0], window[1]});
  return true;
}

}  // namespace vexor
