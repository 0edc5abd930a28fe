// What the system settings window and the proxy dialogs read and write,
// without a window: the copies taken at load, the checks of the entries and
// the save in its order. The windows only bind these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/AppSettings.h"

namespace vexor {

// The proxy values the proxy settings dialog edits.
struct ProxyCopies {
  bool Enabled = false;
  std::string IP;
  std::int32_t Port = 8080;
  std::string UserName;
  std::string Password;
  std::string Domain;
  std::string Workstation;
};

// A port entry: whole numbers 1 to 65535 only.
std::optional<std::int32_t> ProxyPortFrom(std::string_view text);
// "Pausa (min)": whole minutes 1 to 1440; "Timeout (s)": 60 to 3600 seconds.
std::optional<std::int32_t> UpdateIntervalFrom(std::string_view text);
std::optional<std::int32_t> ServerTimeoutFrom(std::string_view text);

struct SetupApplicationValues {
  // Server panel.
  bool HTTPServerEnabled = true;
  bool HTTPServerAbsoluteURL = false;
  bool ProxyServerAutoTrack = true;
  std::int32_t HTTPServerTimeout = 60;
  std::int32_t HTTPServerUpdateInterval = 5;
  ProxyCopies Proxy;
  // Set once the proxy dialog confirmed another password: only then is the
  // secret store written.
  bool PasswordChanged = false;

  // Start-up panel. OwnStartEntry: the autostart entry runs this program
  // (an entry of another program is never touched).
  bool StartWithSystem = false;
  bool StartHidden = false;
  bool OwnStartEntry = false;
  bool ForeignStartEntry = false;
  bool NormalQuitEnabled = true;

  // Automatic-update panel.
  bool AutoUpdateEnabled = true;
  bool AutoUpdateWithoutAsking = true;  // "AutoUpdateNotifyUser" not "True"
  std::string DeclinedVersion = "0.0.0";
  bool KeepDeclinedVersion = true;
  // The running version is newer than the declined one: nothing to keep.
  bool DeclinedVersionDisabled = false;
};

// The window's copies: the program-wide settings, the autostart entry and
// the update values of the settings store. Changes nothing.
SetupApplicationValues LoadSetupApplication(const AppSettingsValues& settings, const std::string& programPath,
                                            std::string_view runningVersion);

// Writes the values in the window's order. The server address is not
// written; the password goes to the secret store only when it was changed.
// False when any write failed (the rest are still made).
bool SaveSetupApplication(const SetupApplicationValues& values, const std::string& programPath);

}  // namespace vexor
