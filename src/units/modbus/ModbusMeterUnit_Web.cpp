// A Modbus meter's exchange with the central server: the batch records, and
// the unit's own page driven by the shared session. Requests are built from
// the unit database; replies are parsed whole, checked, then written in one
// transaction; the session state, lists and dates in memory change only after
// the commit, and the events come last.
#include <algorithm>
#include <cmath>

#include "comm/WebManager.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modSyncMarks.h"
#include "units/modbus/ModbusMeterUnit.h"
#include "units/websync/WebSyncPage.h"

namespace vexor {

namespace {

using websync::kKindEndedText;
constexpr double kMsPerDay = 86400000.0;

}  // namespace

websync::WebSession& ModbusMeterUnit::Session() {
  web_.WebFed = WebFed();
  return web_;
}

MeterWebTarget ModbusMeterUnit::WebTarget() const { return {memMassName_, id_, WebFed(), model_.Totals}; }

void ModbusMeterUnit::WebLog(const std::string& line) const {
  if (webContext_ && webContext_->Log)
    webContext_->Log("Unidade " + id_ + ": " + line);
  else
    Log(line);
}

void ModbusMeterUnit::HTTPServerUrl(const std::string& strNewValue) {
  const std::string configured = webContext_ && webContext_->ServerUrl ? webContext_->ServerUrl() : std::string();
  httpServerUrl_ = websync::TakeServerUrl(configured, strNewValue, [this](const std::string& l) { WebLog(l); });
}

std::int32_t ModbusMeterUnit::WebSyncMode(std::int32_t kind) const {
  return websync::SyncModeOf(kind, web_.AutoSync, web_.Permissions, WebFed());
}

DaoStatus ModbusMeterUnit::SyncDatesSave(std::int32_t kind, std::optional<double> date,
                                         std::optional<double> startDate) {
  return StoreMeterSyncDates(WebTarget(), websync::SyncDateWrite{kind, date, startDate});
}

bool ModbusMeterUnit::WebMeasurementsSyncDiffers(std::int32_t dayA, std::int32_t markA, std::int32_t dayB,
                                                 std::int32_t markB) const {
  if (dayA == 0 && dayB == 0) return false;
  auto local = ReadMeterSyncMarks(WebTarget(), kMeterKindDays, std::min(dayA, dayB));
  if (!local) {
    // Unreadable marks cannot be taken as equal: the list of marks decides.
    WebLog("marcas locais ilegíveis (" + local.status().description() + "); tratadas como diferentes.");
    return true;
  }
  return websync::MeasurementsSyncDiffers(*local, dayA, markA, dayB, markB);
}

// ---- batch records ----

void ModbusMeterUnit::WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) {
  const double stamp = reading_[kRecStamp];
  if (stamp == lastAppendedStamp_ || RequestPtr < 1) return;
  MeterCurrentData d;
  d.ReadingDate = reading_[kRecReadingDate];
  d.RecordDate = reading_[kRecRecordDate];
  for (std::size_t k = 0; k < 4; ++k) {
    d.ReadingTotals[k] = reading_[kRecEpPos + k];
    d.RecordTotals[k] = reading_[kRecRecordTotals + k];
  }
  const ByteString record = BuildMeterCurrentRecord(webId_, d, model_.WebTotals);
  if (static_cast<std::size_t>(RequestPtr - 1) + record.size() > Request.size()) return;
  Request.replace(static_cast<std::size_t>(RequestPtr - 1), record.size(), record);
  RequestPtr += static_cast<std::int32_t>(record.size());
  lastAppendedStamp_ = stamp;
}

void ModbusMeterUnit::WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) {
  if (Start < 1) return;
  const auto record = ParseMeterSyncRecord(ServerData, static_cast<std::size_t>(Start - 1));
  if (!record) {
    WebLog("registro de sincronismo do servidor ilegível; ignorado.");
    return;
  }
  const bool marksDiffer =
      WebMeasurementsSyncDiffers(record->LastDay, record->LastMark, record->PreviousDay, record->PreviousMark);
  Session().ApplyServerSyncs(*record, marksDiffer);
}

void ModbusMeterUnit::WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) {
  if (Start < 1) return;
  const auto record = ParseMeterServerRecord(ServerData, static_cast<std::size_t>(Start - 1), model_.WebTotals);
  if (!record) {
    WebLog("registro do servidor ilegível; ignorado.");
    return;
  }
  // A meter this program reads keeps its own readings.
  if (!WebFed()) {
    WebLog("valores atuais do servidor ignorados: a unidade é lida por este programa.");
    return;
  }
  const double stamp = record->Stamp * kMsPerDay;
  if (stamp == reading_[kRecStamp]) return;
  if (stamp < reading_[kRecStamp]) {
    WebLog("valores atuais do servidor mais antigos que os da unidade; ignorados.");
    return;
  }
  const MeterCurrentData& d = record->Data;
  // The row first: a record that cannot be stored leaves the unit as it was,
  // so the same record is taken again with the next batch.
  std::optional<DatePair> window;
  const bool newRecord =
      d.ReadingDate >= kSyncEpochSerial && d.RecordDate != reading_[kRecRecordDate] && d.RecordDate >= kSyncEpochSerial;
  if (newRecord) {
    const DaoResult<std::int32_t> day =
        StoreRow(d.RecordDate, {d.RecordTotals[0], d.RecordTotals[1], d.RecordTotals[2], d.RecordTotals[3]});
    if (!day) {
      WebLog(DatabaseErrorText("medição do servidor não gravada", memMassName_, day.status()));
      return;
    }
    if (startDate_ == 0 || startDate_ > d.RecordDate) startDate_ = d.RecordDate;
    if (endDate_ < d.RecordDate) endDate_ = d.RecordDate;
    window = DatePair{SyncDayFirst(*day), SyncDayLast(*day)};
  }
  reading_[kRecStamp] = stamp;
  reading_[kRecReadingDate] = d.ReadingDate;
  for (std::size_t k = 0; k < 4; ++k) reading_[kRecEpPos + k] = d.ReadingTotals[k];
  if (d.ReadingDate < kSyncEpochSerial) return;
  if (d.RecordDate != reading_[kRecRecordDate]) {
    reading_[kRecRecordDate] = d.RecordDate;
    for (std::size_t k = 0; k < 4; ++k) reading_[kRecRecordTotals + k] = d.RecordTotals[k];
  }
  currentOutdated_ = true;
  if (window) {
    VarsPeriodsInvalidate(*window);
    RaiseUnitEvent(ObjectEventCode::RecordsStored, *window);
  }
  RaiseUnitEvent(ObjectEventCode::CurrentValuesUpdated, d.ReadingDate);
}

// ---- the unit's page ----

std::optional<ByteString> ModbusMeterUnit::WebRequestHead(std::int32_t state) const {
  const std::string installation = webContext_ ? webContext_->InstallationId : std::string();
  return websync::RequestHead(static_cast<std::uint8_t>(state), installation, webId_);
}

std::optional<ByteString> ModbusMeterUnit::WebBuildBody(std::int32_t state, std::string& progressDate) {
  const auto head = WebRequestHead(state);
  if (!head) return std::nullopt;
  const websync::StateRow& row = web_.Row(state);
  const int kind = row.Kind;
  const auto key = kind > 0 ? websync::HeadKey(web_.Lists.Get, kind) : std::nullopt;
  if (key) progressDate = FormatDatePattern(std::floor(websync::ItemDateOfKey(kind, *key)), LongDatePattern());
  const MeterWebTarget target = WebTarget();
  switch (row.Role) {
    case websync::StepRole::SettingsGet: return *head;
    case websync::StepRole::SettingsSend: {
      auto record = ReadMeterSettingsRecord(target);
      if (!record) return std::nullopt;
      if (!*record) return *head;
      return BuildMeterSettingsBody(*head, **record);
    }
    case websync::StepRole::List: return *head + CoerceDateTimeToBytes(web_.StartDates[static_cast<std::size_t>(kind)]);
    case websync::StepRole::Get:
      if (!key) return std::nullopt;
      return *head + web_.Lists.Get.substr(0, websync::KeySize(kind));
    case websync::StepRole::Send: {
      if (!key || web_.Lists.Marks.size() < 2) return std::nullopt;
      if (kind == kMeterKindDays) {
        const auto day = static_cast<std::int32_t>(*key);
        auto rows = ReadMeterDayRows(target, day);
        if (!rows) return std::nullopt;
        return BuildMeterDayBody(*head, day, GetU16BE(web_.Lists.Marks, 0), *rows, model_.WebTotals);
      }
      auto billing = ReadMeterBilling(target, *key);
      if (!billing) return std::nullopt;
      return BuildMeterBillingBody(*head, *billing);
    }
    case websync::StepRole::Delete:
      if (web_.Lists.Delete.empty()) return std::nullopt;
      return *head + web_.Lists.Delete;
    default: return std::nullopt;
  }
}

void ModbusMeterUnit::WebEndKind(int kind, const std::string& why) {
  // A refused reply is not asked for again (the server would answer the same):
  // the kind waits for the next sync record.
  web_.EndKind(kind);
  WebLog(why);
}

void ModbusMeterUnit::WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                                        std::int32_t& WebOperation) {
  Url = httpServerUrl_ + (webContext_ ? webContext_->VersionText : std::string()) + std::string(model_.WebPage);
  websync::PageRequest next = websync::NextPageRequest(
      Session(), [this](std::int32_t state, std::string& date) { return WebBuildBody(state, date); },
      [this](int kind, const std::string& why) { WebEndKind(kind, why); });
  Request = std::move(next.Body);
  StatusBarMessage.clear();
  WebOperation = WebOperationCode::Nothing;
  if (next.State == 0) return;
  const websync::StateRow& row = web_.Row(next.State);
  const bool dated = row.Role == websync::StepRole::Get || row.Role == websync::StepRole::Send;
  StatusBarMessage = std::string(model_.WebStatusPrefix) + id_ + row.Progress +
                     (dated ? next.ProgressDate + " ..." : std::string());
  WebOperation = row.Operation;
}

void ModbusMeterUnit::WebProcessResponse(const ByteString& Response, bool& Error) {
  Error = true;
  const std::int32_t state = web_.State;
  const auto head = WebRequestHead(state);
  if (!head) return;
  const auto payload = websync::AcceptedPagePayload(
      web_, Response, *head, webContext_ ? webContext_->AddWebStatistics : nullptr,
      [this](int kind, const std::string& why) { WebEndKind(kind, why); },
      [this](const std::string& line) { WebLog(line); });
  if (!payload) return;
  Error = state != 0 && !WebDispatch(state, *payload);
}

bool ModbusMeterUnit::WebDispatch(std::int32_t state, const ByteString& payload) {
  const websync::StateRow& row = web_.Row(state);
  switch (row.Role) {
    case websync::StepRole::SettingsGet: return WebSettingsProcess(payload);
    case websync::StepRole::List: return WebSyncListProcess(payload, row.Kind);
    case websync::StepRole::Get:
      return row.Kind == kMeterKindDays ? WebMeasurementsProcess(payload) : WebBillingsProcess(payload);
    default: return WebDateReplyProcess(payload, state);
  }
}

bool ModbusMeterUnit::WebDateReplyProcess(const ByteString& payload, std::int32_t state) {
  const websync::StateRow& row = web_.Row(state);
  const int kind = row.Kind;
  const auto serverDate = websync::ParseServerDate(payload);
  if (!serverDate) {
    WebEndKind(kind, "resposta da operação " + std::to_string(state) + " ilegível; recusada." + kKindEndedText);
    return false;
  }
  websync::WebSession next = Session();
  std::optional<websync::SyncDateWrite> dates;
  switch (row.Role) {
    case websync::StepRole::SettingsSend: dates = next.ApplySettingsReply(*serverDate); break;
    case websync::StepRole::Delete: dates = next.ApplyDelete(kind, *serverDate); break;
    default: dates = next.ApplyUpload(kind, *serverDate); break;
  }
  if (DaoStatus s = StoreMeterSyncDates(WebTarget(), dates); !s) {
    WebLog("datas de sincronismo não gravadas: " + s.description());
    return false;
  }
  web_ = std::move(next);
  return true;
}

bool ModbusMeterUnit::WebSettingsProcess(const ByteString& payload) {
  const MeterWebTarget target = WebTarget();
  std::optional<ModbusSettingsCheck> check;
  if (!payload.empty()) {
    const auto record = ParseMeterSettings(payload);
    if (!record) {
      WebEndKind(kMeterKindSettings,
                 std::string("configurações gerais recebidas ilegíveis; recusadas.") + kKindEndedText);
      return false;
    }
    check = CheckReceivedMeterSettings(*record);
  }
  websync::WebSession next = Session();
  const auto dates = next.ApplySettingsReply(next.ServerDates[kMeterKindSettings]);
  bool factorsChanged = false;
  if (DaoStatus s = StoreMeterSettings(target, check, dates, factorsChanged); !s) {
    WebLog("configurações gerais recebidas não gravadas: " + s.description());
    return false;
  }
  web_ = std::move(next);
  if (check) {
    WebTakeSettings(*check);
    for (const std::string& column : check->Refused) WebLog("campo \"" + column + "\" recebido do servidor recusado.");
  }
  if (factorsChanged) {
    // The current values and the sets derived with the factors follow them;
    // set 4 holds readings only.
    currentOutdated_ = true;
    for (std::size_t s = 0; s < 4; ++s) loaded_[s] = false;
  }
  RaiseUnitEvent(ObjectEventCode::SettingsLoaded);
  return true;
}

void ModbusMeterUnit::WebTakeSettings(const ModbusSettingsCheck& check) {
  const ModbusSettingsRecord& r = check.Values;
  const auto take = [&](const char* column) { return check.Accepted(column); };
  if (take("Identificação")) identification_ = r.Identification;
  if (take("Endereço IP")) connPars_.IpAddress = r.IpAddress;
  if (take("Porta")) connPars_.Port = r.Port;
  if (take("Número de telefone")) connPars_.PhoneNumber = r.PhoneNumber;
  if (take("Modo de acesso")) connPars_.AccessMode = r.AccessMode;
  if (take("Horário de acesso")) connPars_.AccessTime = r.AccessTime;
  // The next request frame carries the new address.
  if (take("Endereço Modbus")) connPars_.Address = r.ModbusAddress;
  connPars_.Baudrate = r.Baud;
  connPars_.Delay = r.Delay;
  connPars_.Timeout = r.Timeout;
  if (take("K")) meterFactors_[0] = r.K;
  if (take("Kv")) meterFactors_[1] = r.Kv;
  if (take("Ki")) meterFactors_[2] = r.Ki;
  vexor::VarsGraphPars& g = VarsGraphPars();
  g.RedimPars(kQuantityCount - 1);
  for (std::int32_t i = 0; i < kQuantityCount; ++i) {
    const auto n = static_cast<std::size_t>(i);
    const std::string suffix(QuantityFieldSuffix(i));
    // A refused limit keeps the one shown.
    const double ymin = take(("Cota mínima - " + suffix).c_str()) ? r.Ymin[n] : g.Ymin(i);
    const double ymax = take(("Cota máxima - " + suffix).c_str()) ? r.Ymax[n] : g.Ymax(i);
    SetQuantityGraphPars(g, i, ymin, ymax, r.Decimals[n], r.UnitCodes[n]);
  }
  if (take("1 PU - tensões")) g.PU(0, VoltagePuBase(r.PuVoltage));
  if (take("1 PU - correntes")) g.PU(1, CurrentPuBase(r.PuCurrent));
}

bool ModbusMeterUnit::WebSyncListProcess(const ByteString& payload, int kind) {
  const auto server = websync::ParseSyncList(payload, kind);
  if (!server) {
    WebEndKind(kind, "lista de sincronismo " + std::to_string(kind) + " ilegível; recusada." + kKindEndedText);
    return false;
  }
  websync::WebSession next = Session();
  const double startDate = next.StartDates[static_cast<std::size_t>(kind)];
  // The local list starts at the earlier of the server's start and ours.
  const std::int64_t start = kind == kMeterKindDays ? static_cast<std::int64_t>(std::floor(startDate)) -
                                                          static_cast<std::int64_t>(kSyncEpochSerial)
                                                    : websync::DateTimeKey(startDate);
  const std::int64_t from = kind == kMeterKindDays ? std::max<std::int64_t>(0, std::min(server->First, start))
                                                   : std::min(server->First, start);
  const MeterWebTarget target = WebTarget();
  auto local = ReadMeterSyncMarks(target, kind, from);
  if (!local) {
    WebLog("marcas locais ilegíveis: " + local.status().description());
    return false;
  }
  const std::int32_t direction = next.Pending[static_cast<std::size_t>(kind)];
  auto dates = next.ApplySyncList(
      kind, websync::WebSyncListsCompare(*local, server->Pairs, kind, direction, next.Permission(kind, direction)));
  DaoStatus s;
  if (direction == 1 && !next.Lists.Delete.empty()) {
    // Keys the server lacks go here at once, with the dates, in one transaction.
    const ByteString keys = next.Lists.Delete;
    dates = next.LocalDeletesDone(kind);
    s = DeleteMeterLocal(target, kind, keys, dates);
  } else {
    s = StoreMeterSyncDates(target, dates);
  }
  if (!s) {
    WebLog("lista de sincronismo " + std::to_string(kind) + " não aplicada: " + s.description());
    return false;
  }
  web_ = std::move(next);
  return true;
}

bool ModbusMeterUnit::WebMeasurementsProcess(const ByteString& payload) {
  const auto key = websync::HeadKey(web_.Lists.Get, kMeterKindDays);
  if (!key) return false;
  const auto day = static_cast<std::int32_t>(*key);
  const auto answer = ParseMeterDayAnswer(payload, day, model_.WebTotals);
  if (!answer) {
    WebEndKind(kMeterKindDays,
               std::string("medições recebidas ilegíveis ou fora do dia pedido; recusadas.") + kKindEndedText);
    return false;
  }
  const MeterWebTarget target = WebTarget();
  websync::WebSession next = Session();
  const std::array<double, 2> window{SyncDayFirst(day), SyncDayLast(day)};
  const auto dates = next.ApplyGet(kMeterKindDays, answer->ServerDate, window[0]);
  if (DaoStatus s = StoreMeterDayAnswer(target, day, answer->Rows, dates); !s) {
    WebLog("medições recebidas não gravadas: " + s.description());
    return false;
  }
  web_ = std::move(next);
  if (auto period = ReadMeterStoredPeriod(target)) {
    startDate_ = (*period)[0];
    endDate_ = (*period)[1];
  }
  VarsPeriodsInvalidate(window);
  RaiseUnitEvent(ObjectEventCode::RecordsStored, DatePair{window[0], window[1]});
  return true;
}

bool ModbusMeterUnit::WebBillingsProcess(const ByteString& payload) {
  const auto key = websync::HeadKey(web_.Lists.Get, kMeterKindBillings);
  if (!key) return false;
  const auto answer = ParseMeterBillingAnswer(payload, *key);
  if (!answer) {
    WebEndKind(kMeterKindBillings,
               std::string("faturamento recebido ilegível ou de outra data; recusado.") + kKindEndedText);
    return false;
  }
  const MeterWebTarget target = WebTarget();
  websync::WebSession next = Session();
  const bool sameServerDate = next.ServerDates[kMeterKindBillings] == answer->ServerDate;
  const auto dates = next.ApplyGet(kMeterKindBillings, answer->ServerDate, answer->Billing.Date);
  if (DaoStatus s = StoreMeterBillingAnswer(target, answer->Billing, dates); !s) {
    WebLog("faturamento recebido não gravado: " + s.description());
    return false;
  }
  web_ = std::move(next);
  // One event per list, after its last billing; none when the server's data changed meanwhile.
  if (!sameServerDate || !web_.Lists.Get.empty()) return true;
  double following = 0;
  if (auto later = ReadMeterSyncMarks(target, kMeterKindBillings, *key + 1); later && !later->empty())
    following = websync::DateTimeOfKey(later->front().Key);
  currentOutdated_ = true;
  loaded_.fill(false);
  RaiseUnitEvent(ObjectEventCode::BillingStored, DatePair{answer->Billing.Date, following});
  return true;
}

}  // namespace vexor
