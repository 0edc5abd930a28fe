// What the reports' and exportation's dialogs share: places laid out in twips
// as their designs give them, the rule drawn across a dialog, their texts.
#pragma once

#include <QRect>
#include <QString>
#include <string>

#include "ui/Controls.h"

class QWidget;

namespace vexor {

inline QRect PxRect(int left, int top, int width, int height) {
  return {TwipsToPx(left), TwipsToPx(top), TwipsToPx(width), TwipsToPx(height)};
}
inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// A grey line one pixel high across the dialog, from x1 to x2 at y.
void AddLine(QWidget* parent, int x1, int x2, int y);

inline constexpr const char* kReplaceQuestion =
    "O arquivo de destino já existe. Você deseja substituir o arquivo existente?";

}  // namespace vexor
