/*
 * Measures text through the device's meter and shortens what is too wide by trying ever smaller
 * pieces until one fits beside the ellipsis. Widths are compared unrounded, apart from the
 * ellipsis room.
 */
#include "reports/moduleReport.h"

#include <cmath>
#include <vector>

#include "common/LocaleFormat.h"

namespace vexor {

TextExtent MeasureText(const ReportTextMeter& device, std::string_view FontName, std::string_view Text,
                       std::int32_t FontSize, bool FontBold) {
  const ReportTextSize s = device.Measure(FontName, FontSize, FontBold, Text);
  return {static_cast<std::int32_t>(std::nearbyint(s.Height)), static_cast<std::int32_t>(std::nearbyint(s.Width))};
}

std::string FitTextToWidth(const ReportTextMeter& device, std::string_view FontName, std::string_view Text,
                           std::int32_t MaxWidth, std::int32_t FontSize, bool FontBold, std::int32_t Mode) {
  const auto width = [&](std::string_view t) { return device.Measure(FontName, FontSize, FontBold, t).Width; };
  const bool printer = device.IsPrinter();
  const std::string_view reserved = printer ? " ... " : " ...";
  const std::string_view before = printer ? " ... " : "... ";
  const std::string_view after = printer ? " ... " : " ...";
  // With MaxWidth 1000 and an ellipsis 200 wide, a kept piece may take 800.
  const double limit = static_cast<double>(MaxWidth) - std::nearbyint(width(reserved));
  // Compared with the full width, since a text left whole needs no ellipsis room.
  if (width(Text) <= static_cast<double>(MaxWidth)) return std::string(Text);

  const std::vector<std::string_view> chars = Utf8Chars(Text);
  // Spans whole characters by pointer, which relies on the views in chars lying one after another
  // in Text.
  const auto joined = [&](std::size_t from, std::size_t to) {
    if (from >= to) return std::string_view();
    const char* start = chars[from].data();
    return std::string_view(start, static_cast<std::size_t>(chars[to - 1].data() + chars[to - 1].size() - start));
  };
  const std::size_t length = chars.size();
  if (Mode == 0) {
    for (std::size_t n = length; n >= 1; --n) {
      const std::string_view piece = joined(length - n, length);
      if (width(piece) <= limit) return std::string(before) + std::string(piece);
    }
    // No piece fitted: the last character is returned without an ellipsis, even if it is wider
    // than MaxWidth.
    return length ? std::string(chars.back()) : std::string();
  }
  if (Mode == 1) {
    // Starts one character short, as the whole text is already too wide; the last try, n = 0,
    // leaves the ellipsis alone.
    for (std::size_t n = length; n-- > 0;) {
      const std::string_view piece = joined(0, n);
      if (width(piece) <= limit) return std::string(piece) + std::string(after);
    }
    return {};
  }
  return {};
}

}  // namespace vexor
