// The meters' label grid.
#include "units/legacy/ui/LegacyMeterGrid.h"

#include <QLabel>
#include <algorithm>

#include "platform/TextMeasure.h"
#include "views/unitwindow/UnitWindowFrame.h"

namespace vexor {

// Entries follow the screen, row by row, while Value numbers the labels group by group: "P" is 15
// and "Pmed" below it 16, but "Q" beside it is 19. The indices 0 to 58 each occur once, which
// BuildLegacyMeterGrid needs to fill every slot. A new cell needs kLegacyMeterValues raised with
// it; a count too high would leave zeroed cells with a null caption and index 0.
const std::array<LegacyMeterCell, kLegacyMeterValues>& LegacyMeterCells() {
  static constexpr std::array<LegacyMeterCell, kLegacyMeterValues> cells{{
      {"Data", 0, 0, 120},      {"Data15", 5, 1, 120},   {"Samples", 10, 2, 120},
      {"Ept", 1, 0, 540},       {"Ept15", 6, 1, 540},    {"Ep", 11, 2, 540},
      {"Ept-", 2, 0, 780},      {"Ept-15", 7, 1, 780},   {"Ep-", 12, 2, 780},
      {"Eqt", 3, 0, 1020},      {"Eqt15", 8, 1, 1020},   {"Eq", 13, 2, 1020},
      {"Eqt-", 4, 0, 1260},     {"Eqt-15", 9, 1, 1260},  {"Eq-", 14, 2, 1260},
      {"P", 15, 0, 1680},       {"Q", 19, 1, 1680},      {"S", 23, 2, 1680},      {"FP", 27, 3, 1680},
      {"Pmed", 16, 0, 1920},    {"Qmed", 20, 1, 1920},   {"Smed", 24, 2, 1920},   {"FPmed", 28, 3, 1920},
      {"Pmin", 17, 0, 2160},    {"Qmin", 21, 1, 2160},   {"Smin", 25, 2, 2160},   {"FPmin", 29, 3, 2160},
      {"Pmax", 18, 0, 2400},    {"Qmax", 22, 1, 2400},   {"Smax", 26, 2, 2400},   {"FPmax", 30, 3, 2400},
      {"V1", 31, 0, 2820},      {"V2", 35, 1, 2820},     {"V3", 39, 2, 2820},
      {"V1med", 32, 0, 3060},   {"V2med", 36, 1, 3060},  {"V3med", 40, 2, 3060},
      {"V1min", 33, 0, 3300},   {"V2min", 37, 1, 3300},  {"V3min", 41, 2, 3300},
      {"V1max", 34, 0, 3540},   {"V2max", 38, 1, 3540},  {"V3max", 42, 2, 3540},
      {"I1", 43, 0, 3960},      {"I2", 47, 1, 3960},     {"I3", 51, 2, 3960},
      {"I1med", 44, 0, 4200},   {"I2med", 48, 1, 4200},  {"I3med", 52, 2, 4200},
      {"I1min", 45, 0, 4440},   {"I2min", 49, 1, 4440},  {"I3min", 53, 2, 4440},
      {"I1max", 46, 0, 4680},   {"I2max", 50, 1, 4680},  {"I3max", 54, 2, 4680},
      {"f", 55, 0, 5100},       {"fmed", 56, 0, 5340},   {"fmin", 57, 0, 5580},   {"fmax", 58, 0, 5820},
  }};
  return cells;
}

// Creates a caption and a value for each cell, all owned by the parent. Column must stay within 0
// to 3, as it indexes the caption positions unchecked.
std::array<QLabel*, kLegacyMeterValues> BuildLegacyMeterGrid(QWidget* parent) {
  static constexpr int kCaptionX[4] = {180, 2520, 4860, 7200};
  const auto px = [](int twips) { return TwipsToPixels(twips); };
  std::array<QLabel*, kLegacyMeterValues> values{};
  const QFont font = DesignFont("MS Sans Serif", 8.25);
  for (const LegacyMeterCell& c : LegacyMeterCells()) {
    const int x = kCaptionX[c.Column];
    auto* caption = new QLabel(QString::fromUtf8(c.Caption), parent);
    caption->setFont(font);
    caption->setStyleSheet(QStringLiteral("background: white;"));
    auto* value = new QLabel(parent);
    value->setFont(font);
    value->setStyleSheet(QStringLiteral("background: white; color: rgb(0, 0, 128);"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The value box starts 600 twips right of its caption and is 1575 wide. In column 0 it runs
    // from 780 to 2355, clear of the next caption at 2520.
    value->setGeometry(px(x + 600), px(c.Y), px(1575), px(255));
    value->setObjectName(QStringLiteral("lblValue%1").arg(c.Value));
    // Stored by the cell's index, not by loop order: "Data15" is the second cell built but goes to
    // slot 5.
    values[static_cast<std::size_t>(c.Value)] = value;
    // A caption wider than its design box ("Samples") runs over the empty
    // left of its right-aligned value rather than being cut.
    const int width = std::max(px(600), caption->fontMetrics().horizontalAdvance(caption->text()) + 2);
    caption->setGeometry(px(x), px(c.Y), width, px(255));
    // The value was created after the caption and so lies above it, with an opaque white ground.
    // Without the raise it would hide the part of a long caption that runs over.
    caption->raise();
  }
  return values;
}

}  // namespace vexor
