// What a unit does alike as a client of the web manager on its own page: its
// log lines, the server address it takes and the connection fields it takes
// from received settings.
#pragma once

#include <functional>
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

// The connection fields of received settings into the unit's parameters:
// address, port, phone and schedule only where accepted passes their column;
// baud rate, delay and time-out always.
void TakeConnSettings(const SettingsHead& received, const std::function<bool(const char* column)>& accepted,
                      cConnPars& pars);

}  // namespace websync
}  // namespace vexor
