/*
 * Turns the flat list of report options into a layout in twips, then turns ticked boxes back into
 * one option sum per report. The two functions share the report position: layout stores it in each
 * entry, and summing uses it as the index of its result. Box entries keep their order, since the
 * ticks are matched to them by count.
 */
#include "reports/ui/ReportPrintList.h"

#include <algorithm>

namespace vexor {

namespace {
// The design's list ends here and its window is this much taller than it.
constexpr std::int32_t kMinimumBottom = 2250;
}  // namespace

// Running example: kinds 0, 2, 2 give tops 360, 660 and 960, all at position 0. The bottom is then
// raised to 2250, so FormHeight is 3330.
ReportPrintListLayout LayOutReportPrintList(const ReportPrintOptions& reports) {
  ReportPrintListLayout layout;
  std::int32_t y = 0;
  std::int32_t r = -1;
  for (const ReportPrintOption& o : reports) {
    switch (o.Kind) {
      case 0:
        y += 360;
        ++r;
        layout.Entries.push_back({true, o.Caption, 240, y, 2700, r, o.Value});
        break;
      case 1:
        y += 360;
        ++r;
        layout.Entries.push_back({false, o.Caption, 510, y, 0, r, 0});
        break;
      case 2:
        // Leaves before y moves, so a skipped part leaves no gap.
        if (r < 0) break;
        y += 300;
        layout.Entries.push_back({true, o.Caption, 510, y, 2430, r, o.Value});
        break;
      default: break;
    }
  }
  y = std::max(y, kMinimumBottom);
  layout.FormHeight = y + 1080;
  layout.FrameHeight = y + 420;
  layout.ShapeHeight = y + 330;
  layout.ButtonTop = y + 90;
  return layout;
}

std::vector<std::int32_t> SumReportAssemblyOptions(const ReportPrintListLayout& layout,
                                                   const std::vector<bool>& ticked) {
  std::int32_t last = -1;
  for (const ReportPrintListEntry& e : layout.Entries)
    if (e.Box) last = e.ReportPosition;
  // Without boxes last stays -1 and the result is empty.
  std::vector<std::int32_t> options(static_cast<std::size_t>(last + 1), 0);
  std::size_t box = 0;
  for (const ReportPrintListEntry& e : layout.Entries) {
    // Captions have no element in ticked, so they must not advance box.
    if (!e.Box) continue;
    // Boxes beyond the end of ticked count as unticked.
    if (box < ticked.size() && ticked[box]) {
      // The sources give distinct bits; odd lists wrap rather than overflow.
      std::int32_t& sum = options[static_cast<std::size_t>(e.ReportPosition)];
      sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(e.Value));
    }
    ++box;
  }
  return options;
}

}  // namespace vexor
