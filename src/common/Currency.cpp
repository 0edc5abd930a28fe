#include "common/Currency.h"

#include <cmath>

#include "common/LocaleFormat.h"

namespace vexor {

std::optional<Currency> Currency::FromDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Both bounds are powers of two, exact as doubles: 2^63 itself is out.
  constexpr double kLimit = 9223372036854775808.0;
  const double scaled = std::nearbyint(value * static_cast<double>(kScale));
  if (!(scaled >= -kLimit && scaled < kLimit)) return std::nullopt;
  return Currency(static_cast<std::int64_t>(scaled));
}

std::string FormatCurrency(const OptionalCurrency& amount, std::string_view pattern, const LocaleInfo& locale) {
  if (!amount) return "-";
  return FormatNumberPattern(amount->ToDouble(), pattern, locale);
}

}  // namespace vexor
