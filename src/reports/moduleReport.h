// Measuring and shortening report texts on the device a report is laid out
// for, in the report's own face.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reports/ReportTextMeter.h"

namespace vexor {

struct TextExtent {
  std::int32_t Height = 0;
  std::int32_t Width = 0;
  bool operator==(const TextExtent&) const = default;
};

// Height and width rounded to whole units (halves to even).
TextExtent MeasureText(const ReportTextMeter& device, std::string_view FontName, std::string_view Text,
                       std::int32_t FontSize, bool FontBold);

// The text when it fits into MaxWidth, else a shortened copy with an
// ellipsis: Mode 0 keeps the end, 1 the beginning; any other mode gives the
// empty text. Characters are whole UTF-8 characters.
std::string FitTextToWidth(const ReportTextMeter& device, std::string_view FontName, std::string_view Text,
                           std::int32_t MaxWidth, std::int32_t FontSize, bool FontBold, std::int32_t Mode);

}  // namespace vexor
