// Money amounts as fixed-point ten-thousandths, the way bills keep them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/LocaleInfo.h"

namespace vexor {

class Currency {
 public:
  static constexpr std::int64_t kScale = 10000;

  constexpr Currency() = default;
  static constexpr Currency FromTenThousandths(std::int64_t value) { return Currency(value); }
  // Rounded to the fourth decimal, halves to even; nothing when the value is
  // not finite or its ten-thousandths do not fit 64 bits (the settings and
  // a price times an energy can pass that range).
  static std::optional<Currency> FromDouble(double value);

  constexpr std::int64_t TenThousandths() const { return value_; }
  double ToDouble() const { return static_cast<double>(value_) / kScale; }
  constexpr bool operator==(const Currency&) const = default;

 private:
  constexpr explicit Currency(std::int64_t value) : value_(value) {}
  std::int64_t value_ = 0;
};

// An amount that may be missing: a double that no Currency holds.
using OptionalCurrency = std::optional<Currency>;

// The amount after a number pattern ("#,##0.00"); "-" when missing.
std::string FormatCurrency(const OptionalCurrency& amount, std::string_view pattern,
                           const LocaleInfo& locale = CurrentLocale());

}  // namespace vexor
