// A listener for the events that units, facilities and other sources raise.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace vexor {

class ObjectEventSource;
struct EventListenerLists;

// Event codes (`ObjectEventCode`).
namespace ObjectEventCode {
inline constexpr std::int32_t Terminate = -1;
inline constexpr std::int32_t IdMismatch = 0;
inline constexpr std::int32_t ConnStatusChanged = 1;
inline constexpr std::int32_t ConnProgress = 2;
inline constexpr std::int32_t ConnStatsChanged = 3;
inline constexpr std::int32_t SettingsLoaded = 4;
inline constexpr std::int32_t BillingStored = 5;
inline constexpr std::int32_t RecordsStored = 6;
inline constexpr std::int32_t CurrentValuesUpdated = 7;
inline constexpr std::int32_t BillingSettingsChanged = 8;
inline constexpr std::int32_t DataStored = 9;
}  // namespace ObjectEventCode

// Bits of `EventGroup`; a listener may register for several at once.
inline constexpr std::uint8_t EventGroupConnection = 1;  // codes 1, 2, 3
inline constexpr std::uint8_t EventGroupData = 2;        // codes 6, 7, 8, 9
inline constexpr std::uint8_t EventGroupUnit = 4;        // codes 0, 4, 5

// What an event carries: 0 for most codes; a date-time (code 7, as a day
// serial); two date-times (codes 5 and 6); expected and found identification
// texts (code 0).
using DatePair = std::array<double, 2>;
using TextPair = std::array<std::string, 2>;
using EventArgs = std::variant<std::int32_t, double, DatePair, TextPair>;

// Owned by the listening component. Sources hold it weakly, so once the
// handler is destroyed no source can reach it any more; destroying it is the
// way to stop listening everywhere at once.
class EventHandler {
 public:
  using ObjectEvent =
      std::function<void(ObjectEventSource& objSource, std::int32_t lngEvent, const EventArgs& eventArgs)>;

  explicit EventHandler(ObjectEvent onEvent = {});
  EventHandler(const EventHandler&) = delete;
  EventHandler& operator=(const EventHandler&) = delete;

  // Replaces the function that handles `ObjectEvent`.
  void SetObjectEvent(ObjectEvent onEvent);

  void RaiseObjectEvent(ObjectEventSource& objSource, std::int32_t lngEvent, const EventArgs& eventArgs) const;

 private:
  friend void AddEventListener(EventListenerLists&, const EventHandler&, std::uint8_t);
  friend void RemoveEventListener(EventListenerLists&, const EventHandler&, std::uint8_t);
  friend void DispatchListenerEvent(ObjectEventSource&, EventListenerLists&, std::int32_t, const EventArgs&);

  struct Target {
    ObjectEvent onEvent;
  };
  static void Deliver(const std::shared_ptr<const void>& target, ObjectEventSource& objSource, std::int32_t lngEvent,
                      const EventArgs& eventArgs);

  // Its address is the handler's identity in the lists.
  std::shared_ptr<Target> target_;
};

}  // namespace vexor
