// One drawing item of a report's display list.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <variant>

namespace vexor {

// A computed position or size as the report's whole twips: halves to the even
// neighbour, NaN gives 0 and values beyond 32 bits are clamped.
inline std::int32_t ReportCoordinate(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  const double r = std::nearbyint(value);
  if (r <= lo) return std::numeric_limits<std::int32_t>::min();
  if (r >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

// A picture that a source hands to a report: kept with its item, never
// drawn by the report readers of this program.
class ReportPicture {
 public:
  virtual ~ReportPicture() = default;
};

struct ReportTextItem {
  std::string Text;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::string FontName;
  std::int32_t FontSize = 0;
  std::int32_t FontColor = 0;
  bool FontBold = false;
  bool FontItalic = false;
  bool operator==(const ReportTextItem&) const = default;
};

// A straight line, or with Bar the rectangle the two points span (filled
// with LineColor when Filled).
struct ReportLineItem {
  std::int32_t X1 = 0;
  std::int32_t Y1 = 0;
  std::int32_t X2 = 0;
  std::int32_t Y2 = 0;
  std::int32_t LineColor = 0;
  bool Bar = false;
  bool Filled = false;
  bool operator==(const ReportLineItem&) const = default;
};

struct ReportPageBreakItem {
  bool operator==(const ReportPageBreakItem&) const = default;
};

struct ReportPictureItem {
  std::shared_ptr<const ReportPicture> Picture;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  bool operator==(const ReportPictureItem&) const = default;
};

namespace ReportItemType {
inline constexpr std::int32_t Empty = -1;
inline constexpr std::int32_t Text = 0;
inline constexpr std::int32_t Line = 1;
inline constexpr std::int32_t PageBreak = 2;
inline constexpr std::int32_t Picture = 4;
}  // namespace ReportItemType

// The empty item (Type -1) when default-made.
class ReportItem {
 public:
  using Value = std::variant<std::monostate, ReportTextItem, ReportLineItem, ReportPageBreakItem, ReportPictureItem>;

  ReportItem() = default;
  ReportItem(Value value) : value_(std::move(value)) {}  // NOLINT: an item is its value

  // -1, 0, 1, 2 or 4.
  std::int32_t Type() const;

  // The typed value, or null when the item is of another type.
  const ReportTextItem* Text() const { return std::get_if<ReportTextItem>(&value_); }
  const ReportLineItem* Line() const { return std::get_if<ReportLineItem>(&value_); }
  const ReportPictureItem* Picture() const { return std::get_if<ReportPictureItem>(&value_); }
  const Value& value() const { return value_; }

  bool operator==(const ReportItem&) const = default;

 private:
  Value value_;
};

}  // namespace vexor
