// Number helpers of the graph drawing: halves-to-even rounding and the one
// guard between record values and pixel arithmetic.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace vexor::graph {

// Far beyond any picture, yet safe to turn into a 32-bit integer.
inline constexpr double kPlotClamp = 1.0e9;

// Halves to the even neighbour; NaN gives 0 and huge values are clamped
// first, so the result always fits an int32.
inline std::int32_t RoundEven(double x) {
  if (std::isnan(x)) return 0;
  if (x > kPlotClamp) x = kPlotClamp;
  if (x < -kPlotClamp) x = -kPlotClamp;
  return static_cast<std::int32_t>(std::nearbyint(x));
}
inline double RoundEvenD(double x) { return static_cast<double>(RoundEven(x)); }

// Integer quotient truncated toward zero of a clamped value.
inline std::int32_t Trunc(double x) {
  if (std::isnan(x)) return 0;
  if (x > kPlotClamp) x = kPlotClamp;
  if (x < -kPlotClamp) x = -kPlotClamp;
  return static_cast<std::int32_t>(x);
}

// A record value on its way to pixels: NaN and infinities are missing,
// finite values are clamped so that no later conversion can overflow.
inline std::optional<double> PlotValue(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return std::nullopt;
  if (*v > kPlotClamp) return kPlotClamp;
  if (*v < -kPlotClamp) return -kPlotClamp;
  return *v;
}

// Whole day of a date serial (the largest whole number not above it).
inline double WholeDay(double serial) { return std::floor(serial); }

}  // namespace vexor::graph
