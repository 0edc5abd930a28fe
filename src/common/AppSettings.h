// Program-wide application settings, read from the settings store at start-up
// and on every reload, and the built-in central-server address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexor {

// The central server used when "HTTPServer" was never set, and after the
// third failed session start.
inline constexpr std::string_view DefaultServerUrl = "https://central.vexormondrel.example/";

// The record kept in "WebStatistics": since when the web statistics count,
// and their five totals.
struct WebStatisticsRecord {
  double StartDate = 0;
  double Attempts = 0;
  double Errors = 0;
  double BytesSent = 0;
  double BytesReceived = 0;
  double ServerCount = 0;

  bool operator==(const WebStatisticsRecord&) const = default;
};

struct AppSettingsValues {
  bool NormalQuitEnabled = true;
  bool ShowIdEnabled = true;
  std::string ServerUrl{DefaultServerUrl};
  bool HTTPServerEnabled = true;
  bool HTTPServerAbsoluteURL = false;
  // Seconds, 60 to 3600.
  std::int32_t HTTPServerTimeout = 60;
  // Whole minutes, 1 to 1440.
  std::int32_t HTTPServerUpdateInterval = 5;
  bool ProxyServerAutoTrack = true;
  bool ProxyServerEnabled = false;
  std::string ProxyServerIP;
  std::int32_t ProxyServerPort = 8080;
  std::string ProxyServerDomain;
  // Taken from the secret store; never logged, shown or written back.
  std::string ProxyServerPassword;
  std::string ProxyServerUserName;
  std::string ProxyServerWorkstation;
  WebStatisticsRecord WebStats;
};

// The values of the running program (LoadAppSettings fills them).
inline AppSettingsValues AppSettings;

}  // namespace vexor
