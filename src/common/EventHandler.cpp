// A listener for the events that units, facilities and other sources raise.
#include "common/EventHandler.h"

#include <utility>

namespace vexor {

EventHandler::EventHandler(ObjectEvent onEvent) : target_(std::make_shared<Target>(Target{std::move(onEvent)})) {}

void EventHandler::SetObjectEvent(ObjectEvent onEvent) { target_->onEvent = std::move(onEvent); }

void EventHandler::RaiseObjectEvent(ObjectEventSource& objSource, std::int32_t lngEvent,
                                    const EventArgs& eventArgs) const {
  Deliver(target_, objSource, lngEvent, eventArgs);
}

void EventHandler::Deliver(const std::shared_ptr<const void>& target, ObjectEventSource& objSource,
                           std::int32_t lngEvent, const EventArgs& eventArgs) {
  // The caller's shared_ptr keeps the function alive even if the handler is
  // destroyed by its own event; copying it guards against it being replaced.
  auto onEvent = static_cast<const Target*>(target.get())->onEvent;
  if (onEvent) onEvent(objSource, lngEvent, eventArgs);
}

}  // namespace vexor
