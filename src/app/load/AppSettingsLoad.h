// The system folders and the application settings of the settings store.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/AppSettings.h"

namespace vexor {

// Sets up "Memórias/", "Exportados/" and "Plug-ins/" (beside the program when
// all three are there, else under the user's data folder), cleans the
// temporary folders of earlier runs when this is the user's only running
// copy and, when no other copy uses this data folder, the work files
// "~name.NNNNNNNNN.tmp" a crash left there with their database companions,
// by their names alone (a link goes as a link; no file is opened or emptied).
// False when a folder could not be created.
bool InitializeSystemFolders(const std::string& programFolder, int runningInstances, bool soleCopyOnDataFolder);

// The proxy of the environment ("http_proxy", then "HTTP_PROXY"): enabled
// when set and naming a host; the port 80 when none is given or it is not a
// port. Credentials in the address are dropped.
struct ProxySettings {
  bool Enabled = false;
  std::string Host;
  std::int32_t Port = 80;

  bool operator==(const ProxySettings&) const = default;
};
ProxySettings ReadIEProxySettings(std::string_view httpProxy);
// From the process environment.
ProxySettings ReadIEProxySettings();

// What LoadAppSettings needs of the program around it.
struct AppSettingsHooks {
  // Sets up the main window's system menu after "NormalQuitEnabled".
  std::function<void(bool NormalQuitEnabled)> SetupSystemMenu;
  // The system's proxy while auto-tracking; the environment's when empty.
  std::function<ProxySettings()> SystemProxy;
  // Today (day serial) for a web statistics record that is refused.
  std::function<double()> Today;
  // Lines for the log (never carries a secret).
  std::function<void(const std::string&)> Log;
};

// Reads every value with its default into `values` (AppSettings by default);
// on a reload the five web counters keep their totals when the stored record
// is refused.
void LoadAppSettings(const AppSettingsHooks& hooks = {});
void LoadAppSettings(AppSettingsValues& values, const AppSettingsHooks& hooks);

// The stored "WebStatistics" text: the 46-character record with its CRC,
// as hexadecimal digits, scrambled. Nothing when the text does not decode,
// fails its CRC or holds a record of another length.
std::optional<WebStatisticsRecord> ReadWebStatistics(std::string_view stored);
std::string WriteWebStatistics(const WebStatisticsRecord& record);

// The numeric rules of the settings: nothing when the text is no number.
std::int32_t HTTPServerTimeoutFrom(std::string_view text);
std::int32_t HTTPServerUpdateIntervalFrom(std::string_view text);

}  // namespace vexor
