// What a number box makes of a typed text that holds no number at all: it
// is refused and the box keeps its value, never read as 0.
#pragma once

#include <string>

namespace vexor {

// Not blank, and without a single digit ("abc", "-", ","): no number.
bool HoldsNoNumber(const std::string& text);

// What the user is told in the window where he typed it.
std::string NotANumberMessage(const std::string& typed);

}  // namespace vexor
