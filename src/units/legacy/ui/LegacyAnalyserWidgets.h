// The parts the analysers' windows build alike: captions and value labels of
// their frames, the present values, the day summary's rows, the
// day-navigation bar and the phase legend.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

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

// The system clock as a day serial, the windows' clock unless a test gives one.
[[nodiscard]] double LegacySystemNow();

// "Medições instantâneas" at 180, 120 of `screen`: the present values in
// columns of four rows (up to five columns), then the stamp. `designs` has a
// text per caption; `labels` takes the value labels, named "lblValNow<n>", one
// per caption and the stamp's last.
void BuildLegacyPresentValues(QWidget* screen, std::span<const char* const> captions,
                              std::span<const char* const> designs, std::span<QLabel*> labels);

// One row of a day summary: its height, caption and design text.
struct LegacySummaryRow {
  int y;
  const char* caption;
  const char* design;
};
// The rows' captions and value labels in `frame`; `labels` takes the values.
void BuildLegacySummaryRows(QGroupBox* frame, std::span<const LegacySummaryRow> rows, std::span<QLabel*> labels);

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
