// The rules of the all-units window: which units get a row, how the rows
// are shaded, stacked and scrolled, and how large the view is. Kept apart
// from the widgets so that tests drive them directly.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vexor {

// Twips of the window's parts.
inline constexpr std::int32_t kOperationViewLeft = 720;
inline constexpr std::int32_t kOperationViewTop = 525;
inline constexpr std::int32_t kOperationTitleTop = 120;
inline constexpr std::int32_t kOperationTitleHeight = 285;
// The view is never smaller; the window clips it instead.
inline constexpr std::int32_t kOperationMinWidth = 9000;
inline constexpr std::int32_t kOperationMinHeight = 510;
// Back colours (blue-green-red) of even and odd rows.
inline constexpr std::int32_t kOperationEvenRow = 0xFFFFFF;
inline constexpr std::int32_t kOperationOddRow = 0xF8F8F8;

// Only the maker's registrars and controllers (types -1 to 3) have a row.
bool HasOperationRow(std::int32_t unitType);
// The positions in the unit list that get a row, in list order.
std::vector<std::size_t> OperationRowUnits(std::span<const std::int32_t> unitTypes);
std::int32_t OperationRowColor(std::size_t row);

struct OperationViewSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool operator==(const OperationViewSize&) const = default;
};
// The view for a client area, all in twips.
OperationViewSize OperationViewFor(std::int32_t clientWidth, std::int32_t clientHeight);

// The scroll bar over a stack of rows, in pixels.
struct OperationScrollRange {
  bool Visible = false;
  std::int32_t Maximum = 0;
  std::int32_t PageStep = 0;
  std::int32_t SingleStep = 0;
  bool operator==(const OperationScrollRange&) const = default;
};
// One page is the view, one step 1.1 lines of text. A stack no higher than
// the view has nothing to scroll: the bar hides.
OperationScrollRange OperationScrollFor(std::int32_t stackHeight, std::int32_t viewHeight, double lineHeight);
// The scroll position kept within the range (0 when the bar hides).
std::int32_t OperationScrollValue(const OperationScrollRange& range, std::int32_t value);
// The tops of rows of these heights, stacked from the scroll position up.
std::vector<std::int32_t> OperationRowTops(std::span<const std::int32_t> heights, std::int32_t scrollValue);
// The rows leave room for a visible bar, else span the view.
std::int32_t OperationRowWidth(bool barVisible, std::int32_t viewWidth, std::int32_t barWidth);

}  // namespace vexor
