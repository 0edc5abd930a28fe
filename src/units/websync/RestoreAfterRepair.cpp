// A unit's web session after its file was repaired while the program ran.
#include "units/websync/RestoreAfterRepair.h"

#include "units/websync/WebRows.h"

namespace vexor::webrows {

void RestartAfterRepair(const std::string& path, const std::string& unitId, websync::WebSession& session,
                        bool restoreOwed, bool generalLost) {
  if (restoreOwed) {
    if (!LoadRestore(path, unitId, session) || !session.Restore) session.BeginRestore(generalLost);
    session.RestoreGeneral = session.RestoreGeneral || generalLost;
  }
  for (std::size_t kind = 1; kind < session.LocalDates.size(); ++kind) {
    session.LocalDates[kind] = 0;
    session.StartDates[kind] = 0;
  }
}

}  // namespace vexor::webrows
