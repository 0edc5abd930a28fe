/*
 * Drives the conversation with the central server as a queue of one-byte request codes.
 * WebSessionAccess fills the queue, WebGetNextRequest builds the request at its head, and
 * WebProcessResponse checks the answer and lets the handler for that code apply it and move the
 * queue on. A session start leads to the sync marks, and marks that changed queue pending actions,
 * settings and permissions. A ServerDate of zero means that no session is open. A request whose
 * answer fails stays at the head, so it can be sent again.
 */
#include "app/session/WebSessionDriver.h"

#include <algorithm>

#include "app/session/UpdateManifest.h"
#include "common/ServerTime.h"

namespace vexor::session {

namespace {

// Codes of the pending actions.
constexpr int kCodeRestartSession = 1, kCodeRestartProgram = 2, kCodeUpdateOffer = 3, kCodeResetStatistics = 4,
              kCodeReadAll = 5, kCodeResynchronize = 6;

}  // namespace

// A code needs an entry here as well as a case in WebGetNextRequest; lacking either, the request
// is logged and dropped instead of sent.
std::optional<RequestInfo> SessionRequestInfo(std::uint8_t code) {
  switch (code) {
    case kSessionStart: return RequestInfo{"Iniciando sessão ...", 2};
    case kSyncMarks: return RequestInfo{"Obtendo sincronismos ...", 3};
    case kPendingActions: return RequestInfo{"Verificando ações pendentes ...", 3};
    case kRunAction: return RequestInfo{"Executando ação pendente ...", 4};
    case kSettings: return RequestInfo{"Obtendo configurações ...", 3};
    case kSendAddress: return RequestInfo{"Atualizando configurações ...", 4};
    case kPermissions: return RequestInfo{"Obtendo permissões ...", 3};
    case kEmail: return RequestInfo{"Enviando email ...", 4};
    default: return std::nullopt;
  }
}

// Hooks are optional: each one is tested before it is called, with a neutral fallback where a
// value is needed.
WebSessionDriver::WebSessionDriver(AppSettingsValues& settings, SessionHooks hooks)
    : CurrentServerUrl(settings.ServerUrl), settings_(settings), hooks_(std::move(hooks)) {}

void WebSessionDriver::Log(const std::string& line) const {
  if (hooks_.Log) hooks_.Log(line);
}

std::string WebSessionDriver::Setting(const std::string& name, const std::string& fallback) const {
  return hooks_.ReadSetting ? hooks_.ReadSetting(name, fallback) : fallback;
}

// Clearing the marks matters as much as the date: the next sync answer is then compared with empty
// marks, so what the server holds is requested afresh.
void WebSessionDriver::ForgetSession() {
  ServerDate = 0;
  SyncMarks = {};
}

std::string WebSessionDriver::SessionPageUrl() const {
  return CurrentServerUrl + identity_.VersionText + "/VexorMondrel.asp";
}

// Without a session the queue is replaced by a start request. With one, a queue that still holds
// work is left alone so that unfinished requests go on, and only an empty queue starts a new round
// of sync marks.
void WebSessionDriver::WebSessionAccess() {
  if (ServerDate == 0) {
    RequestQueue = std::string(1, static_cast<char>(kSessionStart));
    ++SessionStartAttempts;
    // Attempts 1 to 3 use the configured address; from the fourth on the built-in one is used,
    // until a session opens and resets the count.
    CurrentServerUrl = SessionStartAttempts <= 3 ? settings_.ServerUrl : DefaultUrl;
  } else if (RequestQueue.empty()) {
    RequestQueue = std::string(1, static_cast<char>(kSyncMarks));
  }
}

// Counts as the first attempt because it queues the start request itself, without passing through
// WebSessionAccess. CurrentServerUrl is kept, so the restart goes to the address in use.
void WebSessionDriver::RestartSession() {
  ForgetSession();
  SessionStartAttempts = 1;
  RequestQueue = std::string(1, static_cast<char>(kSessionStart));
}

// The request stays in the queue while it is under way; WebProcessResponse relies on finding its
// code at the head. An empty Request on return means there is nothing to send, and the message and
// operation are then left untouched.
void WebSessionDriver::WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                                         std::int32_t& WebOperation) {
  Url = SessionPageUrl();
  // A request that cannot be built leaves the queue: sending it would only fail again.
  while (!RequestQueue.empty()) {
    const std::uint8_t code = Head();
    const auto info = SessionRequestInfo(code);
    const std::string& id = identity_.InstallationId;
    std::optional<ByteString> body;
    switch (code) {
      case kSessionStart: {
        // An unreadable version text is sent as 0.0.0 rather than blocking the session.
        const auto version = ParseVersion(identity_.VersionText).value_or(ProgramVersion{});
        body = BuildSessionRequest(id, identity_.Owner, version, settings_.WebStats);
        break;
      }
      case kSyncMarks:
      case kPendingActions:
      case kSettings: body = BuildHeadOnlyRequest(code, id); break;
      case kRunAction: body = BuildActionRequest(id, PendingAction); break;
      case kSendAddress: body = BuildAddressRequest(id, settings_.ServerUrl); break;
      case kPermissions:
        body = BuildPermissionsRequest(id, hooks_.UnitEntries ? hooks_.UnitEntries() : std::vector<UnitWebEntry>{});
        break;
      default: break;
    }
    if (body && info) {
      Request = std::move(*body);
      StatusBarMessage = info->StatusBarMessage;
      WebOperation = info->WebOperation;
      return;
    }
    Log("Requisição " + std::to_string(code) + " ao servidor não pôde ser montada");
    DropHead();
  }
  Request.clear();
}

void WebSessionDriver::WebProcessResponse(const ByteString& Response, bool& Error) {
  Error = false;
  if (RequestQueue.empty()) {
    Error = true;
    return;
  }
  const std::uint8_t code = Head();
  // The answer is checked against the code at the head, so answers must be processed in the order
  // in which the requests were sent.
  const auto answer = CheckSessionAnswer(Response, code, identity_.InstallationId);
  if (!answer) {
    Error = true;
    return;
  }
  settings_.WebStats.ServerCount += answer->ServerCount;
  bool ok = true;
  switch (code) {
    case kSessionStart: ok = ProcessSession(answer->Payload); break;
    case kSyncMarks: ok = ProcessSyncMarks(answer->Payload); break;
    case kPendingActions: ok = ProcessPendingActions(answer->Payload); break;
    case kRunAction: ok = ProcessAction(); break;
    case kSettings: ok = ProcessSettings(answer->Payload); break;
    case kSendAddress: DropHead(); break;
    case kPermissions: ok = ProcessPermissions(answer->Payload); break;
    default: break;
  }
  if (!ok) {
    Error = true;
    return;
  }
  // An empty queue means that the round is complete, either because no mark had changed or because
  // the last queued request was just answered.
  if (RequestQueue.empty() && hooks_.SynchronizeClients) hooks_.SynchronizeClients();
}

bool WebSessionDriver::ProcessSession(std::string_view payload) {
  const auto a = ReadSessionAnswer(payload);
  if (!a) return false;
  ServerDate = a->ServerDate;
  // A session that opened ends the start cycle: without this every restart of
  // the connections would add an attempt, and the fourth good one would go to
  // the built-in address.
  SessionStartAttempts = 0;
  // The date is in days and 86400000 is the milliseconds in a day. Date 45000.5 with 60000 ms
  // elapsed gives 3888043200000 - 60000 = 3888043140000; adding a later elapsed time to this
  // offset yields the server's time.
  ServerTimeOffset = ServerDate * 86400000.0 - (hooks_.ElapsedMs ? hooks_.ElapsedMs() : 0.0);
  vexor::ServerTimeOffset = ServerTimeOffset;
  RequestQueue = std::string(1, static_cast<char>(kSyncMarks));
  return true;
}

bool WebSessionDriver::ProcessSyncMarks(std::string_view payload) {
  const auto a = ReadSyncMarksAnswer(payload);
  if (!a) return false;
  RequestQueue.clear();
  const std::array<const ByteString*, 3> marks{&a->Actions, &a->Settings, &a->Permissions};
  constexpr std::array<std::uint8_t, 3> codes{kPendingActions, kSettings, kPermissions};
  // If only the settings mark differs, the queue becomes just kSettings; if all three do, actions
  // come first, then settings, then permissions. A mark can be stored before its request is
  // answered because a failed request remains queued.
  for (std::size_t i = 0; i < 3; ++i) {
    if (*marks[i] != SyncMarks[i]) {
      SyncMarks[i] = *marks[i];
      RequestQueue += static_cast<char>(codes[i]);
    }
  }
  return true;
}

bool WebSessionDriver::ProcessPendingActions(std::string_view payload) {
  if (payload.empty()) {
    PendingAction.clear();
    DropHead();
    return true;
  }
  // Sent back whole in request 4, so it must read as a record now.
  if (!ReadPendingAction(payload)) return false;
  PendingAction = ByteString(payload);
  // Requests 3 and 4 alternate, one action per turn, until the server answers request 3 with an
  // empty payload. Codes queued behind them wait.
  ReplaceHead(kRunAction);
  return true;
}

bool WebSessionDriver::ProcessAction() {
  const auto action = ReadPendingAction(PendingAction);
  PendingAction.clear();
  // The queue must move on before the action runs. A restart of the session replaces the whole
  // queue with a start request, and replacing the head afterwards would overwrite it and ask for
  // actions without a session.
  ReplaceHead(kPendingActions);
  if (action) RunAction(*action);
  return true;
}

void WebSessionDriver::RunAction(const session::PendingAction& action) {
  switch (action.Code) {
    case kCodeRestartSession: RestartSession(); break;
    case kCodeRestartProgram:
      if (hooks_.RestartProgram) hooks_.RestartProgram();
      break;
    case kCodeUpdateOffer: ActionUpdateOffer(action.Argument); break;
    // If the totals show 40 attempts now, -40 is stored; a shutdown total of 55 then leaves 15.
    // ServerCount starts at plain zero because answers are added to it directly, not through the
    // totals.
    case kCodeResetStatistics: {
      const WebTotals now = hooks_.CurrentTotals ? hooks_.CurrentTotals() : WebTotals{};
      WebStatisticsRecord& s = settings_.WebStats;
      s.StartDate = hooks_.Now ? hooks_.Now() : 0.0;
      // The save at shutdown adds the control's totals: only what follows counts.
      s.Attempts = -now.Attempts;
      s.Errors = -now.Errors;
      s.BytesSent = -now.BytesSent;
      s.BytesReceived = -now.BytesReceived;
      s.ServerCount = 0;
      if (hooks_.RestartProgram) hooks_.RestartProgram();
      break;
    }
    case kCodeReadAll:
      if (hooks_.ReadAllMemMass) hooks_.ReadAllMemMass();
      break;
    case kCodeResynchronize:
      if (hooks_.Resynchronize) hooks_.Resynchronize();
      break;
    default: break;
  }
}

void WebSessionDriver::ActionUpdateOffer(const std::string& argument) {
  const auto offer = ReadActionUpdateOffer(argument);
  if (!offer) {
    Log("Ação de atualização com argumento incompleto ignorada");
    return;
  }
  if (!IsStrictlyNewer(offer->Version, identity_.VersionText)) return;
  if (!IsUpdateAddress(offer->Url)) {
    Log("Ação de atualização com endereço recusado ignorada");
    return;
  }
  // A forced offer passes over the user's update switch and the last declined version, but not the
  // version and address checks above.
  if (!offer->Forced &&
      (Setting("AutoUpdateEnabled", "True") != "True" || offer->Version == Setting("AutoUpdateLastVersion", "0.0.0"))) {
    return;
  }
  if (hooks_.OfferUpdate) hooks_.OfferUpdate(offer->Version, offer->Url, offer->Forced);
}

bool WebSessionDriver::ProcessSettings(std::string_view payload) {
  const auto a = ReadSettingsAnswer(payload);
  if (!a) return false;
  // With automatic updates switched off the offer is not even parsed, so a malformed one cannot
  // fail the answer.
  const bool offerWanted = !a->Offer.empty() && Setting("AutoUpdateEnabled", "True") == "True";
  const SettingsOffer offer =
      offerWanted ? ReadSettingsOffer(a->Offer, Setting("AutoUpdateLastVersion", "0.0.0"), identity_.VersionText)
                  : SettingsOffer{};
  // Checked before anything applies: a malformed offer fails the whole answer.
  if (offer.What == SettingsOffer::Kind::Malformed) return false;

  settings_.HTTPServerUpdateInterval = RaisedIntervalMinutes(settings_.HTTPServerUpdateInterval, a->IntervalSeconds);
  const int timeout = RaisedTimeoutSeconds(settings_.HTTPServerTimeout, a->TimeoutSeconds);
  if (timeout != settings_.HTTPServerTimeout) {
    settings_.HTTPServerTimeout = timeout;
    if (hooks_.TimeoutRaised) hooks_.TimeoutRaised(timeout);
  }

  // AddressChangeTried outlives the restart and allows one move at a time. If the server names B,
  // B is adopted and the session restarts; if the next settings answer names C, B is reported back
  // through kSendAddress instead of moving again. Without the flag, two servers naming each other
  // could cause endless restarts.
  if (a->ServerUrl == settings_.ServerUrl) {
    AddressChangeTried = false;
    DropHead();
  } else if (AddressChangeTried || !MayTakeServerAddress(SessionPageUrl(), a->ServerUrl)) {
    if (!AddressChangeTried) Log("Endereço do servidor recebido fora de uma sessão segura não foi aceito");
    ReplaceHead(kSendAddress);
    AddressChangeTried = false;
  } else {
    AddressChangeTried = true;
    settings_.ServerUrl = a->ServerUrl;
    // Both addresses change before the restart, so the new session opens at the new server. A
    // failed store is only logged, and the address still holds in memory.
    CurrentServerUrl = a->ServerUrl;
    if (hooks_.StoreServerUrl && !hooks_.StoreServerUrl(a->ServerUrl)) {
      Log("Endereço do servidor não pôde ser gravado");
    }
    // This discards whatever was queued behind the settings request; the cleared marks bring it
    // back after the new session's sync answer.
    RestartSession();
  }

  // The offer is passed on after the address and the queue are settled, so it is not lost when the
  // session restarts. A Reason is logged only for an offer that was read and passed over.
  if (offer.What == SettingsOffer::Kind::Offer) {
    if (hooks_.OfferUpdate) hooks_.OfferUpdate(offer.Version, offer.Url, false);
  } else if (!offer.Reason.empty()) {
    Log("Oferta de atualização ignorada: " + offer.Reason);
  }
  return true;
}

bool WebSessionDriver::ProcessPermissions(std::string_view payload) {
  const auto a = ReadPermissionsAnswer(payload);
  if (!a) return false;
  // Without a ClassOfKey hook every key counts as unknown, so no record is applied and each is
  // logged as skipped.
  const auto noUnit = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  const PermissionResolution r =
      ResolvePermissions(*a, SessionPageUrl(), hooks_.ClassOfKey ? hooks_.ClassOfKey : noUnit);
  for (const std::string& line : r.Skipped) Log("Permissão ignorada: " + line);
  if (hooks_.ApplyPermission) {
    for (const ResolvedPermission& p : r.Apply) hooks_.ApplyPermission(p);
  }
  // The request leaves the queue even when records were skipped; only an unreadable payload keeps
  // it there for another try.
  DropHead();
  return true;
}

}  // namespace vexor::session
