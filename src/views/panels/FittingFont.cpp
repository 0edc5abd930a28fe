/*
 * Tries ever smaller sizes of one face until the text's measured advance fits the room.
 */
#include "views/panels/FittingFont.h"

#include <QFontMetrics>

#include "platform/TextMeasure.h"

namespace vexor {

std::optional<QFont> FontToFit(const QString& text, int room, std::string_view face, FontSteps steps, bool bold) {
  for (double points = steps.Points; points >= steps.FloorPoints; points -= steps.StepPoints) {
    QFont font = DesignFont(face, points, bold);
    if (QFontMetrics(font).horizontalAdvance(text) <= room) return font;
    // A step of 0 or less would never reach the floor, so only Points is tried.
    if (steps.StepPoints <= 0) break;
  }
  return std::nullopt;
}

}  // namespace vexor
