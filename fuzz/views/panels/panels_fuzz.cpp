// The phasor diagram, the operation rows and the value caption over arbitrary
// current records: missing ids, NaN, infinities, huge values and no record
// must neither crash, write outside the diagram's buffer nor reach an
// out-of-range conversion.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/FuzzInput.h"
#include "views/panels/OperationRowFigures.h"
#include "views/panels/PhasorRaster.h"
#include "views/panels/xCaption.h"
#include "views/panels/xGraphPhasorial.h"

namespace {

// The ids the panels read, and two they do not.
constexpr std::int32_t kIds[] = {1, 2, 5, 11, 12, 13, 184, 200, 68, 69, 70, 71, 72, 73, 79, 80, 81, 82, 83, 84, 3, 999};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput r{data, size};
  std::vector<std::int32_t> map;
  const std::size_t len = r.Byte() % 32;
  for (std::size_t i = 0; i < len; ++i) map.push_back(kIds[r.Byte() % (sizeof kIds / sizeof kIds[0])]);
  std::vector<double> recs;
  const std::size_t count = len == 0 ? 0 : r.Byte() % 3;
  for (std::size_t i = 0; i < count * len; ++i) recs.push_back(r.Double());
  const vexor::VarsSetView view(map, recs, len, true);

  const vexor::PhasorValues values = vexor::ReadPhasorValues(view);
  const double baseV = r.Double(), baseI = r.Double();
  vexor::PhasorPixels pixels;
  for (std::size_t i = 0; i < 6; ++i) {
    const double base = i < 3 ? baseV : baseI;
    vexor::DrawPhasorArrow(pixels, vexor::DefaultArrowTemplate(), values[i][0] / (base == 0 ? 1 : base), values[i][1],
                           vexor::xGraphPhasorial::kPhasors[i].Color);
  }

  const vexor::OperationDisplay display{r.Double(), "#,##0.0", "k", r.Double(), "0.00", ""};
  // The clocks are the program's own, never from the record.
  const double now = 46000 + r.Byte() / 7.0, nowMs = r.Byte() * 1e6;
  (void)vexor::ComputeOperationFigures(vexor::ReadOperationValues(view), display, now, nowMs);
  (void)vexor::CaptionValueText(view, kIds[r.Byte() % (sizeof kIds / sizeof kIds[0])], r.Double(), "#,##0.00");
  return 0;
}
