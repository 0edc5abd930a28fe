// The panels' answer to their source's events.
#include "reports/ui/PanelSourceEvents.h"

#include "common/EventHandler.h"

namespace vexor {

void DispatchPanelSourceEvent(std::int32_t code, const std::function<void()>& periodsChanged,
                              const std::function<void()>& sourceEnded) {
  // At most one callback runs per event, and codes outside these four do nothing. The callback a
  // code selects must be set, because calling an empty std::function throws.
  switch (code) {
    case ObjectEventCode::BillingStored:
    case ObjectEventCode::RecordsStored:
    case ObjectEventCode::BillingSettingsChanged: periodsChanged(); break;
    case ObjectEventCode::Terminate: sourceEnded(); break;
    default: break;
  }
}

}  // namespace vexor
