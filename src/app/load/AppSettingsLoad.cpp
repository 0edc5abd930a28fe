// The system folders and the application settings of the settings store.
#include "app/load/AppSettingsLoad.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "common/CodePage.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/VexorEncrypt.h"
#include "common/moduleCRC16.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoFiles.h"
#include "platform/SecretStore.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "platform/moduleRegistry.h"

namespace vexor {

namespace {

// Six bytes of date and five doubles of eight bytes make 46; the two checksum bytes come on top.
constexpr std::size_t kWebStatsRecordChars = 46;

// Only spaces and tabs go, not line breaks. The result points into the caller's text and must not
// outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Read(std::string_view name, std::string_view defaultValue) {
  std::string value;
  if (!RegistryGetValue(RegRoot::CurrentUser, name, defaultValue, value)) return std::string(defaultValue);
  return value;
}

// Copies the trimmed view, as the string it points into ends with the statement. A default of " "
// therefore comes back empty.
std::string ReadTrimmed(std::string_view name, std::string_view defaultValue) {
  return std::string(Trim(Read(name, defaultValue)));
}

// Only the exact text "True" counts: "true", "1" or an empty value reads as false, whatever the
// default is.
bool ReadFlag(std::string_view name, std::string_view defaultValue) { return Read(name, defaultValue) == "True"; }

// A number by the locale's numeric test, rounded half away from zero.
std::optional<double> RoundedNumber(std::string_view text) {
  const std::optional<double> v = ReadLocaleNumber(text);
  // NaN and infinities stop here, so callers may compare the result and convert it once it is in
  // range.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return std::round(*v);
}

// A killed save or replace leaves its work file with the engine's log, shared memory or
// journal beside it, or those alone once an older start took the file.
void RemoveWorkFiles(const std::string& folder) {
  // A work file and its companions reduce to one name, so the set asks for one removal each.
  // Removing waits until the walk is over, so the folder does not change under the iterator.
  std::set<std::string> works;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::directory_entry& entry = *it;
    // A separate error code, so that an entry whose type can't be read is skipped without ending
    // the walk. The type test follows links, hence the second test for the link itself.
    std::error_code kind;
    if (!entry.is_regular_file(kind) || entry.is_symlink(kind)) continue;
    std::string name = entry.path().filename().string();
    for (std::string_view companion : {"-wal", "-shm", "-journal"}) {
      if (name.ends_with(companion)) {
        name.resize(name.size() - companion.size());
        break;
      }
    }
    // The name is joined without a separator, so the folder must end in one.
    if (DaoIsWorkFileName(name)) works.insert(folder + name);
  }
  // By name alone: a name planted here may lead to any file the program can write.
  for (const std::string& work : works) (void)DaoRemoveLeftWorkFile(work);
}

// Undoes the stored form in three steps: the scrambling to hex text, the hex to bytes, and the
// Windows-1252 bytes to UTF-8.
std::string UnscrambleStored(std::string_view stored) {
  const std::string hex = VexorEncrypt::DecodeMessage(Trim(stored), true);
  return Win1252ToUtf8(VexorEncrypt::CoerceNiblesToBytes(hex));
}

}  // namespace

// The result tells only whether the folders were set up; work files that could not be removed do
// not change it.
bool InitializeSystemFolders(const std::string& programFolder, int runningInstances, bool soleCopyOnDataFolder) {
  CleanupTempFolders(runningInstances);
  const bool ok = SetupSystemFolders(programFolder);
  // Another copy on this data folder may be writing its own work files there
  // right now; one on another folder cannot.
  if (ok && soleCopyOnDataFolder) RemoveWorkFiles(DataFolder());
  return ok;
}

// Cuts the text down step by step to host and port: "u:p@px:3128/x" loses "/x", then "u:p@", and
// leaves host px with port 3128. "https=b:443;http=a:80" gives host a with port 80.
ProxySettings ReadIEProxySettings(std::string_view httpProxy) {
  ProxySettings proxy;
  std::string_view s = Trim(httpProxy);
  // The scheme goes before the cut at the first slash, which would otherwise leave only "http:" of
  // the text.
  if (const std::size_t scheme = s.find("://"); scheme != std::string_view::npos) s.remove_prefix(scheme + 3);
  if (const std::size_t path = s.find('/'); path != std::string_view::npos) s = s.substr(0, path);
  // "user:password@host:port": the credentials are never taken.
  if (const std::size_t at = s.rfind('@'); at != std::string_view::npos) s.remove_prefix(at + 1);
  // A per-protocol list ("http=host:port;https=..."): the http entry.
  if (const std::size_t http = s.find("http="); http != std::string_view::npos) s.remove_prefix(http + 5);
  if (const std::size_t semi = s.find(';'); semi != std::string_view::npos) s = s.substr(0, semi);
  std::string_view host = s;
  std::string_view port;
  // In brackets the colons belong to the address: "[a::b]:81" gives host a::b and port 81. Without
  // the closing bracket the proxy stays as constructed.
  if (!s.empty() && s.front() == '[') {
    const std::size_t close = s.find(']');
    if (close == std::string_view::npos) return proxy;
    host = s.substr(1, close - 1);
    std::string_view rest = s.substr(close + 1);
    if (!rest.empty() && rest.front() == ':') port = rest.substr(1);
  } else if (const std::size_t colon = s.find(':'); colon != std::string_view::npos) {
    host = s.substr(0, colon);
    port = s.substr(colon + 1);
  }
  for (char c : host) {
    if (c != ' ') proxy.Host.push_back(c);
  }
  // Five digits at most keep the sum within 99999, far from overflow. A port such as 70000 or 80x
  // is dropped and the default stays, while the host still counts.
  if (!port.empty() && port.size() <= 5) {
    std::int32_t value = 0;
    bool digits = true;
    for (char c : port) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      value = value * 10 + (c - '0');
    }
    if (digits && value >= 1 && value <= 65535) proxy.Port = value;
  }
  proxy.Enabled = !proxy.Host.empty();
  return proxy;
}

ProxySettings ReadIEProxySettings() {
  // An empty variable counts as unset and the next one is tried; the first that holds text
  // decides, even when no host comes out of it.
  for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
    if (const char* v = std::getenv(name); v && *v) return ReadIEProxySettings(v);
  }
  return {};
}

// Held within 60 to 3600: 10 gives 60 and 7200 gives 3600, while text that is no number gives 60.
std::int32_t HTTPServerTimeoutFrom(std::string_view text) {
  const std::optional<double> v = RoundedNumber(text);
  if (!v || *v < 60) return 60;
  return *v > 3600 ? 3600 : static_cast<std::int32_t>(*v);
}

// Out of range falls back to 5 rather than to the nearest bound: 1440 is kept, 1441 gives 5.
std::int32_t HTTPServerUpdateIntervalFrom(std::string_view text) {
  const std::optional<double> v = RoundedNumber(text);
  if (!v || *v < 1 || *v > 1440) return 5;
  return static_cast<std::int32_t>(*v);
}

// Takes the record back only when every check passes; a single failure discards it whole, and
// LoadAppSettings then starts a new period.
std::optional<WebStatisticsRecord> ReadWebStatistics(std::string_view stored) {
  if (stored.empty()) return std::nullopt;
  const ByteString bytes = VexorEncrypt::CoerceNiblesToBytes(VexorEncrypt::DecodeMessage(stored, true));
  if (bytes.size() != kWebStatsRecordChars + 2) return std::nullopt;
  // A CRC run over the data with its own CRC appended comes to zero, so no stored value has to be
  // split off and compared.
  if (Crc16ModbusString(bytes, 0, 255) != ByteString(2, '\0')) return std::nullopt;
  const std::string_view record(bytes.data(), kWebStatsRecordChars);
  WebStatisticsRecord r;
  const std::optional<double> start = CoerceBytesToDateTime(record, 1);
  // Only a date as this program writes it: one that rolls over (a month 13,
  // a day 0) or leaves the two-digit years would come back another date.
  if (!start || CoerceDateTimeToBytes(*start) != record.substr(0, 6)) return std::nullopt;
  r.StartDate = *start;
  double* counters[5] = {&r.Attempts, &r.Errors, &r.BytesSent, &r.BytesReceived, &r.ServerCount};
  // Positions count from 1, so the doubles start at 7, 15, 23, 31 and 39 and the last ends at 46.
  // The order must match the one WriteWebStatistics writes.
  for (int i = 0; i < 5; ++i) {
    const std::optional<double> v = CoerceBytesToDouble(record, 7 + 8 * i);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    *counters[i] = *v;
  }
  return r;
}

std::string WriteWebStatistics(const WebStatisticsRecord& record) {
  ByteString bytes = CoerceDateTimeToBytes(record.StartDate);
  for (double v : {record.Attempts, record.Errors, record.BytesSent, record.BytesReceived, record.ServerCount})
    bytes += CoerceDoubleToBytes(v);
  // The checksum is taken over the 46 bytes before it is added to them, giving the 48 that
  // ReadWebStatistics demands.
  bytes += Crc16ModbusString(bytes, 0, 255);
  return VexorEncrypt::EncodeMessage(VexorEncrypt::CoerceBytesToNibles(bytes), std::nullopt, true);
}

void LoadAppSettings(const AppSettingsHooks& hooks) { LoadAppSettings(AppSettings, hooks); }

// Each hook may be empty and is tested before its call. Loading also writes: a tracked proxy goes
// back to the settings, and an old password moves to the secret store.
void LoadAppSettings(AppSettingsValues& values, const AppSettingsHooks& hooks) {
  values.NormalQuitEnabled = ReadFlag("NormalQuitEnabled", "True");
  if (hooks.SetupSystemMenu) hooks.SetupSystemMenu(values.NormalQuitEnabled);
  values.ShowIdEnabled = ReadFlag("ShowId", "True");

  const std::string server = ReadTrimmed("HTTPServer", DefaultServerUrl);
  // A stored address that is blank after trimming counts as none, and the default is used.
  values.ServerUrl = server.empty() ? std::string(DefaultServerUrl) : server;
  values.HTTPServerEnabled = ReadFlag("HTTPServerEnabled", "True");
  values.HTTPServerAbsoluteURL = ReadFlag("HTTPServerAbsoluteURL", "False");
  (void)Read("HTTPServerEncodingScheme", "1");
  values.HTTPServerTimeout = HTTPServerTimeoutFrom(Read("HTTPServerTimeout", "60"));
  values.HTTPServerUpdateInterval = HTTPServerUpdateIntervalFrom(Read("HTTPServerUpdateInterval", "5"));

  values.ProxyServerAutoTrack = ReadFlag("ProxyServerAutoTrack", "True");
  if (values.ProxyServerAutoTrack) {
    const ProxySettings system = hooks.SystemProxy ? hooks.SystemProxy() : ReadIEProxySettings();
    values.ProxyServerEnabled = system.Enabled;
    values.ProxyServerIP = system.Host;
    values.ProxyServerPort = system.Port;
    RegistrySetValue(RegRoot::CurrentUser, "ProxyServerEnabled", system.Enabled);
    // The blank added keeps the stored text from being empty when no host was found; ReadTrimmed
    // takes it off again.
    RegistrySetValue(RegRoot::CurrentUser, "ProxyServerIP", system.Host + " ");
    RegistrySetValue(RegRoot::CurrentUser, "ProxyServerPort", std::to_string(system.Port));
  } else {
    values.ProxyServerEnabled = ReadFlag("ProxyServerEnabled", "False");
    values.ProxyServerIP = ReadTrimmed("ProxyServerIP", " ");
    const std::optional<double> port = RoundedNumber(Read("ProxyServerPort", "8080"));
    // Text that is no number, or a port outside 1 to 65535, gives 8080.
    values.ProxyServerPort = port && *port >= 1 && *port <= 65535 ? static_cast<std::int32_t>(*port) : 8080;
  }
  values.ProxyServerDomain = ReadTrimmed("ProxyServerDomain", " ");

  // The password lives in the secret store; a value an older version kept
  // scrambled in the settings is moved there once. A blank value is no
  // password and must not replace a stored one.
  std::string stored;
  bool keyCreated = false;
  if (RegReadString(RegRoot::CurrentUser, kProgramKey, "ProxyServerPassword", stored, keyCreated) &&
      !Trim(stored).empty()) {
    if (!MoveScrambledValueToSecrets("ProxyServerPassword", UnscrambleStored) && hooks.Log)
      hooks.Log("Não foi possível mover a senha do proxy para o cofre de senhas.");
  }
  // Read after the move, so a password moved just now already serves this start. No secret leaves
  // the password empty.
  values.ProxyServerPassword = SecretRead(kProxyPasswordSecret).value_or(std::string());

  values.ProxyServerUserName = ReadTrimmed("ProxyServerUserName", " ");
  values.ProxyServerWorkstation = ReadTrimmed("ProxyServerWorkstation", " ");

  if (const std::optional<WebStatisticsRecord> stats = ReadWebStatistics(Read("WebStatistics", ""))) {
    values.WebStats = *stats;
  } else {
    // Only the start date is set here; the counters keep what the caller's values held.
    values.WebStats.StartDate = hooks.Today ? hooks.Today() : DateOnly(Now());
  }
}

}  // namespace vexor
