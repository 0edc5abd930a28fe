/*
 * Draws a dialog's rule as a styled child frame, scaling position and length but not its one-pixel
 * height.
 */
#include "reports/ui/DialogTwips.h"

#include <QFrame>

namespace vexor {

void AddLine(QWidget* parent, int x1, int x2, int y) {
  auto* line = new QFrame(parent);
  line->setGeometry(TwipsToPx(x1), TwipsToPx(y), TwipsToPx(x2 - x1), 1);
  line->setStyleSheet(QStringLiteral("background-color: #C0C0C0; border: none;"));
}

}  // namespace vexor
