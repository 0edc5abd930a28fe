// A line that never stops sending: a pattern repeated without end, arriving
// in chunks and collected as a transport collects an answer, within its
// length bound. The unit must be done with it by the bound: called as at a
// time-out there, it may not ask for more.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/AnswerBound.h"

namespace fuzz {

struct UnitAnswer {
  std::int32_t ExtraBytes = 0;
  bool Error = false;
};

// process(held, timeout) is the unit's answer handling. Returns the bytes
// held when the exchange ended; traps when the bound does not end it.
template <class Process>
std::size_t EndlessAnswer(std::string_view pattern, std::size_t chunk, std::int32_t expected,
                          std::int32_t declaredLimit, Process process) {
  if (pattern.empty() || chunk == 0) return 0;
  vexor::AnswerBound bound(std::max(expected, 1), declaredLimit);
  std::string held;
  std::size_t at = 0;
  for (;;) {
    const std::size_t take = std::min(chunk, bound.Room(held.size()));
    for (std::size_t i = 0; i < take; ++i, at = (at + 1) % pattern.size()) held.push_back(pattern[at]);
    if (held.size() < static_cast<std::size_t>(bound.Expected())) continue;
    UnitAnswer r = process(std::string_view(held), false);
    if (r.ExtraBytes <= 0 || r.Error) break;
    if (bound.Extend(r.ExtraBytes, held.size())) continue;
    r = process(std::string_view(held), true);
    if (r.ExtraBytes > 0 && !r.Error) __builtin_trap();
    break;
  }
  if (held.size() > static_cast<std::size_t>(bound.Limit())) __builtin_trap();
  return held.size();
}

}  // namespace fuzz
