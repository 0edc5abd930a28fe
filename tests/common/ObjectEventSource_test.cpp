/*
 * Exercises the adding, removing and calling of event handlers. A handler is added to a source
 * under a mask of groups; a dispatched code then goes to the list of one group, or for -1 to the
 * connection, data and unit lists in turn. Handlers made by a Recorder append their name and the
 * code to one log, so comparing that log checks both who was called and in which order. Two later
 * tests change the lists, or destroy handlers and the source, while a delivery is still running.
 */
#include "common/ObjectEventSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexor {
namespace {

// Records which named handler got which code, in delivery order.
struct Recorder {
  std::vector<std::string> log;
  std::unique_ptr<EventHandler> Handler(std::string name) {
    // The callback holds a pointer to this Recorder, which must stay in place for as long as its
    // handlers can be called.
    return std::make_unique<EventHandler>([this, name](ObjectEventSource&, std::int32_t code, const EventArgs&) {
      log.push_back(name + ":" + std::to_string(code));
    });
  }
  // Empties the log while handing it over, so the next check sees just what came after this one.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

TEST(ObjectEvents, CodesGoToTheirGroupAndMinusOneToEveryoneOnce) {
  Recorder r;
  ObjectEventSource src;
  auto c = r.Handler("c"), d = r.Handler("d"), u = r.Handler("u"), all = r.Handler("all");
  src.EventHandlerAdd(*c, EventGroupConnection);
  src.EventHandlerAdd(*d, EventGroupData);
  src.EventHandlerAdd(*u, EventGroupUnit);
  src.EventHandlerAdd(*all, EventGroupConnection | EventGroupData | EventGroupUnit);

  // Codes 1 to 3 belong to the connection group, 6 to 9 to data, and 0, 4 and 5 to unit; -2 and 10
  // reach nobody. For -1 the connection list gives c and all, then data adds d and unit adds u,
  // with all passed over there because it was already served.
  const struct {
    int code;
    Log expected;
  } cases[] = {
      {-2, {}},
      {-1, {"c:-1", "all:-1", "d:-1", "u:-1"}},
      {0, {"u:0", "all:0"}},
      {1, {"c:1", "all:1"}},
      {2, {"c:2", "all:2"}},
      {3, {"c:3", "all:3"}},
      {4, {"u:4", "all:4"}},
      {5, {"u:5", "all:5"}},
      {6, {"d:6", "all:6"}},
      {7, {"d:7", "all:7"}},
      {8, {"d:8", "all:8"}},
      {9, {"d:9", "all:9"}},
      {10, {}},
  };
  for (const auto& tc : cases) {
    src.DispatchListenerEvent(tc.code);
    EXPECT_EQ(r.Take(), tc.expected) << "code " << tc.code;
  }
}

TEST(ObjectEvents, DuplicateRegistrationsAndTerminate) {
  Recorder r;
  ObjectEventSource src;
  auto a = r.Handler("a"), b = r.Handler("b");
  src.EventHandlerAdd(*a, EventGroupConnection);
  src.EventHandlerAdd(*a, EventGroupConnection);
  src.EventHandlerAdd(*b, EventGroupData);
  src.EventHandlerAdd(*b, EventGroupData);
  src.DispatchListenerEvent(ObjectEventCode::ConnProgress);
  EXPECT_EQ(r.Take(), (Log{"a:2", "a:2"}));
  // Both registrations in the first list are served; later lists serve a handler once.
  src.DispatchListenerEvent(ObjectEventCode::Terminate);
  EXPECT_EQ(r.Take(), (Log{"a:-1", "a:-1", "b:-1"}));
}

TEST(ObjectEvents, RemoveTakesOneRegistrationInGroupOrder) {
  Recorder r;
  ObjectEventSource src;
  auto w = r.Handler("w"), other = r.Handler("other");
  src.EventHandlerAdd(*w, EventGroupData | EventGroupUnit);
  src.EventHandlerRemove(*other, 7);  // not registered: nothing happens

  // The mask names two groups, but one call takes out one registration, the data one, so w still
  // gets code 4 through the unit group.
  src.EventHandlerRemove(*w, EventGroupData | EventGroupUnit);
  src.DispatchListenerEvent(ObjectEventCode::DataStored);
  src.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
  EXPECT_EQ(r.Take(), (Log{"w:4"}));

  src.EventHandlerRemove(*w, EventGroupUnit);
  src.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
  src.DispatchListenerEvent(ObjectEventCode::Terminate);
  EXPECT_EQ(r.Take(), Log{});
}

TEST(ObjectEvents, EmptiedSlotsAreReusedAndDeliveryFollowsSlots) {
  Recorder r;
  ObjectEventSource src;
  auto a = r.Handler("a"), b = r.Handler("b"), c = r.Handler("c"), d = r.Handler("d"), e = r.Handler("e");
  for (auto* h : {a.get(), b.get(), c.get()}) src.EventHandlerAdd(*h, EventGroupConnection);
  src.EventHandlerRemove(*b, EventGroupConnection);
  src.EventHandlerAdd(*d, EventGroupConnection);  // takes b's slot
  a.reset();                                      // a destroyed: its slot is empty too
  src.EventHandlerAdd(*e, EventGroupConnection);
  // The slots were a, b, c; d now fills the second and e the first, so both are called before the
  // older c.
  src.DispatchListenerEvent(ObjectEventCode::ConnStatusChanged);
  EXPECT_EQ(r.Take(), (Log{"e:1", "d:1", "c:1"}));
}

TEST(ObjectEvents, DestroyedHandlerIsNeverCalled) {
  Recorder r;
  ObjectEventSource src;
  auto a = r.Handler("a");
  src.EventHandlerAdd(*a, 7);
  a.reset();
  for (int code = -1; code <= 9; ++code) src.DispatchListenerEvent(code);
  EXPECT_EQ(r.Take(), Log{});
}

TEST(ObjectEvents, ChangesDuringDeliveryTakeEffectSafely) {
  Recorder r;
  ObjectEventSource src;
  auto first = r.Handler("first"), victim = r.Handler("victim"), gone = r.Handler("gone");
  auto late = r.Handler("late"), reused = r.Handler("reused");
  // The slots start as first, mutator, victim, gone. late is added while all four are taken and
  // lands fifth; were the removal done first, late would take victim's slot and the order checked
  // below would change.
  EventHandler mutator([&](ObjectEventSource& s, std::int32_t code, const EventArgs&) {
    r.log.push_back("mutator:" + std::to_string(code));
    if (code != 1) return;
    s.EventHandlerAdd(*late, EventGroupConnection);       // grows the list: not visited now
    s.EventHandlerRemove(*victim, EventGroupConnection);  // ahead of the walk: skipped
    gone.reset();                                         // destroyed ahead of the walk: skipped
    s.EventHandlerAdd(*reused, EventGroupConnection);     // takes victim's slot ahead: not visited now
  });
  src.EventHandlerAdd(*first, EventGroupConnection);
  src.EventHandlerAdd(mutator, EventGroupConnection);
  src.EventHandlerAdd(*victim, EventGroupConnection);
  src.EventHandlerAdd(*gone, EventGroupConnection);

  src.DispatchListenerEvent(1);
  EXPECT_EQ(r.Take(), (Log{"first:1", "mutator:1"}));
  // The mutator returns early for code 2, so this pass shows the settled slots: reused third, the
  // fourth empty, late fifth.
  src.DispatchListenerEvent(2);
  EXPECT_EQ(r.Take(), (Log{"first:2", "mutator:2", "reused:2", "late:2"}));
}

TEST(ObjectEvents, HandlerMayDestroyItselfOrTheSource) {
  auto src = std::make_unique<ObjectEventSource>();
  std::vector<std::string> log;
  auto self = std::make_unique<EventHandler>();
  self->SetObjectEvent([&](ObjectEventSource&, std::int32_t, const EventArgs&) {
    // The lambda still uses its captured log after this reset, so the callable has to outlive its
    // handler until the call returns.
    self.reset();
    log.push_back("self");
  });
  // killer and after outlive the source, so their destructors run with no source left to detach
  // from.
  EventHandler killer([&](ObjectEventSource&, std::int32_t, const EventArgs&) {
    src.reset();
    log.push_back("killer");
  });
  EventHandler after([&](ObjectEventSource&, std::int32_t, const EventArgs&) { log.push_back("after"); });
  src->EventHandlerAdd(*self, EventGroupUnit);
  src->EventHandlerAdd(killer, EventGroupUnit);
  src->EventHandlerAdd(after, EventGroupUnit);
  // self vanishes in mid-walk and killer still gets its turn; once killer has destroyed the
  // source, the walk must end without touching its lists, so after is not called.
  src->DispatchListenerEvent(ObjectEventCode::Terminate);
  EXPECT_EQ(log, (Log{"self", "killer"}));
  EXPECT_EQ(self, nullptr);
}

TEST(ObjectEvents, SourceAndArgumentsReachTheHandler) {
  ObjectEventSource src;
  ObjectEventSource* seen = nullptr;
  EventArgs got;
  EventHandler h([&](ObjectEventSource& s, std::int32_t, const EventArgs& args) {
    seen = &s;
    // Copied, because the pair passed to the dispatch below is a temporary that is gone when the
    // checks run.
    got = args;
  });
  src.EventHandlerAdd(h, EventGroupUnit);
  src.DispatchListenerEvent(ObjectEventCode::IdMismatch, TextPair{"00001234", "00005678"});
  EXPECT_EQ(seen, &src);
  ASSERT_TRUE(std::holds_alternative<TextPair>(got));
  EXPECT_EQ(std::get<TextPair>(got)[1], "00005678");

  // RaiseObjectEvent alone hands the same three arguments on.
  h.RaiseObjectEvent(src, ObjectEventCode::BillingStored, DatePair{44000.0, 0.0});
  EXPECT_EQ(std::get<DatePair>(got)[0], 44000.0);
}

}  // namespace
}  // namespace vexor
