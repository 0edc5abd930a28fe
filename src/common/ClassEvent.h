// A class event of a unit with typed arguments: a listener holds
// its subscription, and dropping it (with the window that owns it) ends the
// listening, so no event reaches a destroyed listener.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace vexor {

template <typename... Args>
class ClassEvent {
 public:
  using Handler = std::function<void(Args...)>;
  using Subscription = std::shared_ptr<Handler>;

  [[nodiscard]] Subscription Subscribe(Handler handler) {
    auto s = std::make_shared<Handler>(std::move(handler));
    std::erase_if(listeners_, [](const std::weak_ptr<Handler>& w) { return w.expired(); });
    listeners_.push_back(s);
    return s;
  }
  // Listeners subscribed meanwhile are not served by this raise.
  void Raise(Args... args) {
    const auto listeners = listeners_;
    for (const auto& w : listeners)
      if (auto h = w.lock()) (*h)(args...);
  }
  [[nodiscard]] std::size_t ListenerCount() const {
    std::size_t n = 0;
    for (const auto& w : listeners_) n += !w.expired();
    return n;
  }

 private:
  std::vector<std::weak_ptr<Handler>> listeners_;
};

}  // namespace vexor
