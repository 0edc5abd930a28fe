/*
 * Turns the window's client size into the report panel's size and remembers it, so that a repeated
 * size gives nothing.
 */
#include "facility/ui/FacilityWindowLayout.h"

#include <algorithm>

namespace vexor {

std::optional<FacilityReportsSize> FacilityWindowLayout::Arrange(std::int32_t clientWidthPx,
                                                                 std::int32_t clientHeightPx) {
  const std::int32_t w = std::max(clientWidthPx * 15, kFacilityMinClientWidth);
  const std::int32_t h = std::max(clientHeightPx * 15, kFacilityMinClientHeight);
  // Compared after the minimum is applied: widths of 400 and 500 pixels both count as 8130 twips.
  if (w == lastWidth_ && h == lastHeight_) return std::nullopt;
  lastWidth_ = w;
  lastHeight_ = h;
  reports_ = {w - kFacilityReportsLeft - 45, h - kFacilityReportsTop - 45};
  return reports_;
}

}  // namespace vexor
