/*
 * Stateless rules for a scrolled stack of unit rows. The stack's total height gives the scroll
 * range, the range limits the scroll position, and that position shifts the tops of all rows.
 */
#include "facility/ui/OperationStack.h"

#include <algorithm>
#include <cmath>

namespace vexor {

bool HasOperationRow(std::int32_t unitType) { return unitType >= -1 && unitType <= 3; }

std::vector<std::size_t> OperationRowUnits(std::span<const std::int32_t> unitTypes) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < unitTypes.size(); ++i)
    if (HasOperationRow(unitTypes[i])) rows.push_back(i);
  return rows;
}

std::int32_t OperationRowColor(std::size_t row) { return row % 2 == 1 ? kOperationOddRow : kOperationEvenRow; }

OperationViewSize OperationViewFor(std::int32_t clientWidth, std::int32_t clientHeight) {
  return {std::max(clientWidth - kOperationViewLeft - 105, kOperationMinWidth),
          std::max(clientHeight - kOperationViewTop - 105, kOperationMinHeight)};
}

OperationScrollRange OperationScrollFor(std::int32_t stackHeight, std::int32_t viewHeight, double lineHeight) {
  if (viewHeight <= 0 || stackHeight <= viewHeight) return {};
  // A stack of 900 in a view of 600 scrolls up to 300. A line height of 16 gives a step of 18
  // (17.6 rounded), and the step is at least 1 so that the bar always moves.
  return {true, stackHeight - viewHeight, viewHeight,
          std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(1.1 * lineHeight)))};
}

std::int32_t OperationScrollValue(const OperationScrollRange& range, std::int32_t value) {
  return range.Visible ? std::clamp(value, 0, range.Maximum) : 0;
}

std::vector<std::int32_t> OperationRowTops(std::span<const std::int32_t> heights, std::int32_t scrollValue) {
  std::vector<std::int32_t> tops;
  tops.reserve(heights.size());
  // Rows above the view get negative tops: heights 40, 50 and 60 scrolled by 45 start at -45, -5
  // and 45.
  std::int32_t top = -scrollValue;
  for (const std::int32_t h : heights) {
    tops.push_back(top);
    top += h;
  }
  return tops;
}

std::int32_t OperationRowWidth(bool barVisible, std::int32_t viewWidth, std::int32_t barWidth) {
  // 30 twips of white between the rows and the bar.
  return barVisible ? viewWidth - barWidth - 2 : viewWidth;
}

}  // namespace vexor
