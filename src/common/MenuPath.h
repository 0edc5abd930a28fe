// The dotted path of a custom menu item ("1.2.3"): where it sits in the menu
// tree the loader builds and the setup window edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexor {

inline constexpr std::size_t kMenuPathParts = 5;

// The dotted path as at most five numbers; -1 for a part that is no number.
std::vector<std::int32_t> SplitMenuPath(const std::string& path);

}  // namespace vexor
