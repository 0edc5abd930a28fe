// The phasor diagram's own rasteriser: anti-aliased arrows stamped from a
// small coverage template into a 208 x 208 buffer of 32-bit pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vexor {

// 0x00RRGGBB pixels, rows from the bottom up, as the diagram keeps them.
class PhasorPixels {
 public:
  static constexpr int kSize = 208;
  // The circle's centre: column 104, row 103 from the bottom.
  static constexpr int kCentreX = 104;
  static constexpr int kCentreY = 103;

  PhasorPixels() : pixels_(static_cast<std::size_t>(kSize * kSize), 0x00FFFFFFu) {}
  std::uint32_t At(int x, int yFromBottom) const { return pixels_[Index(x, yFromBottom)]; }
  void Set(int x, int yFromBottom, std::uint32_t rgb) { pixels_[Index(x, yFromBottom)] = rgb; }
  std::vector<std::uint32_t>& Data() { return pixels_; }
  const std::vector<std::uint32_t>& Data() const { return pixels_; }
  bool operator==(const PhasorPixels&) const = default;

 private:
  static std::size_t Index(int x, int y) { return static_cast<std::size_t>(y * kSize + x); }
  std::vector<std::uint32_t> pixels_;
};

// The arrow template: 13 columns (blunt end, shaft section, head to tip) by
// 9 rows of coverage 0 to 255.
using ArrowTemplate = std::array<std::array<std::uint8_t, 13>, 9>;
const ArrowTemplate& DefaultArrowTemplate();

// Length of a 1 p.u. arrow's shaft in pixels: with the head, 82 pixels out.
inline constexpr double kPhasorShaftPx = 68;

// Draws one arrow of a per-unit magnitude at an angle in degrees
// (counter-clockwise from the right) in a colour 0x00BBGGRR. Nothing is drawn
// for a magnitude that rounds to 0 hundredths or less, nor for a magnitude
// or an angle that is not a finite number; longer than 1 p.u. draws 1 p.u.
void DrawPhasorArrow(PhasorPixels& pixels, const ArrowTemplate& arrow, double magnitude, double angle,
                     std::int32_t bgrColor);

}  // namespace vexor
