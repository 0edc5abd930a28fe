/*
 * Gives a 31-bit millisecond count from a replaceable function or, while that is empty, from the
 * steady clock.
 */
#include "common/Tick.h"

#include <chrono>
#include <utility>

namespace vexor {
namespace {

// A function-local static is built on first use, so even static initialisers may call this.
std::function<std::uint32_t()>& Source() {
  static std::function<std::uint32_t()> source;
  return source;
}

}  // namespace

std::uint32_t TickCount() {
  if (const auto& s = Source()) return s() & kTickMask;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  return static_cast<std::uint32_t>(ms) & kTickMask;
}

void SetTickSource(std::function<std::uint32_t()> source) { Source() = std::move(source); }

}  // namespace vexor
