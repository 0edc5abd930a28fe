// The system settings' copies and their save.
#include "app/shell/SetupApplication.h"

#include <filesystem>
#include <system_error>

#include "app/session/SessionProtocol.h"
#include "platform/Autostart.h"
#include "platform/SecretStore.h"
#include "platform/moduleRegistry.h"

namespace vexor {

namespace {

// The result is a view into the caller's text and must not outlive it. Text of blanks alone gives
// an empty view.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Digits only (blanks around are allowed), within [low, high].
std::optional<std::int32_t> WholeNumberIn(std::string_view text, std::int32_t low, std::int32_t high) {
  text = TrimBlanks(text);
  // Nine digits give at most 999999999, which fits in 32 bits, so the sum below cannot overflow.
  // Leading zeros count towards the nine.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  // Both limits are allowed values: with 60 to 3600, "60" passes and "59" gives nothing.
  if (v < low || v > high) return std::nullopt;
  return v;
}

std::string Read(std::string_view name, std::string_view defaultValue) {
  std::string value;
  if (!RegistryGetValue(RegRoot::CurrentUser, name, defaultValue, value)) return std::string(defaultValue);
  return value;
}

bool SamePath(const std::string& a, const std::string& b) {
  // Equal texts need no file system. Otherwise links and dot parts are resolved, which also works
  // when the end of the path does not exist. An error on either side counts as different, so the
  // start entry is then taken for another program's.
  if (a == b) return true;
  std::error_code ea;
  std::error_code eb;
  const auto ca = std::filesystem::weakly_canonical(a, ea);
  const auto cb = std::filesystem::weakly_canonical(b, eb);
  return !ea && !eb && ca == cb;
}

// A stored version is shown as it is only when it is a version at all.
std::string ShownVersion(const std::string& stored) {
  return session::ParseVersion(stored) ? stored : std::string("0.0.0");
}

}  // namespace

std::optional<std::int32_t> ProxyPortFrom(std::string_view text) { return WholeNumberIn(text, 1, 65535); }
std::optional<std::int32_t> UpdateIntervalFrom(std::string_view text) { return WholeNumberIn(text, 1, 1440); }
std::optional<std::int32_t> ServerTimeoutFrom(std::string_view text) { return WholeNumberIn(text, 60, 3600); }

SetupApplicationValues LoadSetupApplication(const AppSettingsValues& s, const std::string& programPath,
                                            std::string_view runningVersion) {
  SetupApplicationValues v;
  v.HTTPServerEnabled = s.HTTPServerEnabled;
  v.HTTPServerAbsoluteURL = s.HTTPServerAbsoluteURL;
  v.ProxyServerAutoTrack = s.ProxyServerAutoTrack;
  v.HTTPServerTimeout = s.HTTPServerTimeout;
  v.HTTPServerUpdateInterval = s.HTTPServerUpdateInterval;
  v.Proxy = {s.ProxyServerEnabled, s.ProxyServerIP,       s.ProxyServerPort,       s.ProxyServerUserName,
             s.ProxyServerPassword, s.ProxyServerDomain, s.ProxyServerWorkstation};

  if (const std::optional<StartWithSystemEntry> entry = StartWithSystemGet()) {
    // With an entry present, exactly one of own and foreign is true. The two start options are
    // taken only from an own entry, so another program's hidden flag never shows up here.
    v.OwnStartEntry = SamePath(entry->programPath, programPath);
    v.ForeignStartEntry = !v.OwnStartEntry;
    v.StartWithSystem = v.OwnStartEntry;
    v.StartHidden = v.OwnStartEntry && entry->hidden;
  } else {
    std::error_code ec;
    // No entry was returned, yet a file may still lie at that path. It is reported as foreign,
    // since nothing shows that it starts this program.
    v.ForeignStartEntry = std::filesystem::exists(AutostartFilePath(), ec);
  }
  v.NormalQuitEnabled = Read("NormalQuitEnabled", "True") == "True";

  v.AutoUpdateEnabled = Read("AutoUpdateEnabled", "True") == "True";
  // The stored flag has the opposite sense: "AutoUpdateNotifyUser" at "False" means updating
  // without asking. SaveSetupApplication turns it back.
  v.AutoUpdateWithoutAsking = Read("AutoUpdateNotifyUser", "False") != "True";
  // TrimBlanks returns a view into the temporary text from Read, so the copy into a string has to
  // be made within this same statement.
  v.DeclinedVersion = ShownVersion(std::string(TrimBlanks(Read("AutoUpdateLastVersion", "0.0.0"))));
  // Saving leaves the declined version alone unless the caller clears this, and then writes
  // "0.0.0".
  v.KeepDeclinedVersion = true;
  v.DeclinedVersionDisabled = session::IsStrictlyNewer(runningVersion, v.DeclinedVersion);
  return v;
}

// Writes the settings one by one without stopping at a failure. False means that at least one
// write failed; those that succeeded stay stored.
bool SaveSetupApplication(const SetupApplicationValues& v, const std::string& programPath) {
  bool ok = true;
  auto set = [&ok](std::string_view name, const std::string& value) {
    // The write stands before "&& ok" on purpose: the other way round, the first failure would
    // skip every later write.
    ok = RegistrySetValue(RegRoot::CurrentUser, name, value) && ok;
  };
  auto flag = [&set](std::string_view name, bool value) { set(name, value ? "True" : "False"); };

  set("HTTPServerEncodingScheme", "1");
  set("ProxyServerDomain", v.Proxy.Domain + " ");
  flag("HTTPServerEnabled", v.HTTPServerEnabled);
  flag("HTTPServerAbsoluteURL", v.HTTPServerAbsoluteURL);
  // The password goes to the secret store rather than among the settings, and only when it was
  // changed. An empty one deletes the secret instead of storing an empty text.
  if (v.PasswordChanged) {
    ok = (v.Proxy.Password.empty() ? SecretDelete(kProxyPasswordSecret)
                                   : SecretWrite(kProxyPasswordSecret, v.Proxy.Password)) &&
         ok;
  }
  flag("ProxyServerAutoTrack", v.ProxyServerAutoTrack);
  flag("ProxyServerEnabled", v.Proxy.Enabled);
  set("ProxyServerIP", v.Proxy.IP + " ");
  set("ProxyServerPort", std::to_string(v.Proxy.Port));
  set("HTTPServerTimeout", std::to_string(v.HTTPServerTimeout));
  set("HTTPServerUpdateInterval", std::to_string(v.HTTPServerUpdateInterval));
  set("ProxyServerUserName", v.Proxy.UserName + " ");
  set("ProxyServerWorkstation", v.Proxy.Workstation + " ");

  // Another program's entry under the same name is left as it is.
  if (v.StartWithSystem) {
    ok = StartWithSystemSet(programPath, v.StartHidden) && ok;
  } else if (v.OwnStartEntry) {
    // Removes only an entry that loading recognized as this program's. With neither flag set, the
    // autostart is not touched.
    ok = StartWithSystemRemove() && ok;
  }
  flag("NormalQuitEnabled", v.NormalQuitEnabled);

  flag("AutoUpdateEnabled", v.AutoUpdateEnabled);
  flag("AutoUpdateNotifyUser", !v.AutoUpdateWithoutAsking);
  if (!v.KeepDeclinedVersion) set("AutoUpdateLastVersion", "0.0.0");
  return ok;
}

}  // namespace vexor
