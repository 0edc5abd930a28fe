// What the core needs of the user's locale, handed in from the GUI edge
// (QLocale::system()) so that the core stays free of Qt.
#pragma once

#include <array>
#include <string>

namespace vexor {

enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

struct LocaleInfo {
  std::string decimalSeparator = ",";
  std::string thousandsSeparator = ".";
  std::string dateSeparator = "/";
  std::string timeSeparator = ":";
  DateOrder dateOrder = DateOrder::DayMonthYear;
  std::array<std::string, 12> monthNames{};
  std::array<std::string, 12> monthAbbrev{};
  std::array<std::string, 7> dayNames{};  // Sunday first
  std::array<std::string, 7> dayAbbrev{};
};

// Brazilian Portuguese, the locale tests pin.
LocaleInfo PtBrLocale();

// The locale in force; pt-BR until the GUI edge sets the user's.
const LocaleInfo& CurrentLocale();
void SetCurrentLocale(const LocaleInfo& locale);

}  // namespace vexor
