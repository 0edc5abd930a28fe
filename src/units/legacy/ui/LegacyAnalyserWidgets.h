// The parts the analysers' windows build alike: captions and value labels of
// their frames, the day-navigation bar and the phase legend.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vexor {

// Design figures are in twips.
QLabel* LegacyCaptionLabel(QWidget* parent, const char* text, int x, int y);
QLabel* LegacyValueLabel(QWidget* parent, const char* text, int x, int y, int width, bool left = false);
QGroupBox* LegacyFrame(QWidget* parent, const char* caption, int x, int y, int w, int h);

// "<<<" to ">>>" and "hoje" around the date box, at 900, 6600 of `screen`;
// a press calls onClick with the button's index (0 to 6).
struct LegacyNavigationBar {
  std::array<QPushButton*, 7> Buttons{};
  QLineEdit* Date = nullptr;
};
LegacyNavigationBar BuildLegacyNavigationBar(QWidget* screen, const std::function<void(std::int32_t)>& onClick);

// The first `entries` squares and captions of "Trifásico", "Fase 1" to "Fase 3" and "Média estimada".
void BuildLegacyLegend(QWidget* screen, int entries);

}  // namespace vexor
