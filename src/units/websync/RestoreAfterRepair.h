// What a unit's web session does when its file was repaired with a loss
// while the program ran.
#pragma once

#include <string>

#include "units/websync/WebSyncSession.h"

namespace vexor::webrows {

// Whatever the session had pending was decided on the file before the loss:
// it starts over as the restore the file now owes (generalLost: the general
// settings come back too), and the sync and start dates of the kinds from 1
// on are zeroed, as the rebuild of the marks zeroed them in the file.
void RestartAfterRepair(const std::string& path, const std::string& unitId, websync::WebSession& session,
                        bool restoreOwed, bool generalLost);

}  // namespace vexor::webrows
