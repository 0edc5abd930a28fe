// An ION meter's exchange with the central server: the batch records, and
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
#include "platform/SystemFolders.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modSyncMarks.h"
#include "units/framework/modUnit.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/ion/modUnit_PM_ION.h"
#include "units/websync/WebSyncClient.h"
#include "units/websync/WebSyncPage.h"

namespace vexor {

namespace {

using websync::kKindEndedText;
constexpr double kMsPerDay = 86400000.0;
constexpr std::int32_t kWindow = kPMIONDayWindowSeconds;

// The current values in the order of the batch records.
constexpr std::array<std::size_t, kIonWebValues> kWebValuePositions{
    ion::kP1,     ion::kP1 + 1,  ion::kP1 + 2,      ion::kQ1,          ion::kQ1 + 1,      ion::kQ1 + 2, ion::kV1,
    ion::kV1 + 1, ion::kV1 + 2,  ion::kVAngle1,     ion::kVAngle1 + 1, ion::kVAngle1 + 2, ion::kI1,     ion::kI1 + 1,
    ion::kI1 + 2, ion::kIAngle1, ion::kIAngle1 + 1, ion::kIAngle1 + 2, ion::kFrequency};

DatePair DayWindowOf(double date) {
  const std::int32_t day = SyncDayNumber(date, kWindow);
  return {SyncDayFirst(day, kWindow), SyncDayLast(day, kWindow)};
}

}  // namespace

websync::WebSession& Unit_PM_ION::Session() {
  web_.WebFed = WebFed();
  return web_;
}

IonWebTarget Unit_PM_ION::WebTarget() const { return {memMassName_, id_, WebFed()}; }

void Unit_PM_ION::WebLog(const std::string& line) const {
  websync::LogLine(webContext_.get(), "Unidade PM-ION-" + id_ + ": " + line);
}

void Unit_PM_ION::HTTPServerUrl(const std::string& strNewValue) {
  // The address itself may carry what it should not: only the fact is logged.
  if (!websync::TakeServerUrl(webContext_.get(), strNewValue, httpServerUrl_))
    WebLog("endereço do servidor recusado (esquema ou servidor diferente do configurado).");
}

std::int32_t Unit_PM_ION::WebSyncMode(std::int32_t kind) const {
  return websync::SyncModeOf(kind, web_.AutoSync, web_.Permissions, WebFed());
}

bool Unit_PM_ION::AccessLocked() {
  return websync::WebAccessLocked({.Available = onLine_ && !locked_ && !syncBusy_,
                                   .Permissions = web_.Permissions,
                                   .AutoSync = web_.AutoSync,
                                   .FedByServer = WebFed(),
                                   .CurrentValuesRead = current_[ion::kClock] != 0,
                                   .MemoryStored = polling_.FirstReadingDone()});
}

bool Unit_PM_ION::WebMeasurementsSyncDiffers(std::int32_t dayA, std::int32_t markA, std::int32_t dayB,
                                             std::int32_t markB) const {
  if (dayA == 0 && dayB == 0) return false;
  auto local = ReadIonDayMarks(WebTarget(), std::min(dayA, dayB));
  if (!local) {
    // Unreadable marks cannot be taken as equal: the list of marks decides.
    WebLog("marcas locais ilegíveis (" + local.status().description() + "); tratadas como diferentes.");
    return true;
  }
  return websync::MeasurementsSyncDiffers(*local, dayA, markA, dayB, markB);
}

// ---- batch records ----

void Unit_PM_ION::WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) {
  const double stamp = current_[ion::kStamp];
  if (stamp == lastAppendedStamp_ || RequestPtr < 1) return;
  IonWebCurrent d;
  d.Date = current_[ion::kClock];
  for (std::size_t k = 0; k < kIonWebValues; ++k) d.Values[k] = static_cast<float>(current_[kWebValuePositions[k]]);
  d.RecordDate = lastRecordDate_;
  d.Record = lastRecordValues_;
  const ByteString record = BuildIonCurrentRecord(webId_, d);
  if (static_cast<std::size_t>(RequestPtr - 1) + record.size() > Request.size()) return;
  Request.replace(static_cast<std::size_t>(RequestPtr - 1), record.size(), record);
  RequestPtr += static_cast<std::int32_t>(record.size());
  lastAppendedStamp_ = stamp;
}

void Unit_PM_ION::WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) {
  if (Start < 1) return;
  const auto record = ParseIonSyncRecord(ServerData, static_cast<std::size_t>(Start - 1));
  if (!record) {
    WebLog("registro de sincronismo do servidor ilegível; ignorado.");
    return;
  }
  const bool marksDiffer =
      WebMeasurementsSyncDiffers(record->LastDay, record->LastMark, record->PreviousDay, record->PreviousMark);
  Session().ApplyServerSyncs(*record, marksDiffer);
}

void Unit_PM_ION::WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) {
  if (Start < 1) return;
  const auto record = ParseIonServerRecord(ServerData, static_cast<std::size_t>(Start - 1));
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
  if (stamp == current_[ion::kStamp]) return;
  if (stamp < current_[ion::kStamp]) {
    WebLog("valores atuais do servidor mais antigos que os da unidade; ignorados.");
    return;
  }
  const IonWebCurrent& d = record->Data;
  // The row first: a record that cannot be stored leaves the unit as it was,
  // so the same record is taken again with the next batch.
  std::optional<DatePair> window;
  if (d.Date >= kSyncEpochSerial && d.RecordDate != lastRecordDate_ && d.RecordDate >= kSyncEpochSerial) {
    IonRecord r;
    r.Date = d.RecordDate;
    r.Values = d.Record;
    if (!SaveRecords({r})) return;
    window = DayWindowOf(d.RecordDate);
  }
  current_[ion::kStamp] = stamp;
  current_[ion::kClock] = d.Date;
  for (std::size_t k = 0; k < kIonWebValues; ++k) current_[kWebValuePositions[k]] = d.Values[k];
  if (d.Date < kSyncEpochSerial) return;
  if (d.RecordDate != lastRecordDate_) {
    lastRecordDate_ = d.RecordDate;
    lastRecordValues_ = d.Record;
  }
  currentDue_ = true;
  if (window) {
    VarsPeriodsInvalidate(*window);
    RaiseUnitEvent(ObjectEventCode::RecordsStored, *window);
  }
  RaiseUnitEvent(ObjectEventCode::CurrentValuesUpdated, d.Date);
}

// ---- the unit's page ----

std::optional<ByteString> Unit_PM_ION::WebRequestHead(std::int32_t state) const {
  const std::string installation = webContext_ ? webContext_->InstallationId : std::string();
  return websync::RequestHead(static_cast<std::uint8_t>(state), installation, webId_);
}

std::optional<ByteString> Unit_PM_ION::WebBuildBody(std::int32_t state, std::string& progressDate) {
  const auto head = WebRequestHead(state);
  if (!head) return std::nullopt;
  const websync::StateRow& row = web_.Row(state);
  const auto key = row.Kind == kIonKindDays ? websync::HeadKey(web_.Lists.Get, kIonKindDays) : std::nullopt;
  if (key) {
    const std::string dayFormat =
        webContext_ && !webContext_->DayFormat.empty() ? webContext_->DayFormat : LocaleDateFormat();
    progressDate = FormatDatePattern(websync::ItemDateOfKey(kIonKindDays, *key), dayFormat);
  }
  const IonWebTarget target = WebTarget();
  switch (row.Role) {
    case websync::StepRole::SettingsGet: return *head;
    case websync::StepRole::SettingsSend: {
      auto record = ReadIonSettingsRecord(target);
      if (!record) return std::nullopt;
      if (!*record) return *head;
      return BuildIonSettingsBody(*head, **record);
    }
    case websync::StepRole::List: return *head + CoerceDateTimeToBytes(web_.StartDates[kIonKindDays]);
    case websync::StepRole::Get:
      if (!key) return std::nullopt;
      return *head + web_.Lists.Get.substr(0, websync::KeySize(kIonKindDays));
    case websync::StepRole::Send: {
      if (!key || web_.Lists.Marks.size() < 2) return std::nullopt;
      const auto day = static_cast<std::int32_t>(*key);
      auto rows = ReadIonDayRows(target, day);
      if (!rows) return std::nullopt;
      return BuildIonDayBody(*head, day, GetU16BE(web_.Lists.Marks, 0), *rows);
    }
    default: return std::nullopt;
  }
}

void Unit_PM_ION::WebEndKind(int kind, const std::string& why) {
  // A refused reply is not asked for again (the server would answer the same):
  // the kind waits for the next sync record.
  web_.EndKind(kind);
  WebLog(why);
}

void Unit_PM_ION::WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                                    std::int32_t& WebOperation) {
  Url = httpServerUrl_ + (webContext_ ? webContext_->VersionText : std::string()) + kIonWebPage;
  websync::PageRequest next = websync::NextPageRequest(
      Session(), [this](std::int32_t state, std::string& date) { return WebBuildBody(state, date); },
      [this](int kind, const std::string& why) { WebEndKind(kind, why); });
  Request = std::move(next.Body);
  StatusBarMessage.clear();
  WebOperation = WebOperationCode::Nothing;
  if (next.State == 0) return;
  const websync::StateRow& row = web_.Row(next.State);
  const bool dated = row.Role == websync::StepRole::Get || row.Role == websync::StepRole::Send;
  StatusBarMessage = IonWebPrefix(idNumber_) + row.Progress + (dated ? next.ProgressDate + " ..." : std::string());
  WebOperation = row.Operation;
}

void Unit_PM_ION::WebProcessResponse(const ByteString& Response, bool& Error) {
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

bool Unit_PM_ION::WebDispatch(std::int32_t state, const ByteString& payload) {
  switch (web_.Row(state).Role) {
    case websync::StepRole::SettingsGet: return WebSettingsProcess(payload);
    case websync::StepRole::List: return WebSyncListProcess(payload);
    case websync::StepRole::Get: return WebMeasurementsProcess(payload);
    case websync::StepRole::SettingsSend:
    case websync::StepRole::Send: return WebDateReplyProcess(payload, state);
    default: return false;
  }
}

bool Unit_PM_ION::WebDateReplyProcess(const ByteString& payload, std::int32_t state) {
  const websync::StateRow& row = web_.Row(state);
  const auto serverDate = websync::ParseServerDate(payload);
  if (!serverDate) {
    WebEndKind(row.Kind, "resposta da operação " + std::to_string(state) + " ilegível; recusada." + kKindEndedText);
    return false;
  }
  websync::WebSession next = Session();
  const auto dates = row.Role == websync::StepRole::SettingsSend ? next.ApplySettingsReply(*serverDate)
                                                                 : next.ApplyUpload(row.Kind, *serverDate);
  if (DaoStatus s = StoreIonSyncDates(WebTarget(), dates); !s) {
    WebLog("datas de sincronismo não gravadas: " + s.description());
    return false;
  }
  web_ = std::move(next);
  return true;
}

bool Unit_PM_ION::WebSettingsProcess(const ByteString& payload) {
  std::optional<IonSettingsCheck> check;
  if (!payload.empty()) {
    const auto record = ParseIonSettings(payload);
    if (!record) {
      WebEndKind(kIonKindSettings,
                 std::string("configurações gerais recebidas ilegíveis; recusadas.") + kKindEndedText);
      return false;
    }
    check = CheckReceivedIonSettings(*record, {ExportFolder(), PluginFolder()});
  }
  websync::WebSession next = Session();
  const auto dates = next.ApplySettingsReply(next.ServerDates[kIonKindSettings]);
  if (DaoStatus s = StoreIonSettings(WebTarget(), check, dates); !s) {
    WebLog("configurações gerais recebidas não gravadas: " + s.description());
    return false;
  }
  web_ = std::move(next);
  if (check) {
    WebTakeSettings(*check);
    for (const std::string& column : check->Refused) WebLog("campo \"" + column + "\" recebido do servidor recusado.");
  }
  // The graph sets follow the new parameters; the recorder frames are built
  // from the address at each request.
  for (DatePair& p : periods_) p = {0, 0};
  RaiseUnitEvent(ObjectEventCode::SettingsLoaded, 0);
  return true;
}

void Unit_PM_ION::WebTakeSettings(const IonSettingsCheck& check) {
  const IonSettingsRecord& r = check.Values;
  const auto take = [&](const char* column) { return check.Accepted(column); };
  if (take("Identificação")) identification_ = r.Identification;
  websync::TakeConnSettings(r, take, connPars_);
  polling_.FullReading(r.FullReading);
  vexor::VarsGraphPars& g = VarsGraphPars();
  g.RedimPars(3);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto n = static_cast<std::int32_t>(i);
    const std::int32_t q = IonGraphQuantity(i);
    const std::string suffix(QuantityFieldSuffix(q));
    // A refused limit keeps the one shown.
    if (take(("Cota mínima - " + suffix).c_str())) g.Ymin(n, r.Ymin[i]);
    if (take(("Cota máxima - " + suffix).c_str())) g.Ymax(n, r.Ymax[i]);
    GraphPrefix prefix = QuantityPrefix(q, r.UnitCodes[i]);
    g.Format(n, GraphFormat(r.Decimals[i]));
    g.Prefix(n, std::move(prefix.prefix));
    g.PrefixFactor(n, prefix.factor);
  }
  if (take("1 PU - tensões")) g.PU(0, VoltagePuBase(r.PuVoltage));
  if (take("1 PU - correntes")) g.PU(1, CurrentPuBase(r.PuCurrent));
}

bool Unit_PM_ION::WebSyncListProcess(const ByteString& payload) {
  const auto server = websync::ParseSyncList(payload, kIonKindDays);
  if (!server) {
    WebEndKind(kIonKindDays, std::string("lista de sincronismo de medições ilegível; recusada.") + kKindEndedText);
    return false;
  }
  websync::WebSession next = Session();
  // The local list starts at the earlier of the server's start and ours.
  const std::int64_t start = static_cast<std::int64_t>(std::floor(next.StartDates[kIonKindDays])) -
                             static_cast<std::int64_t>(kSyncEpochSerial);
  const std::int64_t from = std::max<std::int64_t>(0, std::min(server->First, start));
  const IonWebTarget target = WebTarget();
  auto local = ReadIonDayMarks(target, from);
  if (!local) {
    WebLog("marcas locais ilegíveis: " + local.status().description());
    return false;
  }
  const std::int32_t direction = next.Pending[kIonKindDays];
  // No day is deleted on either side: the session clears the list of days
  // that only the receiving side holds.
  const auto dates =
      next.ApplySyncList(kIonKindDays, websync::WebSyncListsCompare(*local, server->Pairs, kIonKindDays, direction,
                                                                    next.Permission(kIonKindDays, direction)));
  if (DaoStatus s = StoreIonSyncDates(target, dates); !s) {
    WebLog("lista de sincronismo de medições não aplicada: " + s.description());
    return false;
  }
  web_ = std::move(next);
  return true;
}

bool Unit_PM_ION::WebMeasurementsProcess(const ByteString& payload) {
  const auto key = websync::HeadKey(web_.Lists.Get, kIonKindDays);
  if (!key || web_.Lists.Marks.size() < 2) return false;
  const auto day = static_cast<std::int32_t>(*key);
  const auto answer = ParseIonDayAnswer(payload, day);
  if (!answer) {
    WebEndKind(kIonKindDays,
               std::string("medições recebidas ilegíveis ou fora do dia pedido; recusadas.") + kKindEndedText);
    return false;
  }
  const IonWebTarget target = WebTarget();
  const std::int32_t serverMark = GetU16BE(web_.Lists.Marks, 0);
  websync::WebSession next = Session();
  const DatePair window{SyncDayFirst(day, kWindow), SyncDayLast(day, kWindow)};
  const auto dates = next.ApplyGet(kIonKindDays, answer->ServerDate, window[0]);
  if (DaoStatus s = StoreIonDayAnswer(target, day, serverMark, answer->Rows, dates); !s) {
    WebLog("medições recebidas não gravadas: " + s.description());
    return false;
  }
  web_ = std::move(next);
  // An empty table leaves the stored period at 0 and 0.
  if (auto period = ReadIonStoredPeriod(target)) {
    startDate_ = (*period)[0];
    endDate_ = (*period)[1];
  }
  VarsPeriodsInvalidate(window);
  RaiseUnitEvent(ObjectEventCode::RecordsStored, window);
  return true;
}

}  // namespace vexor
