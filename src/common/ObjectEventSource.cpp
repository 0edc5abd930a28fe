// The three listener lists of an event source and their delivery.
#include "common/ObjectEventSource.h"

#include <algorithm>

namespace vexor {

namespace {

constexpr std::array<std::uint8_t, 3> kGroupBits = {EventGroupConnection, EventGroupData, EventGroupUnit};

// Index of the list that receives a code, or -1 for codes outside the groups.
int ListOfCode(std::int32_t code) {
  switch (code) {
    case 1:
    case 2:
    case 3: return 0;
    case 6:
    case 7:
    case 8:
    case 9: return 1;
    case 0:
    case 4:
    case 5: return 2;
    default: return -1;
  }
}

}  // namespace

void AddEventListener(EventListenerLists& lists, const EventHandler& handler, std::uint8_t eventGroup) {
  for (std::size_t i = 0; i < kGroupBits.size(); ++i) {
    if (!(eventGroup & kGroupBits[i])) continue;
    auto& list = lists.lists[i];
    auto slot = std::find_if(list.begin(), list.end(), [](const auto& s) { return s.handler.expired(); });
    if (slot == list.end()) slot = list.insert(list.end(), EventListenerLists::Slot{});
    slot->handler = handler.target_;
    slot->registration = ++lists.registrations;
  }
}

void RemoveEventListener(EventListenerLists& lists, const EventHandler& handler, std::uint8_t eventGroup) {
  for (std::size_t i = 0; i < kGroupBits.size(); ++i) {
    if (!(eventGroup & kGroupBits[i])) continue;
    for (auto& slot : lists.lists[i]) {
      if (slot.handler.lock() == handler.target_) {
        slot.handler.reset();
        return;
      }
    }
  }
}

void DispatchListenerEvent(ObjectEventSource& objSource, EventListenerLists& lists, std::int32_t lngEvent,
                           const EventArgs& eventArgs) {
  const int only = ListOfCode(lngEvent);
  if (only < 0 && lngEvent != ObjectEventCode::Terminate) return;
  const std::uint64_t newest = lists.registrations;
  std::vector<const void*> served;
  for (int i = 0; i < 3; ++i) {
    if (only >= 0 && i != only) continue;
    auto& list = lists.lists[static_cast<std::size_t>(i)];
    // Handlers may add or remove slots while this runs: index afresh each time.
    const std::size_t end = list.size();
    for (std::size_t k = 0; k < end && !lists.sourceGone; ++k) {
      if (list[k].registration > newest) continue;
      auto target = list[k].handler.lock();
      if (!target) continue;
      if (only < 0) {
        // -1 reaches a handler once, though two registrations in the first list are both served.
        if (i > 0 && std::find(served.begin(), served.end(), target.get()) != served.end()) continue;
        served.push_back(target.get());
      }
      EventHandler::Deliver(target, objSource, lngEvent, eventArgs);
    }
  }
}

ObjectEventSource::ObjectEventSource() : lists_(std::make_shared<EventListenerLists>()) {}

ObjectEventSource::~ObjectEventSource() { lists_->sourceGone = true; }

void ObjectEventSource::EventHandlerAdd(const EventHandler& handler, std::uint8_t eventGroup) {
  AddEventListener(*lists_, handler, eventGroup);
}

void ObjectEventSource::EventHandlerRemove(const EventHandler& handler, std::uint8_t eventGroup) {
  RemoveEventListener(*lists_, handler, eventGroup);
}

void ObjectEventSource::DispatchListenerEvent(std::int32_t lngEvent, const EventArgs& eventArgs) {
  auto keep = lists_;  // outlives this source if a handler destroys it
  vexor::DispatchListenerEvent(*this, *keep, lngEvent, eventArgs);
}

}  // namespace vexor
