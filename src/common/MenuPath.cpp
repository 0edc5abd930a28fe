/*
 * Turns dotted text into numbers part by part, keeping a bad part's place with -1: "1.x.3" gives
 * 1, -1, 3.
 */
#include "common/MenuPath.h"

namespace vexor {

std::vector<std::int32_t> SplitMenuPath(const std::string& path) {
  std::vector<std::int32_t> parts;
  std::size_t start = 0;
  while (parts.size() < kMenuPathParts) {
    const std::size_t dot = path.find('.', start);
    const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Nine digits at most keep the value within 32 bits; an empty path still yields one part, -1.
    std::int32_t value = part.empty() || part.size() > 9 ? -1 : 0;
    for (char c : part) {
      if (value < 0) break;
      if (c < '0' || c > '9') {
        value = -1;
        break;
      }
      value = value * 10 + (c - '0');
    }
    parts.push_back(value);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace vexor
