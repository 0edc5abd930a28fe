// The fixed grid of the meters' windows (H&B ETE30, Kron MKM): 59 caption
// labels and 59 value labels in four columns, on a light grey ground.
#pragma once

#include <array>
#include <cstddef>

class QLabel;
class QWidget;

namespace vexor {

inline constexpr std::size_t kLegacyMeterValues = 59;

struct LegacyMeterCell {
  const char* Caption;
  int Value;   // the value label's index
  int Column;  // 0 to 3
  int Y;       // twips
};
[[nodiscard]] const std::array<LegacyMeterCell, kLegacyMeterValues>& LegacyMeterCells();

// Builds the grid on `parent` and answers the value labels by index (empty at first).
std::array<QLabel*, kLegacyMeterValues> BuildLegacyMeterGrid(QWidget* parent);

}  // namespace vexor
