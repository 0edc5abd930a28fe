// The installation's session with the central server: the queue of session
// requests, what each answer and each pending action changes, and the
// session-start cycle over the configured and the built-in address. The main
// window is the web-services client and forwards to this; everything it must
// do outside the session comes through the hooks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/session/SessionProtocol.h"
#include "common/AppSettings.h"
#include "common/ByteString.h"

namespace vexor::session {

// Who is asking: identifier, owner (UTF-8, cut to what a Text carries) and version.
struct SessionIdentity {
  std::string InstallationId;
  OwnerInfo Owner;
  std::string VersionText;
};

// The web-services control's totals of the running program.
struct WebTotals {
  double Attempts = 0, Errors = 0, BytesSent = 0, BytesReceived = 0;
};

struct SessionHooks {
  std::function<double()> ElapsedMs;  // the program's millisecond clock
  std::function<double()> Now;        // day serial
  std::function<std::vector<UnitWebEntry>()> UnitEntries;
  // The class of the loaded unit with this key, or nothing.
  std::function<std::optional<std::string>(const std::string& key)> ClassOfKey;
  std::function<void(const ResolvedPermission&)> ApplyPermission;
  std::function<void(int seconds)> TimeoutRaised;
  // Stores the server's address as the configured one; false when it could not.
  std::function<bool(const std::string& url)> StoreServerUrl;
  // A stored setting ("AutoUpdateEnabled", "AutoUpdateLastVersion").
  std::function<std::string(const std::string& name, const std::string& fallback)> ReadSetting;
  std::function<void(const std::string& version, const std::string& url, bool forced)> OfferUpdate;
  std::function<void()> RestartProgram;
  std::function<void()> ReadAllMemMass;
  std::function<void()> Resynchronize;
  std::function<WebTotals()> CurrentTotals;
  std::function<void()> SynchronizeClients;
  std::function<void(const std::string& line)> Log;
};

// Status-bar text and web operation of a session request.
struct RequestInfo {
  const char* StatusBarMessage;
  std::int32_t WebOperation;
};
std::optional<RequestInfo> SessionRequestInfo(std::uint8_t code);

class WebSessionDriver {
 public:
  WebSessionDriver(AppSettingsValues& settings, SessionHooks hooks);

  void Identity(SessionIdentity identity) { identity_ = std::move(identity); }
  [[nodiscard]] const SessionIdentity& Identity() const { return identity_; }

  // The countdown expired: start a session, ask for the marks, or keep the queue.
  void WebSessionAccess();
  [[nodiscard]] bool WebServicesRequested() const { return !RequestQueue.empty(); }
  void WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                         std::int32_t& WebOperation);
  void WebProcessResponse(const ByteString& Response, bool& Error);
  // The connections restart: the next access opens a new session.
  void ForgetSession();
  // The session page of the address in use.
  [[nodiscard]] std::string SessionPageUrl() const;

  // Session state, head first.
  std::string RequestQueue;
  double ServerDate = 0;
  std::int32_t SessionStartAttempts = 0;
  std::array<ByteString, 3> SyncMarks;  // empty: never seen
  ByteString PendingAction;
  bool AddressChangeTried = false;
  std::string CurrentServerUrl;
  // The built-in address of attempts 4 to 6 of a start cycle.
  std::string DefaultUrl{DefaultServerUrl};
  // Server time minus ElapsedMs, in milliseconds; 0 until a session starts.
  double ServerTimeOffset = 0;

 private:
  [[nodiscard]] std::uint8_t Head() const { return static_cast<std::uint8_t>(RequestQueue.front()); }
  void ReplaceHead(std::uint8_t code) { RequestQueue[0] = static_cast<char>(code); }
  void DropHead() { RequestQueue.erase(0, 1); }
  void RestartSession();
  bool ProcessSession(std::string_view payload);
  bool ProcessSyncMarks(std::string_view payload);
  bool ProcessPendingActions(std::string_view payload);
  bool ProcessAction();
  bool ProcessSettings(std::string_view payload);
  bool ProcessPermissions(std::string_view payload);
  void RunAction(const session::PendingAction& action);
  void ActionUpdateOffer(const std::string& argument);
  void Log(const std::string& line) const;
  [[nodiscard]] std::string Setting(const std::string& name, const std::string& fallback) const;

  AppSettingsValues& settings_;
  SessionHooks hooks_;
  SessionIdentity identity_;
};

}  // namespace vexor::session
