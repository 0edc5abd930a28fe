/*
 * Sizes text by character count: three characters at 10 points and scale 1 measure 337.5 wide and
 * 243.75 high.
 */
#include "reports/ReportTextMeter.h"

#include "common/LocaleFormat.h"

namespace vexor {

ReportTextSize FixedReportTextMeter::Measure(std::string_view, double points, bool, std::string_view text) const {
  const double chars = static_cast<double>(Utf8Chars(text).size());
  return {points * 1.625 * 15.0 * scale_, chars * points * 0.75 * 15.0 * scale_};
}

}  // namespace vexor
