// The session with the central server: the countdown to each access, the
// requests and answers, the server menu's commands, proxy credentials and
// the web statistics.
#include "app/ui/MdiFrmMain.h"

#include <algorithm>

#include "app/shell/ProgramValues.h"
#include "comm/WebManager.h"
#include "comm/xHttp.h"
#include "common/AppInfo.h"
#include "common/AppSettings.h"
#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "common/ProgramSwitches.h"
#include "common/Timing.h"
#include "platform/SecretStore.h"
#include "platform/moduleFileIO.h"
#include "platform/moduleRegistry.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/Unit_.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

// Owner values travel as Texts of at most 255 Windows-1252 bytes.
std::string OwnerBytes(const std::string& utf8) {
  // The cut comes after the conversion: Windows-1252 has one byte per character, so it can not
  // split one, as a cut in UTF-8 could. A text of 300 characters keeps its first 255.
  ByteString b = Utf8ToWin1252(utf8);
  if (b.size() > session::kMaxTextBytes) b.resize(session::kMaxTextBytes);
  return b;
}

// Takes off all trailing blanks, including the one that ProxyCredentialsPrompt appends when it
// stores a value. A value that is blank throughout comes back empty.
std::string StoredValue(const std::string& name, const std::string& fallback) {
  std::string v;
  RegistryGetValue(RegRoot::CurrentUser, name, fallback, v);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v;
}

bool HasType(std::initializer_list<int> types, int type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

// Index 0 switches the server on or off, 3 and 4 choose what the status bar shows, and 6 depends
// on that choice: in mode 0 it starts an access, in mode 1 it clears the counters. Indexes without
// a case do nothing.
void MdiFrmMain::ServerMenuClick(int index) {
  switch (index) {
    case 0:
      AppSettings.HTTPServerEnabled = !AppSettings.HTTPServerEnabled;
      if (AppSettings.HTTPServerEnabled) {
        xWebServices.Halted(false);
        // CountdownTick takes one off first, so 0 becomes -1 and the access starts within this
        // call instead of after a wait.
        countdownTag_ = 0;
        CountdownTick();
      } else {
        xWebServices.Halted(true);
        xtmrWebServices_.stop();
      }
      UpdateStatusBarWebInfo();
      break;
    case 1: OpenSettingsWindow(SettingsWindow::System, "Servidor Vexor"); break;
    case 3:
    case 4:
      if (webStatusMode_ != (index == 3 ? 1 : 0)) {
        webStatusMode_ = index == 3 ? 1 : 0;
        UpdateStatusBarWebInfo();
      }
      break;
    case 6:
      if (webStatusMode_ == 0) {
        // Without a client a new access is started through the countdown; with one present it is
        // only hurried, so the window is not added a second time.
        if (xWebServices.ClientsCount() < 1) {
          countdownTag_ = 0;
          CountdownTick();
        } else {
          xWebServices.ForceAccess();
        }
      } else {
        webRequestsCount_ = 0;
        webErrorsCount_ = 0;
        UpdateStatusBarWebInfo();
      }
      break;
    default: break;
  }
}

void MdiFrmMain::OnInternetSettingsChange(const ProxySettings& now) {
  // The qualifier is needed: the bare name would find this member and not the free function.
  // Access is forced only when that function returns true.
  if (vexor::OnInternetSettingsChange(now)) xWebServices.ForceAccess();
}

// Gives the session its callbacks into the program, so that it needs no knowledge of the window or
// the units. Several of them capture this, so the session must not call them once the window is
// gone.
session::SessionHooks MdiFrmMain::SessionHooks() {
  session::SessionHooks h;
  h.ElapsedMs = [] { return ElapsedMilliseconds(); };
  h.Now = [] { return Now(); };
  h.UnitEntries = [] {
    std::vector<session::UnitWebEntry> out;
    for (Unit_* u : ProgramObjects().UnitPointers()) {
      if (!session::UnitTypeHasWebRecord(u->UnitType())) continue;
      out.push_back({u->UnitType(), u->Id(true), u->OnLine(), static_cast<std::uint8_t>(u->ConnPars().ConnType)});
    }
    return out;
  };
  // There are three outcomes: no value for an unknown key, an empty name for a unit whose type has
  // no descriptor, and otherwise the class name. The map is filled by WebProcessResponse for a
  // permissions answer and emptied after it, so the lookup works only in between.
  h.ClassOfKey = [this](const std::string& key) -> std::optional<std::string> {
    const auto it = unitsByKey_.find(key);
    if (it == unitsByKey_.end()) return std::nullopt;
    const UnitTypeDescriptor* d = UnitTypeRegistry::Global().Find(it->second->UnitType());
    return d == nullptr ? std::string() : std::string(d->className);
  };
  h.ApplyPermission = [this](const session::ResolvedPermission& p) {
    const auto it = unitsByKey_.find(p.Key);
    if (it == unitsByKey_.end()) return;
    // A unit that is no web client is passed over, and so is a key without a unit; one such record
    // does not stop the others.
    auto* client = dynamic_cast<IWebClient_*>(it->second);
    if (client == nullptr) return;
    const session::PermissionRecord& r = p.Record;
    client->HTTPServerPermissions(WebPermissions{static_cast<double>(r.Days[0]), static_cast<double>(r.Days[1]),
                                                 static_cast<double>(r.Days[2]), static_cast<double>(r.Days[3]),
                                                 r.ForcedSyncSettings, r.ForcedSyncData});
    client->HTTPServerUrl(p.Url);
  };
  h.TimeoutRaised = [this](int seconds) {
    if (xHttp* http = xWebServices.Http()) http->HTTPServerTimeout(seconds);
  };
  h.StoreServerUrl = [](const std::string& url) { return RegistrySetValue(RegRoot::CurrentUser, "HTTPServer", url); };
  h.ReadSetting = [](const std::string& name, const std::string& fallback) { return StoredValue(name, fallback); };
  h.OfferUpdate = [this](const std::string& version, const std::string& url, bool forced) {
    if (PromptForAtualization) PromptForAtualization(version, url, forced);
  };
  h.RestartProgram = [this] { AutoReboot(); };
  h.ReadAllMemMass = [] {
    for (Unit_* u : ProgramObjects().UnitPointers()) {
      // Every type here is also in the longer list of Resynchronize, which adds 32, 61, 62, 81,
      // 90, 201 and 202. The lists are separate, so a new type has to be entered in each one it
      // belongs to.
      if (!HasType({-1, 0, 1, 2, 3, 4, 5, 100, 200}, u->UnitType())) continue;
      u->MemMassReadAll();
    }
  };
  h.Resynchronize = [this] {
    // No request may go out while the units rewrite their stored data.
    xWebServices.Halted(true);
    for (Unit_* u : ProgramObjects().UnitPointers()) {
      if (HasType({-1, 0, 1, 2, 3, 4, 5, 32, 61, 62, 81, 90, 100, 200, 201, 202}, u->UnitType())) {
        u->MemMassSynchronize({}, {});
      }
    }
    xWebServices.Halted(false);
  };
  h.CurrentTotals = [this] {
    return session::WebTotals{
        static_cast<double>(xWebServices.Attempts()), static_cast<double>(xWebServices.ErrorsTotal()),
        static_cast<double>(xWebServices.BytesSent()), static_cast<double>(xWebServices.BytesReceived())};
  };
  h.SynchronizeClients = [] {
    if (ProgramObjects().GlobalWebManager) ProgramObjects().GlobalWebManager->SynchronizeClients();
  };
  h.Log = [](const std::string& line) {
    // The result of the write is ignored, so a log that can not be written does not disturb the
    // session.
    if (StartupLogEnabled) (void)vexor::WriteLog(line);
  };
  return h;
}

// The owner texts are converted at the time of the call; a later change to them reaches the
// session only through another call.
void MdiFrmMain::RefreshSessionIdentity() {
  session_->Identity({InstallationId,
                      {OwnerBytes(OwnerCompany), OwnerBytes(OwnerName), OwnerBytes(OwnerEmail), OwnerBytes(OwnerPhone)},
                      std::string(kVersionText)});
}

// Does nothing while there is no HTTP object. Changing AppSettings alone does not reach that
// object, so this has to follow every change of the proxy values.
void MdiFrmMain::ApplyProxyToWebServices() {
  xHttp* http = xWebServices.Http();
  if (http == nullptr) return;
  http->ProxyServerDomain(AppSettings.ProxyServerDomain);
  http->ProxyServerEnabled(AppSettings.ProxyServerEnabled);
  http->ProxyServerIP(AppSettings.ProxyServerIP);
  http->ProxyServerPassword(AppSettings.ProxyServerPassword);
  http->ProxyServerPort(AppSettings.ProxyServerPort);
  http->ProxyServerUserName(AppSettings.ProxyServerUserName);
  http->ProxyServerWorkstation(AppSettings.ProxyServerWorkstation);
}

void MdiFrmMain::StartCountdown() { xtmrWebServices_.start(); }

// Counts down by one per tick. At zero or below it stops the timer, reloads the count and starts
// an access: with an interval of 5 minutes the count goes from 1 to 300. The timer stays off until
// OnQueueEmpty or OnRequestFailed starts it again.
void MdiFrmMain::CountdownTick() {
  std::int32_t left = countdownTag_ - 1;
  if (left <= 0) {
    xtmrWebServices_.stop();
    left = AppSettings.HTTPServerUpdateInterval * 60;
    WebSessionAccess();
    // While this is set, StatusBarTick keeps the operation and message, and OnQueueEmpty reloads
    // the wait.
    webAccessRunning_ = true;
  }
  countdownTag_ = left;
}

void MdiFrmMain::WebSessionAccess() {
  // The session is prepared before the window joins the clients, because the requests the window
  // then hands out come from it.
  session_->WebSessionAccess();
  xWebServices.AddClient(*this);
}

void MdiFrmMain::WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                                   std::int32_t& WebOperation) {
  session_->WebGetNextRequest(Request, Url, StatusBarMessage, WebOperation);
}

void MdiFrmMain::WebProcessResponse(const ByteString& Response, bool& Error) {
  // The permissions answer names every unit: looked up once per answer, not once per record.
  const std::string& queue = session_->RequestQueue;
  // The first byte of the queue tells which request is being answered. It is tested before the
  // session handles the answer, since the hooks need the map during that call. If two units share
  // a key, emplace keeps the first.
  if (!queue.empty() && static_cast<std::uint8_t>(queue.front()) == session::kPermissions) {
    for (Unit_* u : ProgramObjects().UnitPointers()) unitsByKey_.emplace(u->Key(), u);
  }
  session_->WebProcessResponse(Response, Error);
  // The map holds plain pointers, so it is emptied at once and can not refer to units removed
  // later.
  unitsByKey_.clear();
}

void MdiFrmMain::OnRequestSent(const std::string& StatusBarMessage, std::int32_t WebOperation) {
  webRequestsCount_ += 1;
  webOperation_ = WebOperation;
  statusBarMessage_ = StatusBarMessage;
  UpdateStatusBarWebInfo();
}

void MdiFrmMain::OnQueueEmpty() {
  // The wait counts from the end of the exchange, with the interval the server may just have raised.
  if (webAccessRunning_) countdownTag_ = AppSettings.HTTPServerUpdateInterval * 60;
  webOperation_ = WebOperationCode::Idle;
  // The wait itself becomes the message, for example "300" for an interval of 5 minutes.
  statusBarMessage_ = std::to_string(countdownTag_);
  UpdateStatusBarWebInfo();
  webAccessRunning_ = false;
  StartCountdown();
}

// Every failure is counted, but only two kinds are acted on: a refused login and a failed session
// start. Any other failure leaves the countdown as it is. The login case is recognized by the
// exact text, so the wording has to match that of the sender.
void MdiFrmMain::OnRequestFailed(const std::string& Description) {
  webErrorsCount_ += 1;
  if (Description == "Authentication error.") {
    // True means that no new credentials came, so the user is asked whether to halt the
    // connection. False means they are already applied, and the access is tried again at the next
    // tick.
    if (ProxyCredentialsPrompt()) {
      const std::int32_t answer =
          presenter_->Show({"Você deseja desabilitar a conexão com o servidor durante esta sessão?",
                            MsgBoxStyle::YesNo | 32, std::string(kAppTitle)});
      if (answer == kAnswerYes) xWebServices.Halted(true);
      return;
    }
    xWebServices.Reset();
    countdownTag_ = 0;
    StartCountdown();
    return;
  }
  const std::string& queue = session_->RequestQueue;
  if (queue.empty() || static_cast<std::uint8_t>(queue.front()) != session::kSessionStart) return;
  // Below six attempts the count goes to 0 and the next tick tries again. From six on the count is
  // left alone and only the attempts start over.
  if (session_->SessionStartAttempts >= 6) {
    // The cycle ends: the next start waits a whole interval, at the configured address.
    session_->SessionStartAttempts = 0;
    xWebServices.Reset();
  } else {
    xWebServices.Reset();
    countdownTag_ = 0;
  }
  webAccessRunning_ = false;
  StartCountdown();
}

// Returns true when there is nothing new, because no dialog is registered or the user cancelled,
// and false when credentials were taken over. Nothing is changed in the first case.
bool MdiFrmMain::ProxyCredentialsPrompt() {
  const ProxyCredentialsDialog* dialog = ProxyCredentialsDialogFor();
  if (dialog == nullptr) return true;
  const ProxyCredentials current{AppSettings.ProxyServerDomain, AppSettings.ProxyServerUserName,
                                 AppSettings.ProxyServerWorkstation, AppSettings.ProxyServerPassword, false};
  const std::optional<ProxyCredentials> given = (*dialog)(this, current);
  if (!given) return true;
  AppSettings.ProxyServerDomain = given->Domain;
  AppSettings.ProxyServerUserName = given->UserName;
  AppSettings.ProxyServerWorkstation = given->Workstation;
  AppSettings.ProxyServerPassword = given->Password;
  // Stored values carry one trailing blank, which every reader trims.
  RegistrySetValue(RegRoot::CurrentUser, "ProxyServerDomain", given->Domain + " ");
  RegistrySetValue(RegRoot::CurrentUser, "ProxyServerUserName", given->UserName + " ");
  RegistrySetValue(RegRoot::CurrentUser, "ProxyServerWorkstation", given->Workstation + " ");
  // The password goes to the secret store only, and only when asked to.
  if (given->SavePassword && !SecretWrite(kProxyPasswordSecret, given->Password)) {
    MsgBoxAdd("Não foi possível guardar a senha do servidor proxy.", MsgBoxStyle::Exclamation, std::string(kAppTitle));
  }
  ApplyProxyToWebServices();
  return false;
}

// Adds the counters of xWebServices to the stored totals and does not reset them, so a second call
// would add the same amounts again: 10 attempts would count as 20.
void MdiFrmMain::WebStatisticsSave() {
  WebStatisticsRecord& s = AppSettings.WebStats;
  s.Attempts += xWebServices.Attempts();
  s.Errors += xWebServices.ErrorsTotal();
  s.BytesSent += static_cast<double>(xWebServices.BytesSent());
  s.BytesReceived += static_cast<double>(xWebServices.BytesReceived());
  RegistrySetValue(RegRoot::CurrentUser, "WebStatistics", WriteWebStatistics(s));
}

}  // namespace vexor
