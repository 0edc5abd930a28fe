// What the meter settings editor's files share: the layout unit and the
// pictures of the copy and paste buttons.
#pragma once

#include <QIcon>
#include <QRect>
#include <QString>
#include <string>

#include "ui/Controls.h"

class QLineEdit;

namespace vexor::meters_window {

// The layout was measured in twips.
inline int Px(int twips) { return twips / kTwipsPerPixel; }
inline QRect Twips(int x, int y, int w, int h) { return QRect(Px(x), Px(y), Px(w), Px(h)); }

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// A greyed box: a value that does not apply to the choices made.
void SetBackground(QLineEdit* box, bool grey);
// 0 copy, 1 copy focused, 2 paste disabled, 3 paste enabled, 4 paste focused.
QIcon ToolbarPicture(int which);

}  // namespace vexor::meters_window
