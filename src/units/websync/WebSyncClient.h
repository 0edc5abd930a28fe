// What a unit does alike as a client of the web manager on its own page: its
// log lines, the server address it takes, the server's current values it
// takes and the user and connection fields it takes from received settings.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "units/websync/WebSyncSettings.h"

namespace vexor {

struct WebManagerContext;
class cConnPars;

namespace websync {

// To the manager's log when it has one, to the program log otherwise.
void LogLine(const WebManagerContext* context, const std::string& text);

// Takes offered as the unit's server address (url) when it is on the
// configured server's scheme and host; otherwise clears url and gives false.
[[nodiscard]] bool TakeServerUrl(const WebManagerContext* context, const std::string& offered, std::string& url);

// Whether a unit takes the current values of a batch record dated held
// (nothing: a record not read whole): only a unit fed by the server, and only
// values not older than those it holds (heldDate); anything else is logged.
[[nodiscard]] bool ServerValuesTaken(std::optional<double> held, bool webFed, double heldDate,
                                     const std::function<void(const std::string& line)>& log);

// The user fields of received settings, each where accepted passes its column.
void TakeUserSettings(const SettingsHead& received, const std::function<bool(const char* column)>& accepted,
                      std::string& company, std::string& name, std::string& email, std::string& phone);

// The connection fields of received settings into the unit's parameters:
// address, port, phone and schedule only where accepted passes their column;
// baud rate, delay and time-out always.
void TakeConnSettings(const SettingsHead& received, const std::function<bool(const char* column)>& accepted,
                      cConnPars& pars);

}  // namespace websync
}  // namespace vexor
