#include "views/panels/PhasorRaster.h"

#include <algorithm>
#include <cmath>

namespace vexor {

namespace {

constexpr double kPi = 3.14159265358979;

// Coverage of a strip cell: columns 0 to 2 empty, 3 and 4 the blunt end,
// then the shaft section repeated and the ten head columns at the end.
std::uint8_t StripCoverage(const ArrowTemplate& arrow, int n, int c, int r) {
  const auto& row = arrow[static_cast<std::size_t>(r)];
  if (c < 3) return 0;
  if (c >= n - 10) return row[static_cast<std::size_t>(c - (n - 10) + 3)];
  if (c < 5) return row[static_cast<std::size_t>(c - 3)];
  return row[2];
}

// Rounding of a value at or above 0 with halves to the even neighbour,
// inline and without branches: the fractions are as good as random, and a
// mispredicted jump costs more than the rest of a cell.
inline int RoundHalfEven(double x) {
  const int up = static_cast<int>(x + 0.5);
  const int tie = static_cast<int>(up - x == 0.5);
  return up - (tie & up & 1);
}

}  // namespace

const ArrowTemplate& DefaultArrowTemplate() {
  static const ArrowTemplate t = [] {
    const std::array<std::array<std::uint8_t, 13>, 5> half{{
        {0, 0, 0, 128, 22, 22, 4, 0, 0, 0, 0, 0, 0},
        {2, 2, 2, 128, 191, 128, 75, 22, 0, 1, 0, 0, 0},
        {22, 128, 128, 128, 213, 234, 213, 128, 75, 22, 0, 0, 0},
        {128, 191, 255, 255, 255, 255, 255, 234, 213, 128, 75, 22, 3},
        {128, 191, 255, 255, 255, 255, 255, 255, 234, 213, 128, 75, 22},
    }};
    ArrowTemplate out{};
    for (std::size_t r = 0; r < 5; ++r) {
      out[r] = half[r];
      out[8 - r] = half[r];
    }
    return out;
  }();
  return t;
}

void DrawPhasorArrow(PhasorPixels& pixels, const ArrowTemplate& arrow, double magnitude, double angle,
                     std::int32_t bgrColor) {
  if (!std::isfinite(magnitude) || !std::isfinite(angle)) return;
  if (std::nearbyint(magnitude * 100) <= 0) return;
  const double length = std::min(magnitude * kPhasorShaftPx, kPhasorShaftPx);
  const int n = static_cast<int>(std::nearbyint(length + 15));

  // Only the pixels an arrow of full length can reach are touched: a square
  // of 2 x 86 around the centre, kept at 255 between calls; each arrow
  // blends and resets only the box it covered.
  constexpr int kReach = 86;
  constexpr int kSide = 2 * kReach;
  thread_local std::array<std::uint8_t, kSide * kSide> cover = [] {
    std::array<std::uint8_t, kSide * kSide> c;
    c.fill(255);
    return c;
  }();
  int minX = kSide, minY = kSide, maxX = -1, maxY = -1;

  const double theta = std::fmod(std::nearbyint(angle), 360.0) * kPi / 180;
  const double cs = std::cos(theta), sn = std::sin(theta);
  for (int c = 0; c < n; ++c) {
    for (int r = 0; r < 9; ++r) {
      const int v = StripCoverage(arrow, n, c, r);
      if (v == 0) continue;
      const double x = c * cs - (r - 4) * sn;
      const double y = c * sn + (r - 4) * cs;
      const double fx0 = std::floor(x), fy0 = std::floor(y);
      const int cx = static_cast<int>(fx0) + kReach, cy = static_cast<int>(fy0) + kReach;
      // |x|, |y| stay below 84 pixels, so the four cells are inside.
      if (cx < 0 || cy < 0 || cx + 1 >= kSide || cy + 1 >= kSide) continue;
      const double fx = x - fx0, fy = y - fy0;
      const double w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
      std::uint8_t* cell[4] = {&cover[static_cast<std::size_t>(cy * kSide + cx)],
                               &cover[static_cast<std::size_t>(cy * kSide + cx + 1)],
                               &cover[static_cast<std::size_t>((cy + 1) * kSide + cx)],
                               &cover[static_cast<std::size_t>((cy + 1) * kSide + cx + 1)]};
      for (int k = 0; k < 4; ++k) {
        const double left = std::max(*cell[k] - v * w[k], 0.0);
        *cell[k] = static_cast<std::uint8_t>(RoundHalfEven(left));
      }
      minX = std::min(minX, cx);
      minY = std::min(minY, cy);
      maxX = std::max(maxX, cx + 1);
      maxY = std::max(maxY, cy + 1);
    }
  }

  const int red = bgrColor & 0xFF, green = (bgrColor >> 8) & 0xFF, blue = (bgrColor >> 16) & 0xFF;
  for (int cy = minY; cy <= maxY; ++cy) {
    const int py = cy - kReach + PhasorPixels::kCentreY;
    for (int cx = minX; cx <= maxX; ++cx) {
      std::uint8_t& cell = cover[static_cast<std::size_t>(cy * kSide + cx)];
      const int b = cell;
      if (b >= 255) continue;
      cell = 255;
      const int px = cx - kReach + PhasorPixels::kCentreX;
      if (px < 0 || px >= PhasorPixels::kSize || py < 0 || py >= PhasorPixels::kSize) continue;
      const double h = (255 - b) / 255.0;
      const std::uint32_t old = pixels.At(px, py);
      const auto mix = [h](int o, int c) { return static_cast<std::uint32_t>(RoundHalfEven((1 - h) * o + h * c)); };
      const std::uint32_t nr = mix(static_cast<int>((old >> 16) & 0xFF), red);
      const std::uint32_t ng = mix(static_cast<int>((old >> 8) & 0xFF), green);
      const std::uint32_t nb = mix(static_cast<int>(old & 0xFF), blue);
      pixels.Set(px, py, (nr << 16) | (ng << 8) | nb);
    }
  }
}

}  // namespace vexor
