// Counting what a unit's log says: a refusal is named once per period, so
// the count of its lines is what a test checks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexor::test {

// How many lines of the log contain the text.
inline std::ptrdiff_t LinesSaying(const std::vector<std::string>& log, std::string_view text) {
  return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace vexor::test
