// What the files of the facility page model share: the trees' root keys and
// the member codes.
#pragma once

#include <cstdint>
#include <string>

#include "common/LocaleFormat.h"

namespace vexor::facility_page {

inline constexpr const char* kFractionPattern = "#,###,##0.00######";
inline constexpr const char* kRoot = "Facilities";
inline constexpr const char* kMembersRoot = "Facility";
// Relations of a move's target beside TreeNext, TreePrevious and TreeChild.
inline constexpr std::int32_t kFirstChild = 5;

inline std::string Digits(std::int64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  return text.size() >= width ? text : std::string(width - text.size(), '0') + text;
}

// Dates are shown day first, so read day first whatever the user's order.
inline LocaleInfo DayFirst() {
  LocaleInfo locale = CurrentLocale();
  locale.dateOrder = DateOrder::DayMonthYear;
  return locale;
}

inline bool IsGroupKey(const std::string& key) { return key.rfind("Group-", 0) == 0; }

}  // namespace vexor::facility_page
