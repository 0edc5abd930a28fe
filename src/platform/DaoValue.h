// One value of a database field: Null, integer, real, text or binary bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vexor {

// What the old engine's Variant carried. Booleans are stored as 1 and 0,
// dates as day serials (Real), Currency as int64 ten-thousandths.
class DaoValue {
 public:
  enum class Kind { Null, Integer, Real, Text, Binary };

  DaoValue() = default;
  DaoValue(bool b) : v_(std::int64_t{b ? 1 : 0}) {}
  DaoValue(int i) : v_(std::int64_t{i}) {}
  DaoValue(unsigned int i) : v_(std::int64_t{i}) {}
  DaoValue(long i) : v_(std::int64_t{i}) {}
  DaoValue(long long i) : v_(std::int64_t{i}) {}
  DaoValue(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
  DaoValue(float d) : v_(static_cast<double>(d)) {}
  DaoValue(double d) : v_(d) {}
  DaoValue(const char* s) : v_(Text{std::string(s)}) {}
  DaoValue(std::string s) : v_(Text{std::move(s)}) {}
  DaoValue(std::string_view s) : v_(Text{std::string(s)}) {}
  static DaoValue Null() { return {}; }
  // Raw bytes for Binary and LongBinary fields.
  static DaoValue FromBytes(std::string bytes) {
    DaoValue v;
    v.v_ = Bin{std::move(bytes)};
    return v;
  }

  // Replace the value in place (no reallocation when the kind stays).
  void SetInteger(std::int64_t i) { v_ = i; }
  void SetReal(double d) { v_ = d; }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNull() const { return kind() == Kind::Null; }
  // The number held, for code that converts every value of a row: null when
  // the value is of another kind.
  const std::int64_t* IfInteger() const { return std::get_if<std::int64_t>(&v_); }
  const double* IfReal() const { return std::get_if<double>(&v_); }

  // Conversions for reading. Null reads as 0, false or "". A real becomes an
  // integer by rounding half to even, as the old engine did; a text becomes
  // a number only when it is one ("12", "-3.5"), else 0.
  std::int64_t AsInt64() const;
  std::int32_t AsInt32() const { return static_cast<std::int32_t>(AsInt64()); }
  std::int16_t AsInt16() const { return static_cast<std::int16_t>(AsInt64()); }
  std::uint8_t AsByte() const { return static_cast<std::uint8_t>(AsInt64()); }
  double AsDouble() const;
  float AsFloat() const { return static_cast<float>(AsDouble()); }
  bool AsBool() const;
  // Day serial of a Date field.
  double AsDate() const { return AsDouble(); }
  // Numbers are written with "." as the decimal point.
  std::string AsText() const;
  // The bytes of a Binary value, or the UTF-8 of a text.
  const std::string& AsBytes() const;

  bool operator==(const DaoValue& o) const { return v_ == o.v_; }

 private:
  struct Text {
    std::string s;
    bool operator==(const Text& o) const { return s == o.s; }
  };
  struct Bin {
    std::string s;
    bool operator==(const Bin& o) const { return s == o.s; }
  };
  friend class DaoValueAccess;
  std::variant<std::monostate, std::int64_t, double, Text, Bin> v_;
};

}  // namespace vexor
