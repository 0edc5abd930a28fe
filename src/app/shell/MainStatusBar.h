// What the main window's status bar and its server menu show, decided from
// the web session's state without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vexor {

struct WebStatusState {
  bool ServerEnabled = false;
  // 0 next access and operations, 1 performance.
  std::int32_t StatusMode = 0;
  // The web operation under way (0 or the idle code: none).
  std::int32_t Operation = 0;
  std::int32_t Countdown = 0;
  std::string Message;
  double Requests = 0;
  std::int32_t Errors = 0;
};

// The web field: the server's and the operation's pictures (an empty key
// shows none) and the text; without a text the field keeps what it shows.
struct WebStatusView {
  std::string Server;
  std::string Operation;
  std::optional<std::string> Text;
  bool operator==(const WebStatusView&) const = default;
};
WebStatusView WebStatusFor(const WebStatusState& state);

// The server menu's items as it opens: the first item's caption, whether the
// items that need the server are enabled, which of the two field modes is
// checked, and the last item's caption.
struct ServerMenuView {
  std::string Toggle;
  bool ServerItemsEnabled = false;
  bool PerformanceChecked = false;
  std::string Last;
  bool operator==(const ServerMenuView&) const = default;
};
ServerMenuView ServerMenuFor(bool serverEnabled, std::int32_t statusMode);

}  // namespace vexor
