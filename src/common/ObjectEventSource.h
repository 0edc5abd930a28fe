// The three listener lists of an event source and their delivery.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/EventHandler.h"

namespace vexor {

// Lists of groups 1, 2 and 4, in that order. Slots hold their handlers
// weakly; a slot whose handler was removed or destroyed is empty and is
// reused by the next registration in its list.
struct EventListenerLists {
  struct Slot {
    std::weak_ptr<const void> handler;
    // Registrations made after a delivery started are not served by it.
    std::uint64_t registration = 0;
  };
  std::array<std::vector<Slot>, 3> lists;
  std::uint64_t registrations = 0;
  // Set when the owning source is destroyed during a delivery: the walk stops.
  bool sourceGone = false;
};

// Registers the handler once in each list whose bit is set in eventGroup.
void AddEventListener(EventListenerLists& lists, const EventHandler& handler, std::uint8_t eventGroup);

// Removes one registration: the first slot holding the handler, in the first
// group of the order 1, 2, 4 whose bit is set and which holds it.
void RemoveEventListener(EventListenerLists& lists, const EventHandler& handler, std::uint8_t eventGroup);

// Delivers one event synchronously, in slot order, to the group of its code;
// -1 reaches every handler once; codes outside -1 to 9 are dropped.
void DispatchListenerEvent(ObjectEventSource& objSource, EventListenerLists& lists, std::int32_t lngEvent,
                           const EventArgs& eventArgs = {});

// Base of every event source (units, facilities, report and export sources);
// it hands itself to its listeners as objSource.
class ObjectEventSource {
 public:
  ObjectEventSource();
  virtual ~ObjectEventSource();
  ObjectEventSource(const ObjectEventSource&) = delete;
  ObjectEventSource& operator=(const ObjectEventSource&) = delete;

  void EventHandlerAdd(const EventHandler& handler, std::uint8_t eventGroup);
  void EventHandlerRemove(const EventHandler& handler, std::uint8_t eventGroup);

  // A handler may destroy this source from inside its event: the delivery
  // then stops without touching it again.
  void DispatchListenerEvent(std::int32_t lngEvent, const EventArgs& eventArgs = {});

 private:
  std::shared_ptr<EventListenerLists> lists_;
};

}  // namespace vexor
