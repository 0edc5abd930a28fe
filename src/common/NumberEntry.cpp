/*
 * Detects typed text without any digit and words its refusal.
 */
#include "common/NumberEntry.h"

#include <algorithm>

namespace vexor {

bool HoldsNoNumber(const std::string& text) {
  const bool blank = std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
  // Empty text counts as blank, and one digit anywhere is enough: "a1" is not refused here.
  return !blank && std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string NotANumberMessage(const std::string& typed) {
  return "\"" + typed + "\" não é um número. O valor anterior foi mantido.";
}

}  // namespace vexor
