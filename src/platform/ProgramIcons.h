// The program's icon resources, drawn by code instead of loaded from the
// executable: the application icon "ICVEXORMONDREL", its forty animation
// frames "ICVEXORMONDREL00" to "ICVEXORMONDREL39", and the analyser window's
// "ICSUPPCIRCUTOR".
#pragma once

#include <QIcon>
#include <QPixmap>
#include <string_view>

namespace vexor {

inline constexpr int kProgramIconFrames = 40;

// The application icon at size x size pixels; frame 0..39 adds the bright
// sweep of that animation step, -1 draws the still icon.
QPixmap ProgramIconPixmap(int size, int frame = -1);

// The still icon at the usual sizes (16 to 256), for windows and the tray.
QIcon ProgramIcon();

// An icon resource by name, as the resource loader would give it (names are
// case-insensitive): "ICVEXORMONDREL", "ICVEXORMONDREL" + two digits, or
// "ICSUPPCIRCUTOR".
// A null pixmap for any other name.
QPixmap LoadProgramIconResource(std::string_view name, int size);

}  // namespace vexor
