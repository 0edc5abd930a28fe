// Totals that count up to a roll-over value and start again from 0.
#pragma once

namespace vexor {

// Whether a total that went down from previousRaw to raw passed its
// roll-over: only when raw + rollOver - previousRaw is below rollOver / 2.
// Any other drop (a meter swapped or reset) is a fall, never consumption.
[[nodiscard]] inline bool IsTotalWrap(double previousRaw, double raw, double rollOver) {
  return rollOver > 0 && raw < previousRaw && raw + rollOver - previousRaw < rollOver / 2;
}

}  // namespace vexor
