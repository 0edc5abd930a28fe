// The printed summary table and the summary panel over arbitrary summary
// records: missing ids, NaN, infinities, huge values and no record at all
// must neither crash nor reach an out-of-range conversion.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/FuzzInput.h"
#include "units/framework/VarsGraphPars.h"
#include "views/graph/GraphPrint.h"
#include "views/graph/RecordingSurface.h"
#include "views/graph/SummaryPanel.h"

namespace {

constexpr std::int32_t kIds[] = {610, 611, 612, 613, 614, 615, 616, 617, 618, 619, 625, 635, 636, 641, 642,
                                 643, 653, 665, 689, 701, 713, 725, 736, 737, 738, 739, 742, 743, 744, 747,
                                 748, 749, 901, 906, 915, 916, 917, 918, 919, 922, 923, 924, 2};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor::graph;
  fuzz::FuzzInput r{data, size};
  // The product is taken before the remainder, so codes run from -5 to 254: 86 gives 258 - 5 =
  // 253, and 87 wraps to 1 - 5 = -4.
  const std::int32_t code = static_cast<std::int32_t>(r.Byte()) * 3 % 260 - 5;
  vexor::VarsGraphPars pars;
  // Slot 1 gets neither factor nor format and slot 2 no factor, so parameters left as RedimPars
  // made them are read as well.
  pars.RedimPars(2);
  pars.PrefixFactor(0, r.Double());
  pars.Format(0, "0.0");
  pars.Format(2, "#,##0.000");
  std::vector<std::int32_t> map;
  const std::size_t len = r.Byte() % 40;
  for (std::size_t i = 0; i < len; ++i) map.push_back(kIds[r.Byte() % (sizeof kIds / sizeof kIds[0])]);
  std::vector<double> recs;
  // With no ids there are no records; otherwise up to three whole ones of len values.
  const std::size_t count = len == 0 ? 0 : r.Byte() % 4;
  for (std::size_t i = 0; i < count * len; ++i) recs.push_back(r.Double());
  const vexor::VarsSetView view(map, recs, len, true);
  RecordingSurface page(9921, 14031, true, 1200);
  page.SetScale(-1508, -1508, 12668, 17916);
  // The table takes the code through PostMask while the panel below takes it as it is, negative
  // codes included.
  PrintSummaryTable(page, view, pars, PostMask(code), 220);
  // A second surface keeps the page's scale from applying to the panel.
  RecordingSurface panel(160, 374, false);
  DrawAbstract(panel, code, view, pars, {75, 180, 1200, 1875, 1950}, 8000);
  return 0;
}
