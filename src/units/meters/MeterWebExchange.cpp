/*
 * Builds the request bodies of a meter's web exchange and applies the replies, while loop_ drives
 * the steps and calls back through WebBuildBody and WebDispatch. A sync list reply fills
 * web_.Lists, and the day, billing and delete steps that follow take their keys and marks from
 * there. Each reply handler works on a copy of web_, writes the data together with the dates that
 * copy yields, and puts the copy in place of web_ once the write has succeeded. A failed write
 * thus leaves the lists and dates as they were, and the unit's events are raised after the session
 * has moved on.
 */
#include "units/meters/MeterWebExchange.h"

#include <algorithm>
#include <cmath>

#include "comm/WebManager.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "units/framework/SessionDatabase.h"
#include "units/framework/modSyncMarks.h"
#include "units/meters/MeterWebRows.h"
#include "units/websync/WebReceived.h"
#include "units/websync/WebRestoreFile.h"
#include "units/websync/WebRows.h"

namespace vexor {

// Members are built in the order the class declares them, so webId_ and page_ are ready when loop_
// takes its settings from them. Declaring loop_ above them would hand it unbuilt values.
MeterWebExchange::MeterWebExchange(MeterWebHost& host, websync::WebSession& session, const WebManagerContext* context,
                                   std::string webId, MeterWebPage page)
    : host_(host),
      web_(session),
      context_(context),
      webId_(std::move(webId)),
      page_(page),
      target_(host.WebSessionTarget()),
      loop_(*this, session, {.Context = context, .ClientId = webId_, .Page = page_.Page}) {
  web_.WebFed = target_.WebFed;
  web_.Restore.Kinds[kMeterKindBillings] = websync::RestoreWhat::Bills;
  // The session outlives this exchange: what it reads is held by value.
  web_.Restore.HeldWhole = [path = target_.DatabasePath, session = target_.Session, window = page_.DayWindowSeconds](
                               int kind, std::int64_t key) {
    // Kinds other than days are reported as not held whole, and so is a day whose check gives no
    // answer.
    if (kind != kMeterKindDays) return false;
    const auto whole = DayHeldWhole(path, session, static_cast<std::int32_t>(key), window);
    return whole && *whole;
  };
}

MeterWebTarget MeterWebHost::WebSessionTarget() {
  MeterWebTarget target = WebTarget();
  target.Session = WebSessionDatabase();
  return target;
}

std::optional<ByteString> MeterWebHost::WebDayBody(const ByteString& head, std::int32_t day, std::int32_t serverMark,
                                                   const MeterTotalsLayout& totals) {
  const MeterWebTarget target = WebTarget();
  auto rows = ReadMeterDayRows(target, day);
  if (!rows) return std::nullopt;
  // The body is built from the rows just read, then goes through WholeDayBody, which is told where
  // the rows begin (head.size()) and how long each one is.
  auto body =
      WholeDayBody(target.DatabasePath, target.Session, day, BuildMeterDayBody(head, day, serverMark, *rows, totals),
                   head.size(), MeterDayRecordSize(totals));
  if (!body) return std::nullopt;
  return std::move(*body);
}

std::optional<MeterDayReceived> MeterWebHost::WebDayAnswer(const ByteString& payload, std::int32_t day,
                                                           std::int32_t serverMark, const MeterTotalsLayout& totals) {
  auto answer = ParseMeterDayAnswer(payload, totals);
  if (!answer) return std::nullopt;
  // Made before the rows are moved into the closure below; afterwards answer->Rows could no longer
  // be read.
  std::string refused =
      webrows::RefusedStampsText(answer->Rows.size(), [&](std::size_t r) { return answer->Rows[r].Stamp; });
  // The closure owns the rows and a copy of the payload, so it can run after both arguments are
  // gone, but it keeps this host by pointer. The target is fetched when Store runs, not when the
  // answer is read.
  return MeterDayReceived{answer->ServerDate,
                          [this, day, serverMark, rows = std::move(answer->Rows), wire = payload](
                              const std::optional<websync::SyncDateWrite>& dates, bool keepHeld) {
                            return StoreMeterDayAnswer(WebSessionTarget(), day, serverMark, rows, dates, keepHeld,
                                                       wire);
                          },
                          std::move(refused)};
}

std::optional<MeterServerRecord> TakeableServerRecord(const MeterWebHost& host, std::string_view data,
                                                      std::int32_t Start, const MeterTotalsLayout& layout,
                                                      double currentStampMs) {
  // Start counts from 1 and the parser from 0, so Start 1 reads at offset 0. Anything below 1 ends
  // here without a log line, before the subtraction could wrap in size_t.
  if (Start < 1) return std::nullopt;
  const auto record = ParseMeterServerRecord(data, static_cast<std::size_t>(Start - 1), layout);
  if (!record) {
    host.WebLog("registro do servidor ilegível; ignorado.");
    return std::nullopt;
  }
  // A meter this program reads keeps its own readings.
  if (!host.WebTarget().WebFed) {
    host.WebLog("valores atuais do servidor ignorados: a unidade é lida por este programa.");
    return std::nullopt;
  }
  // The record's stamp is in days and currentStampMs in milliseconds: 1.5 becomes 129600000. An
  // equal stamp is the reading already taken and leaves quietly; an older one is logged.
  const double stamp = record->Stamp * 86400000.0;
  if (stamp == currentStampMs) return std::nullopt;
  if (stamp < currentStampMs) {
    host.WebLog("valores atuais do servidor mais antigos que os da unidade; ignorados.");
    return std::nullopt;
  }
  return record;
}

// Gives the body for one state, or nothing when its key, list or stored data is missing.
// progressDate is left alone for steps that do not concern a single key.
std::optional<ByteString> MeterWebExchange::WebBuildBody(std::int32_t state, const ByteString& head,
                                                         std::string& progressDate) {
  const websync::StateRow& row = web_.Row(state);
  const int kind = row.Kind;
  // Taken out of the optional at once: GCC 12's optimiser reads a copied
  // optional's value as maybe uninitialised at the day body's call.
  const std::optional<std::int64_t> headKey = kind > 0 ? websync::HeadKey(web_.Lists.Get, kind) : std::nullopt;
  const bool hasKey = headKey.has_value();
  const std::int64_t key = headKey.value_or(0);
  // Only the steps of one key name its date.
  if (hasKey && (row.Role == websync::StepRole::Get || row.Role == websync::StepRole::Send)) {
    std::string pattern = LongDatePattern();
    // The page's choice of the context's day format falls back to the locale's date format when
    // there is no context or its format is empty.
    if (page_.ContextDayFormat)
      pattern = context_ && !context_->DayFormat.empty() ? context_->DayFormat : LocaleDateFormat();
    // Rounding down drops the time of day, so a billing at 45000.75 is shown under the date 45000.
    progressDate = FormatDatePattern(std::floor(websync::ItemDateOfKey(kind, key)), pattern);
  }
  switch (row.Role) {
    case websync::StepRole::SettingsGet: return head;
    case websync::StepRole::SettingsSend: return host_.WebSettingsBody(head);
    case websync::StepRole::List: return head + CoerceDateTimeToBytes(web_.StartDates[static_cast<std::size_t>(kind)]);
    case websync::StepRole::Get:
      if (!hasKey) return std::nullopt;
      // The key goes out as the bytes the list holds, cut to one key's size, so nothing is encoded
      // again.
      return head + web_.Lists.Get.substr(0, websync::KeySize(kind));
    case websync::StepRole::Send: {
      // Two bytes of marks are required for either kind, though the day body alone reads them.
      if (!hasKey || web_.Lists.Marks.size() < 2) return std::nullopt;
      if (kind == kMeterKindDays)
        return host_.WebDayBody(head, static_cast<std::int32_t>(key), GetU16BE(web_.Lists.Marks, 0), page_.Totals);
      auto billing = ReadMeterBilling(target_, key);
      if (!billing) return std::nullopt;
      return BuildMeterBillingBody(head, *billing);
    }
    case websync::StepRole::Delete:
      if (web_.Lists.Delete.empty()) return std::nullopt;
      // All the keys to delete go in one request, unlike Get and Send, which take one key at a
      // time.
      return head + web_.Lists.Delete;
    default: return std::nullopt;
  }
}

std::string MeterWebExchange::WebProgressPrefix() const {
  const std::string& id = target_.UnitId;
  // The comparison comes first because the sizes are unsigned and the subtraction would wrap. With
  // 4 digits "12" becomes "0012"; an Id of 5 characters stays whole.
  const std::string zeros(page_.StatusIdDigits > id.size() ? page_.StatusIdDigits - id.size() : 0, '0');
  return std::string(page_.StatusPrefix) + zeros + id;
}

void MeterWebExchange::WebSessionIdle() {
  // A host that keeps no connection returns null here, and there is nothing to close.
  if (SessionDatabase* db = host_.WebSessionDatabase()) db->Close();
}

DaoStatus MeterWebExchange::WebEndRestore(const RestoreCounts&) {
  return webrows::EndRestore(target_.DatabasePath, target_.Session, target_.UnitId, web_, MeterKindWords());
}

void MeterWebExchange::EndKind(int kind, const std::string& why) { loop_.EndKind(kind, why); }

void MeterWebExchange::ApplyServerSyncs(const websync::ServerSyncRecord& record) {
  // The reader handed over fetches day marks alone, from the key the loop asks for.
  loop_.ApplySyncRecord(record, target_.DatabasePath, target_.UnitId, target_.Session,
                        [this](std::int64_t from) { return ReadMeterSyncMarks(target_, kMeterKindDays, from); });
}

void MeterWebExchange::GetNextRequest(ByteString& Request, std::string& Url, const std::string& serverUrl,
                                      std::string& StatusBarMessage, std::int32_t& WebOperation) {
  loop_.NextRequest(Request, Url, serverUrl, StatusBarMessage, WebOperation);
}

void MeterWebExchange::ProcessResponse(const ByteString& Response, bool& Error) {
  loop_.ProcessResponse(Response, Error);
}

bool MeterWebExchange::WebDispatch(std::int32_t state, const ByteString& payload) {
  const websync::StateRow& row = web_.Row(state);
  switch (row.Role) {
    case websync::StepRole::SettingsGet: return SettingsProcess(payload);
    case websync::StepRole::List: return SyncListProcess(payload, row.Kind);
    case websync::StepRole::Get:
      // Every Get that is not for days is taken as a billing, so a new kind needs its own branch
      // here.
      return row.Kind == kMeterKindDays ? MeasurementsProcess(payload) : BillingsProcess(payload);
    default:
      // The remaining roles, Send and Delete among them, are answered with dates alone: no rows
      // are written, just the sync dates.
      return loop_.DateReply(payload, state, [this](const std::optional<websync::SyncDateWrite>& dates) {
        return StoreMeterSyncDates(target_, dates);
      });
  }
}

bool MeterWebExchange::SettingsProcess(const ByteString& payload) {
  websync::WebSession next = web_;
  // The server date passed is the one the session already holds. An empty payload is passed on as
  // false, as the server does not know the unit then.
  const auto dates = next.ApplySettingsReply(next.ServerDates[kMeterKindSettings], !payload.empty());
  // The commit moves next out by reference, so the host may call it once, and before
  // WebSettingsReceived returns. When the host refuses the record and does not call it, web_ stays
  // as it was.
  return host_.WebSettingsReceived(
      payload, dates, [&] { web_ = std::move(next); },
      [this](const std::string& why) { EndKind(kMeterKindSettings, why); });
}

bool MeterWebExchange::SyncListProcess(const ByteString& payload, int kind) {
  const auto server = websync::ParseSyncList(payload, kind);
  if (!server) {
    EndKind(kind, webrows::SyncListText(kind, MeterKindWords()) + " ilegível; recusada.");
    return false;
  }
  loop_.SayRefused(webrows::SyncListText(kind, MeterKindWords()), websync::RefusedKeysText(*server));
  websync::WebSession next = web_;
  const double startDate = next.StartDates[static_cast<std::size_t>(kind)];
  // The local list starts at the earlier of the server's start and ours.
  const std::int64_t start = kind == kMeterKindDays ? static_cast<std::int64_t>(std::floor(startDate)) -
                                                          static_cast<std::int64_t>(kSyncEpochSerial)
                                                    : websync::DateTimeKey(startDate);
  // A start before the epoch gives a negative day key, which is raised to 0: with First 40 and
  // start -3 the marks are read from 0; with First 40 and start 55, from 40.
  const std::int64_t from = kind == kMeterKindDays ? std::max<std::int64_t>(0, std::min(server->First, start))
                                                   : std::min(server->First, start);
  auto local = ReadMeterSyncMarks(target_, kind, from);
  if (!local) {
    // The loop is asked about the failure first; the line is logged here when it does not take the
    // failure as its own.
    if (!loop_.OwnFileFailed(local.status())) host_.WebLog("marcas locais ilegíveis: " + local.status().description());
    return false;
  }
  // Read before ApplySyncList works on next, which may change what is pending.
  const std::int32_t direction = next.Pending[static_cast<std::size_t>(kind)];
  auto dates = next.ApplySyncList(kind, next.CompareLists(kind, *local, server->Pairs));
  DaoStatus s;
  // Direction 1 is the case where the listed keys are deleted from the unit's own file. In other
  // directions Lists.Delete stays in the session for the Delete step.
  const bool deletes = direction == 1 && !next.Lists.Delete.empty();
  if (deletes) {
    // Keys the server lacks go here at once, with the dates, in one transaction.
    const ByteString keys = next.Lists.Delete;
    // These dates replace the ones from ApplySyncList, since the deletion is finished here and
    // needs no step of its own. The keys were copied first because this call may clear the list.
    dates = next.LocalDeletesDone(kind);
    s = DeleteMeterLocal(target_, kind, keys, dates);
  } else {
    s = StoreMeterSyncDates(target_, dates);
  }
  if (!s) {
    host_.WebLog(webrows::SyncListText(kind, MeterKindWords()) + " não aplicada: " + s.description());
    return false;
  }
  web_ = std::move(next);
  // The bills pages drop a bill that went.
  if (deletes && kind == kMeterKindBillings) host_.WebBillingsStored(DatePair{0, 0});
  return true;
}

bool MeterWebExchange::MeasurementsProcess(const ByteString& payload) {
  const auto key = websync::HeadKey(web_.Lists.Get, kMeterKindDays);
  if (!key) return false;
  const auto day = static_cast<std::int32_t>(*key);
  // The mark the server listed for the day.
  const std::int32_t serverMark = web_.Lists.Marks.size() >= 2 ? GetU16BE(web_.Lists.Marks, 0) : MeterDayMark({});
  const auto answer = host_.WebDayAnswer(payload, day, serverMark, page_.Totals);
  if (!answer) {
    EndKind(kMeterKindDays,
            websync::ReceivedRefusedText("medições recebidas", true, payload, host_.WebDayRecordSize(page_.Totals)));
    return false;
  }
  websync::WebSession next = web_;
  // The window runs from the day's first stamp to its last, both moved by the page's
  // DayWindowSeconds; its start also goes to ApplyGet as the item's date.
  const DatePair window{SyncDayFirst(day, page_.DayWindowSeconds), SyncDayLast(day, page_.DayWindowSeconds)};
  const auto dates = next.ApplyGet(kMeterKindDays, answer->ServerDate, window[0]);
  // Restoring as when the day was asked.
  if (DaoStatus s = answer->Store(dates, web_.Restore.Active); !s) {
    loop_.PeriodNotStored(kMeterKindDays, s, "medições de " + webrows::SyncDayText(day) + " recusadas",
                          "medições recebidas não gravadas");
    return false;
  }
  web_ = std::move(next);
  loop_.SayRefused("medições de " + webrows::SyncDayText(day), answer->Refused);
  // Stays empty when the stored period cannot be read; the day is in the file by then, so the host
  // is told of it all the same.
  std::optional<std::array<double, 2>> period;
  if (auto stored = ReadMeterStoredPeriod(target_)) period = *stored;
  host_.WebDayStored(window, period);
  return true;
}

bool MeterWebExchange::BillingsProcess(const ByteString& payload) {
  const auto key = websync::HeadKey(web_.Lists.Get, kMeterKindBillings);
  if (!key) return false;
  // The key asked for goes to the parser, so an answer for another billing date is refused like an
  // unreadable one.
  const auto answer = ParseMeterBillingAnswer(payload, *key);
  if (!answer) {
    EndKind(kMeterKindBillings, "faturamento recebido ilegível ou de outra data; recusado.");
    return false;
  }
  websync::WebSession next = web_;
  // Compared before ApplyGet, which is given the answer's date and may store it in next.
  const bool sameServerDate = next.ServerDates[kMeterKindBillings] == answer->ServerDate;
  const auto dates = next.ApplyGet(kMeterKindBillings, answer->ServerDate, answer->Billing.Date);
  if (DaoStatus s = StoreMeterBillingAnswer(target_, answer->Billing, dates, web_.Restore.Active); !s) {
    host_.WebLog("faturamento recebido não gravado: " + s.description());
    return false;
  }
  web_ = std::move(next);
  // One event per list, after its last billing; none when the server's data changed meanwhile.
  if (!sameServerDate || !web_.Lists.Get.empty()) return true;
  double following = 0;
  // Starting one past this key leaves the billing itself out. following stays 0 when no later
  // billing is stored or the marks cannot be read.
  if (auto later = ReadMeterSyncMarks(target_, kMeterKindBillings, *key + 1); later && !later->empty())
    following = websync::DateTimeOfKey(later->front().Key);
  host_.WebBillingsStored(DatePair{answer->Billing.Date, following});
  return true;
}

}  // namespace vexor
