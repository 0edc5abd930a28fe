// Program-wide application settings, read from the settings store at start-up
// and on every reload, the built-in central-server address, and the program
// values that windows read.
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

// 0 running, 1 the user quits, 2 a forced or fatal quit.
inline std::int32_t QuitState = 0;

// The owner's details (settings, empty by default), read at start-up.
inline std::string OwnerCompany;
inline std::string OwnerName;
inline std::string OwnerEmail;
inline std::string OwnerPhone;

// The user's date patterns ("dd.mm.yyyy" and the like) for the locale's
// day-month-year order; empty until the start-up sets them.
inline std::string DateFormatDayMonth;
inline std::string DateFormatShort;
inline std::string DateFormatLong;
inline std::string DateFormatMonthYear;
inline std::string DateFormatYear;

}  // namespace vexor
