// Reading conversions of database values.
#include "platform/DaoValue.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vexor {

namespace {

// A number written in a text ("12", " -3.5 ", "1e3"); nullopt otherwise.
bool ParseNumber(std::string_view s, double& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.empty()) return false;
  // from_chars accepts a minus sign but not a plus.
  if (s.front() == '+') s.remove_prefix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  // Trailing characters make it fail, as in "12 kg", but out may already hold 12 by then. Callers
  // must ignore out when the result is false.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::int64_t RoundToInt64(double d) {
  if (!std::isfinite(d)) return 0;
  const double r = std::nearbyint(d);  // half to even under the default rounding mode
  // The bound is 2^63. The largest int64, 2^63 - 1, has no exact double, and casting 2^63 or more
  // is undefined, so such values stop at the limit.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

}  // namespace

bool DaoParseNumber(std::string_view s, double& out) { return ParseNumber(s, out); }

std::int64_t DaoValue::AsInt64() const {
  switch (kind()) {
    case Kind::Integer: return std::get<std::int64_t>(v_);
    case Kind::Real: return RoundToInt64(std::get<double>(v_));
    case Kind::Text: {
      double d = 0;
      // Texts pass through a double: "2.5" gives 2, and whole numbers above 2^53 may lose their
      // last digits. A text that is no number gives 0.
      return ParseNumber(std::get<Text>(v_).s, d) ? RoundToInt64(d) : 0;
    }
    default: return 0;
  }
}

double DaoValue::AsDouble() const {
  switch (kind()) {
    case Kind::Integer: return static_cast<double>(std::get<std::int64_t>(v_));
    case Kind::Real: return std::get<double>(v_);
    case Kind::Text: {
      double d = 0;
      return ParseNumber(std::get<Text>(v_).s, d) ? d : 0.0;
    }
    default: return 0.0;
  }
}

bool DaoValue::AsBool() const {
  switch (kind()) {
    case Kind::Integer: return std::get<std::int64_t>(v_) != 0;
    case Kind::Real: return std::get<double>(v_) != 0.0;
    // Only a text holding a nonzero number is true. The word "true" reads as false here, although
    // DaoCoerceInto accepts it for a Boolean field.
    case Kind::Text: return AsDouble() != 0.0;
    default: return false;
  }
}

std::string DaoValue::AsText() const {
  switch (kind()) {
    case Kind::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Kind::Real: {
      // 15 significant digits, "." as the point whatever the C locale says.
      char buf[40];
      // Fifteen digits hide binary noise, so 0.1 + 0.2 reads "0.3". The text may not give back the
      // same double; DaoLiteral writes the exact form.
      const auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(v_), std::chars_format::general, 15);
      return std::string(buf, r.ptr);
    }
    case Kind::Text: return std::get<Text>(v_).s;
    case Kind::Binary: return std::get<Bin>(v_).s;
    default: return {};
  }
}

const std::string& DaoValue::AsBytes() const {
  // Shared by all values that are neither text nor bytes, so a reference can be returned in every
  // case. For the other two it points into this value and lasts only until that changes or is
  // destroyed.
  static const std::string empty;
  if (kind() == Kind::Text) return std::get<Text>(v_).s;
  if (kind() == Kind::Binary) return std::get<Bin>(v_).s;
  return empty;
}

}  // namespace vexor
